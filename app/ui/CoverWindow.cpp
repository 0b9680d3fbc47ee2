/*
 * Splash window. The constructor loads an optional picture from beside the executable, starts a
 * repeating 2-second timer and watches the main window for its Show event. showEvent sizes the
 * window to the picture and centres it on the primary screen. Each TimerTick closes the splash
 * once the main window is visible, has been shown once, or no longer exists. paintEvent draws the
 * picture when one loaded, otherwise a drawn cover with icon, product name, version and a starting
 * note.
 */
#include "app/ui/CoverWindow.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "app/core/Folders.h"
#include "widgets/Icons.h"
#include "widgets/Style.h"

namespace qv::ui {

TfrmCover::TfrmCover(QWidget* mainWindow, const QString& productName, const QString& versionText)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      mainWindow_(mainWindow),
      productName_(productName),
      versionText_(versionText.trimmed()) {
  setObjectName(QStringLiteral("frmCover"));
  // Closing the splash must not count as closing the application's last window, which could end
  // the event loop before the main window appears.
  setAttribute(Qt::WA_QuitOnClose, false);
  // Size of the drawn cover; showEvent replaces it with the picture's size when a picture loaded.
  resize(399, 239);
  const QString path = CoverPicturePath();
  // A missing file leaves picture_ null, which selects the drawn cover in paintEvent.
  if (QFileInfo::exists(path)) picture_.load(path);
  timer_.setInterval(2000);
  connect(&timer_, &QTimer::timeout, this, &TfrmCover::TimerTick);
  timer_.start();
  // The filter records a Show even when the main window is hidden again before the next tick.
  if (mainWindow) mainWindow->installEventFilter(this);
}

QString TfrmCover::CoverPicturePath() {
  return QString::fromStdString(qv::ExecutableFolder()) + QStringLiteral("skin/quorvexcover.jpg");
}

void TfrmCover::showEvent(QShowEvent* event) {
  // deviceIndependentSize divides the pixel size by the pixmap's device pixel ratio, so a
  // high-density picture is not shown twice as large.
  if (!picture_.isNull()) resize(picture_.deviceIndependentSize().toSize());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    // Example: available area 1920x1040 at (0,0) has centre (959,519); a 399x239 window has centre
    // (199,119), so it moves to (760,400).
    move(area.center() - rect().center());
  }
  QWidget::showEvent(event);
}

bool TfrmCover::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mainWindow_ && event->type() == QEvent::Show) mainWindowShown_ = true;
  return QWidget::eventFilter(watched, event);
}

void TfrmCover::TimerTick() {
  const bool showing = mainWindow_ && mainWindow_->isVisible();
  // mainWindow_ is a QPointer, so it reads null once the main window is destroyed; that case also
  // closes the splash.
  if (showing || !mainWindow_ || mainWindowShown_) {
    timer_.stop();
    close();
  }
}

void TfrmCover::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!picture_.isNull()) {
    // The picture is stretched to the window rect, which showEvent made the picture's size.
    p.drawPixmap(rect(), picture_);
    return;
  }
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  QLinearGradient back(r.topLeft(), r.bottomRight());
  back.setColorAt(0, QColor(0xFF4A7CC4));
  back.setColorAt(1, QColor(0xFF1E3C6E));
  p.fillRect(r, back);
  // A soft band of light across the picture.
  QPainterPath band;
  band.moveTo(0, r.height() * 0.70);
  band.cubicTo(r.width() * 0.35, r.height() * 0.45, r.width() * 0.65, r.height() * 0.95, r.width(),
               r.height() * 0.62);
  band.lineTo(r.width(), r.height());
  band.lineTo(0, r.height());
  band.closeSubpath();
  p.fillPath(band, QColor(255, 255, 255, 22));

  p.drawPixmap(28, 34, DrawIcon(TIcon::App, 72));
  QFont title = font();
  title.setPointSize(15);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  // Text starts right of the 72-pixel icon at x=28 (28+72 plus a 16-pixel gap gives 116); the
  // width r.width()-136 leaves a 20-pixel right margin.
  const QRectF textArea(116, 34, r.width() - 136, 80);
  p.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, productName_);
  QFont small = font();
  small.setPointSize(9);
  p.setFont(small);
  p.setPen(QColor(255, 255, 255, 210));
  p.drawText(QRectF(116, 112, r.width() - 136, 20), Qt::AlignLeft,
             QStringLiteral("Version %1").arg(versionText_));
  p.setPen(QColor(255, 255, 255, 170));
  p.drawText(QRectF(28, r.height() - 40, r.width() - 56, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Starting\u2026"));
  p.setPen(QColor(0xFF2C538F));
  p.setBrush(Qt::NoBrush);
  // Shrinking by one pixel keeps the 1-pixel border inside the widget.
  p.drawRect(r.adjusted(0, 0, -1, -1));
}

}  // namespace qv::ui
