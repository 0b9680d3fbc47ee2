// The drawn title bar of a borderless window: icon, title, minimise and
// close. Dragging the bar moves the window; the buttons send the window the
// same minimise and close requests as the system's title bar would.
#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;
class QToolButton;

namespace qv::ui {

class TTitleBar : public QWidget {
  Q_OBJECT
 public:
  explicit TTitleBar(QWidget* parent = nullptr);

  QLabel* TitleLabel() const { return lblTitle_; }
  QToolButton* MinimizeButton() const { return btnMinimize_; }
  QToolButton* CloseButton() const { return btnClose_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* lblTitle_;
  QToolButton* btnMinimize_;
  QToolButton* btnClose_;
  bool dragging_ = false;
  QPoint dragOffset_;
};

}  // namespace qv::ui
