/*
 * Draws and drives the rubber-band rectangle. TTrackerGeometry holds its bounds and drag state,
 * and the widget mirrors them. Mouse events go to the geometry first, and the widget's bounds
 * follow whenever the geometry's bounds change. Move and resize events copy the widget's bounds
 * back into the geometry, so changes made from outside by setGeometry or a layout keep the two in
 * step, and the companion widget is moved along.
 */
#include "editing/ui/RectTracker.h"

#include <QMouseEvent>
#include <QPainter>

namespace qv::ui {
namespace {

Qt::CursorShape ShapeOf(TTrackerCursor cursor) {
  switch (cursor) {
    case TTrackerCursor::SizeHorizontal:
      return Qt::SizeHorCursor;
    case TTrackerCursor::SizeVertical:
      return Qt::SizeVerCursor;
    case TTrackerCursor::SizeFDiag:
      return Qt::SizeFDiagCursor;
    case TTrackerCursor::SizeBDiag:
      return Qt::SizeBDiagCursor;
    case TTrackerCursor::SizeAll:
      return Qt::SizeAllCursor;
    case TTrackerCursor::Default:
      break;
  }
  return Qt::ArrowCursor;
}

QRect ToQRect(const TIntRect& r) {
  return QRect(r.left, r.top, r.Width(), r.Height());
}

}  // namespace

TCustomRectTracker::TCustomRectTracker(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RectTracker"));
  setMinimumSize(kTrackerMinimum, kTrackerMinimum);
  setMouseTracking(true);
  // No background is filled, so the picture under the rectangle stays visible around the frame and
  // the handles.
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(0, 0, TTrackerGeometry::kDefaultSize, TTrackerGeometry::kDefaultSize);
  // Copies the starting bounds into the geometry at once rather than waiting for move or resize
  // events.
  FollowWidgetGeometry();
}

void TCustomRectTracker::SetBounds(const TBounds& bounds) {
  geometry_.SetBounds(bounds);
  const TBounds& b = geometry_.Bounds();
  // The widget takes the geometry's bounds, which can differ from the ones passed in if the
  // geometry adjusts them.
  setGeometry(b.left, b.top, b.width, b.height);
}

QRect TCustomRectTracker::FrameRect() const {
  return ToQRect(geometry_.FrameRect());
}

void TCustomRectTracker::SetAcControl(QWidget* companion) {
  companion_ = companion == this ? nullptr : companion;
  if (!companion_) return;
  // While this is set, move and resize events do not push the companion, which would otherwise be
  // repositioned from bounds that are being derived from it. Example: a companion at 100,50 sized
  // 200 x 150 gives bounds at 95,45 sized 210 x 160.
  settingCompanion_ = true;
  const QRect c = companion_->geometry();
  SetBounds(TBounds{c.left() - 5, c.top() - 5, c.width() + 10, c.height() + 10});
  settingCompanion_ = false;
}

void TCustomRectTracker::FollowWidgetGeometry() {
  const QRect g = geometry();
  geometry_.SetBounds(TBounds{g.left(), g.top(), g.width(), g.height()});
}

void TCustomRectTracker::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  FollowWidgetGeometry();
  if (companion_ && !settingCompanion_) companion_->move(x() + 5, y() + 5);
}

void TCustomRectTracker::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FollowWidgetGeometry();
  if (companion_ && !settingCompanion_)
    companion_->setGeometry(x() + 5, y() + 5, width() - 10, height() - 10);
}

void TCustomRectTracker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The dotted frame inverts what lies under it, so it shows on any picture.
  const TIntRect inner = geometry_.InnerRect();
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  QPen dotted(Qt::white, 1, Qt::DotLine);
  p.setPen(dotted);
  p.setBrush(Qt::NoBrush);
  // One is taken off the width and the height because a one-pixel pen outlines a rectangle one
  // pixel larger than its given size.
  p.drawRect(inner.left, inner.top, inner.Width() - 1, inner.Height() - 1);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  for (TTrackerZone z :
       {tzLeft, tzRight, tzTop, tzBottom, tzTopLeft, tzTopRight, tzBottomLeft, tzBottomRight})
    p.fillRect(ToQRect(geometry_.HandleRect(z)), Qt::black);
}

void TCustomRectTracker::ShowCursorFor(TTrackerZone zone) {
  setCursor(ShapeOf(CursorOfZone(zone)));
}

void TCustomRectTracker::mousePressEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) {
    const QPoint at = event->position().toPoint();
    geometry_.MouseDown(at.x(), at.y());
  }
  // mouseDown is sent for every button, though only the left button starts a drag.
  emit mouseDown();
}

void TCustomRectTracker::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (geometry_.DragZone() != tzNone) {
    const TBounds before = geometry_.Bounds();
    geometry_.MouseMove(at.x(), at.y());
    const TBounds& b = geometry_.Bounds();
    // setGeometry is called only when the drag actually changed the bounds, which spares needless
    // move and resize events.
    if (!(b == before)) setGeometry(b.left, b.top, b.width, b.height);
  }
  // Mouse tracking is on, so the cursor follows the zone under the pointer even when no button is
  // held.
  ShowCursorFor(geometry_.ZoneAt(at.x(), at.y()));
  emit mouseMove();
}

void TCustomRectTracker::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const bool changed = geometry_.MouseUp();
  emit mouseUp();
  // change is sent after mouseUp, and only when the geometry reports that the drag moved the
  // bounds.
  if (changed) emit change(FrameRect());
}

}  // namespace qv::ui
