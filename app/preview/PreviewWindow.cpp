/*
 * Implements the preview tool window. ShowPicture copies each frame into the window's own QImage,
 * sizes the window to it, centres it on the primary screen the first time and repaints, and
 * paintEvent draws that copy. A left-button press moves the window, through the window system when
 * it can, otherwise through the press and move handlers sharing a drag offset. Closing runs the
 * callback given at construction, and InstallPreviewWindows registers MakePreviewWindow as the
 * factory.
 */
#include "app/preview/PreviewWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <cstring>

#include "app/qtsupport/FrameBitmapImage.h"

namespace qv::ui {

TPreviewWindow::TPreviewWindow(std::function<void()> closed)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      closed_(std::move(closed)) {
  setObjectName("previewWindow");
  // A preview must not take the keyboard from the window the user works in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The paint event covers every pixel with the picture or black, so Qt need not clear the
  // background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewWindow::ShowPicture(const TFrameBitmap& bitmap, const std::string& caption) {
  // An empty bitmap leaves the last picture and the window as they were.
  if (bitmap.Empty()) return;
  // The view shares the bitmap's pixels, so picture_ keeps its own copy that outlives the bitmap.
  const QImage view = WrapFrameBitmap(bitmap);
  // Same layout on both sides (rows padded to 4 bytes): reuse the copy.
  if (picture_.size() == view.size() && picture_.format() == view.format() &&
      picture_.bytesPerLine() == view.bytesPerLine())
    std::memcpy(picture_.bits(), view.constBits(), static_cast<size_t>(view.sizeInBytes()));
  else
    picture_ = view.copy();
  // A fixed size makes the client area exactly the picture and keeps the user from resizing it.
  if (size() != picture_.size()) setFixedSize(picture_.size());
  setWindowTitle(QString::fromStdString(caption));
  // The window is centred only once, so a window the user has dragged stays where it was put.
  if (!placed_) {
    placed_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame(QPoint(0, 0), picture_.size());
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
  // The window is shown only after its size and position are set, so it does not appear in one
  // place and then jump.
  if (!isVisible()) show();
  update();
}

void TPreviewWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (picture_.isNull())
    painter.fillRect(rect(), Qt::black);
  else
    painter.drawImage(QPoint(0, 0), picture_);
}

void TPreviewWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Moved as if the title bar had been grabbed: by the window system when it
  // can, otherwise by following the pointer.
  if (QWindow* window = windowHandle(); window && window->startSystemMove()) return;
  dragging_ = true;
  // The offset from the frame's top-left corner keeps the grabbed point under the pointer while
  // mouseMoveEvent moves the window.
  dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TPreviewWindow::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - dragOffset_);
}

void TPreviewWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
  QWidget::mouseReleaseEvent(event);
}

void TPreviewWindow::closeEvent(QCloseEvent* event) {
  // The callback is optional; the close is accepted either way.
  if (closed_) closed_();
  event->accept();
}

std::unique_ptr<IPreviewWindow> MakePreviewWindow(std::function<void()> closed) {
  return std::make_unique<TPreviewWindow>(std::move(closed));
}

void InstallPreviewWindows() {
  SetPreviewWindowFactory(&MakePreviewWindow);
}

}  // namespace qv::ui
