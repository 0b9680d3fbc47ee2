// The splash window shown while the program starts. It closes at the first
// tick of its 2-second timer at which the main window is showing.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace qv::ui {

class TfrmCover : public QWidget {
  Q_OBJECT
 public:
  // mainWindow: the window whose showing ends the splash.
  explicit TfrmCover(QWidget* mainWindow, const QString& productName, const QString& versionText);

  // "skin/quorvexcover.jpg" beside the executable replaces the built-in
  // picture; the window then takes the picture's size.
  static QString CoverPicturePath();
  bool HasPicture() const { return !picture_.isNull(); }

  // One timer tick: closes the splash when the main window is showing, or
  // when the main window has gone again (nothing would end it otherwise).
  void TimerTick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> mainWindow_;
  QString productName_;
  QString versionText_;
  QPixmap picture_;
  QTimer timer_;
  bool mainWindowShown_ = false;
};

}  // namespace qv::ui
