/*
 * Each preview keeps its picture in an off-screen canvas of the widget's fixed size. DrawFitted
 * and Fill paint into that canvas and schedule a repaint, and paintEvent only copies the canvas to
 * the screen, so a picture stays shown until something else is drawn over it.
 */
#include "editing/ui/PictureView.h"

#include <QPainter>

#include "app/qtsupport/FrameBitmapImage.h"

namespace qv::ui {

TPictureView::TPictureView(int width, int height, QWidget* parent)
    : QWidget(parent), canvas_(width, height, QImage::Format_RGB32) {
  setFixedSize(width, height);
  canvas_.fill(kSkyBlue);
}

void TPictureView::Fill(const QColor& colour) {
  canvas_.fill(colour);
  update();
}

TIntRect TPictureView::DrawFitted(const TFrameBitmap& picture) {
  if (picture.Empty()) return {};
  const TIntRect fitted =
      FitRect(picture.Width(), picture.Height(), TIntRect{0, 0, canvas_.width(), canvas_.height()});
  // The canvas is not cleared first, so any part of an earlier picture that lies outside the new
  // fitted rectangle stays visible.
  if (!fitted.Empty()) {
    QPainter p(&canvas_);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(fitted.left, fitted.top, fitted.Width(), fitted.Height()), WrapFrameBitmap(picture));
  }
  update();
  return FittedUsableArea(picture.Width(), picture.Height(),
                          TIntRect{0, 0, canvas_.width(), canvas_.height()});
}

void TPictureView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, canvas_);
}

}  // namespace qv::ui
