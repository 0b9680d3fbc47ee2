// The preview window of a running conversion: a small tool window that stays
// on top, shows the last picture handed to it with the picture's time as its
// title, moves when dragged anywhere inside, and tells its task when the user
// closes it. Main thread only.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "engine/video/Previewer.h"

namespace qv::ui {

class TPreviewWindow final : public QWidget, public IPreviewWindow {
 public:
  // `closed` runs when the user closes the window.
  explicit TPreviewWindow(std::function<void()> closed);

  // The client area takes the bitmap's size; the first call centres the
  // window on the screen and shows it.
  void ShowPicture(const TFrameBitmap& bitmap, const std::string& caption) override;
  const QImage& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<void()> closed_;
  QImage picture_;
  bool placed_ = false;
  bool dragging_ = false;
  QPoint dragOffset_;  // from the pointer to the window's top-left corner
};

// The factory for SetPreviewWindowFactory.
std::unique_ptr<IPreviewWindow> MakePreviewWindow(std::function<void()> closed);
// Makes every task's preview window a TPreviewWindow.
void InstallPreviewWindows();

}  // namespace qv::ui
