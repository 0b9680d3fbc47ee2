/*
 * Takes pictures from any thread and paints them on the GUI thread over a black background.
 * Present copies each picture into a back buffer under the mutex and posts at most one queued
 * TakePresented at a time. TakePresented swaps the back and front buffers and schedules a repaint.
 * paintEvent scales the presentation rectangle from the player's surface size to the widget's size
 * before drawing. The owner is told when the widget is resized and when it is destroyed.
 */
#include "player/qt/PlayerVideoWidget.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "app/qtsupport/FrameBitmapImage.h"

namespace qv::ui {

TPlayerVideoWidget::TPlayerVideoWidget(QWidget* parent)
    : QWidget(parent),
      presented_(std::make_unique<TFrameBitmap>()),
      shown_(std::make_unique<TFrameBitmap>()) {
  // paintEvent fills the whole exposed rectangle itself, so Qt can skip erasing the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
}

TPlayerVideoWidget::~TPlayerVideoWidget() {
  // owner_ is cleared before ScreenGone runs, so any call the owner makes back into the widget
  // from there finds no owner.
  if (IScreenOwner* owner = owner_) {
    owner_ = nullptr;
    owner->ScreenGone(this);
  }
}

void TPlayerVideoWidget::Present(const TFrameBitmap& picture, const TPresentation& where) {
  std::lock_guard lock(mutex_);
  *presented_ = picture;
  presentedWhere_ = where;
  hasPresented_ = true;
  // A queued take reads presented_ only when it runs, so a burst of presents collapses into one
  // call and the earlier pictures are overwritten.
  if (takePosted_) return;
  takePosted_ = true;
  // Dropped by Qt if the widget is gone before it runs.
  QMetaObject::invokeMethod(
      this, [this] { TakePresented(); }, Qt::QueuedConnection);
}

void TPlayerVideoWidget::TakePresented() {
  {
    std::lock_guard lock(mutex_);
    takePosted_ = false;
    // Clear may have reset the flag after the post, and then there is nothing to take.
    if (!hasPresented_) return;
    hasPresented_ = false;
    // Swapping the pointers avoids a second copy: the previous front bitmap becomes the next back
    // buffer. shown_ is touched only on the main thread, so paintEvent reads it without the lock.
    std::swap(presented_, shown_);
    shownWhere_ = presentedWhere_;
  }
  hasShown_ = true;
  update();
}

void TPlayerVideoWidget::ClientSize(int& width, int& height) const {
  width = this->width();
  height = this->height();
}

void TPlayerVideoWidget::SetOwner(IScreenOwner* owner) {
  IScreenOwner* previous = owner_;
  owner_ = owner;
  // Only replacing one owner with a different one notifies the previous owner. Setting null, or
  // the same owner again, notifies nobody.
  if (previous && owner && previous != owner) previous->ScreenGone(this);
}

void TPlayerVideoWidget::Clear() {
  {
    std::lock_guard lock(mutex_);
    hasPresented_ = false;
  }
  // The bitmap is kept. Only the flag stops paintEvent from drawing it.
  hasShown_ = false;
  update();
}

bool TPlayerVideoWidget::HasPicture() const {
  return hasShown_;
}

int64_t TPlayerVideoWidget::PictureTime() const {
  // Returns -1 while nothing is shown.
  return hasShown_ ? shownWhere_.pts : -1;
}

void TPlayerVideoWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), Qt::black);
  const TPresentation& w = shownWhere_;
  // A zero or negative surface size is rejected here because it would be a divisor below.
  if (!hasShown_ || shown_->Empty() || w.surfaceWidth <= 0 || w.surfaceHeight <= 0) return;
  // The picture's place on the player's surface, carried over to the
  // widget's size should the two differ (until the player catches up with
  // a resize).
  const double sx = static_cast<double>(width()) / w.surfaceWidth;
  const double sy = static_cast<double>(height()) / w.surfaceHeight;
  // Example: surface 640x360 and widget 1280x720 give sx = sy = 2, so a rectangle (0, 0, 640, 360)
  // is drawn at (0, 0, 1280, 720).
  const QRectF target(w.rect.x * sx, w.rect.y * sy, w.rect.width * sx, w.rect.height * sy);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, WrapFrameBitmap(static_cast<const TFrameBitmap&>(*shown_)));
}

void TPlayerVideoWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The owner gets the new size only after QWidget has handled the event.
  if (owner_) owner_->ScreenResized(this, width(), height());
}

}  // namespace qv::ui
