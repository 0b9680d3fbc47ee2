/*
 * Turns watermark fonts into QFonts and uses QtGui to measure and draw watermark text and to read
 * pictures. TQtWatermarkDrawing implements the text renderer and picture reader interfaces on top
 * of these free functions. The constructor installs the object. MeasureText and DrawText need a
 * QGuiApplication and do nothing useful without one. That application is either the program's own
 * or an offscreen one that Ready creates when no Qt application exists, so Ready has to succeed
 * first. ReadPicture does not check for an application. It converts a readable picture into 24-bit
 * BGR pixels, plus an alpha plane that is kept only when some pixel is not fully opaque.
 */
#include "editing/qt/QtWatermarkDrawing.h"

#include <QColor>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "app/qtsupport/FrameBitmapImage.h"

namespace qv {
namespace {

// Stands in for any size of 0 points or less.
constexpr int kDefaultPoints = 8;

// Splits 0xRRGGBB: bits 16–23 are red, 8–15 green and 0–7 blue; the top byte is ignored.
QColor ColorOf(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// True only when the running application is a QGuiApplication; a bare QCoreApplication cannot
// provide fonts, so text is neither measured nor drawn then.
bool HaveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// The offscreen application's own notes (a missing runtime folder, ...)
// mean nothing to a command-line user: only Qt's errors are shown.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // Debug, info and warning messages are dropped; critical and fatal ones go to stderr.
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int PointsToPixels(int points) {
  if (points <= 0) points = kDefaultPoints;
  // points * 96 / 72 rounded to nearest (a third never ends in a half).
  return static_cast<int>((int64_t{points} * 96 + 36) / 72);
}

QFont WatermarkQFont(const TWmFont& font) {
  QFont f(QString::fromStdString(font.Name));
  f.setPixelSize(PointsToPixels(font.Size));
  f.setBold(font.Bold);
  f.setItalic(font.Italic);
  f.setUnderline(font.Underline);
  f.setStrikeOut(font.StrikeOut);
  // Grey-scale edges without hinting: the same shapes in a window, on an
  // offscreen image and in any thread.
  f.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

QSize MeasureWatermarkText(const QString& text, const TWmFont& font) {
  const QFontMetrics metrics(WatermarkQFont(font));
  return {metrics.horizontalAdvance(text), metrics.height()};
}

void DrawWatermarkText(QPainter& painter, const QString& text, const TWmFont& font, QPoint topLeft) {
  const QFont f = WatermarkQFont(font);
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setFont(f);
  painter.setPen(ColorOf(font.Color));
  // The baseline a whole pixel row below the box's top.
  painter.drawText(QPoint(topLeft.x(), topLeft.y() + QFontMetrics(f).ascent()), text);
  painter.restore();
}

void DrawWatermarkText(QImage& image, const QString& text, const TWmFont& font, QPoint topLeft) {
  // A null image gets no painter and nothing is drawn.
  if (image.isNull()) return;
  QPainter painter(&image);
  DrawWatermarkText(painter, text, font, topLeft);
}

QImage ReadWatermarkPicture(const QString& fileName, QString& error) {
  QImageReader reader(fileName);
  // Applies the orientation stored in the file, such as an EXIF rotation, so the picture is read
  // upright.
  reader.setAutoTransform(true);
  QImage image;
  if (!reader.read(&image)) {
    error = reader.errorString();
    return {};
  }
  return image;
}

TQtWatermarkDrawing::TQtWatermarkDrawing() {
  // QGuiApplication keeps its argc and argv for its whole life, so the strings are static and the
  // count is a member; "-platform offscreen" picks a platform that needs no display.
  static char program[] = "quorvex", platform[] = "-platform", offscreen[] = "offscreen";
  argv_[0] = program;
  argv_[1] = platform;
  argv_[2] = offscreen;
  argv_[3] = nullptr;
  SetTextRenderer(this);
  SetPictureReader(this);
}

TQtWatermarkDrawing::~TQtWatermarkDrawing() {
  // Only uninstalls itself when no other renderer or reader has replaced it since.
  if (TextRenderer() == this) SetTextRenderer(nullptr);
  if (PictureReader() == this) SetPictureReader(nullptr);
  if (offscreen_) {
    // The offscreen application is destroyed before the previous handler returns, so its shutdown
    // messages still pass through QuietMessages.
    offscreen_.reset();
    qInstallMessageHandler(previousHandler_);
  }
}

bool TQtWatermarkDrawing::Ready(std::string& error) {
  if (HaveGuiApplication()) return true;
  // A QCoreApplication already exists but cannot draw text, and a second application cannot be
  // created next to it.
  if (QCoreApplication::instance()) {
    error = "the program's Qt application cannot draw text";
    return false;
  }
  // No window system needed: fonts come from fontconfig either way.
  previousHandler_ = qInstallMessageHandler(QuietMessages);
  offscreen_ = std::make_unique<QGuiApplication>(argc_, argv_);
  // Qt takes the user's locale; numbers are read and written in the C one.
  std::setlocale(LC_NUMERIC, "C");
  return true;
}

TTextExtent TQtWatermarkDrawing::MeasureText(const std::string& text, const TWmFont& font) {
  // An empty extent when there is no GUI application to measure with.
  if (!HaveGuiApplication()) return {};
  const QSize size = MeasureWatermarkText(QString::fromStdString(text), font);
  return {size.width(), size.height()};
}

bool TQtWatermarkDrawing::DrawText(TFrameBitmap& bitmap, const std::string& text, const TWmFont& font, int left,
                                   int top) {
  if (!HaveGuiApplication()) return false;
  QImage image = WrapFrameBitmap(bitmap);
  DrawWatermarkText(image, QString::fromStdString(text), font, QPoint(left, top));
  return true;
}

bool TQtWatermarkDrawing::ReadPicture(const std::string& fileName, TOverlayPicture& picture, std::string& error) {
  QString why;
  const QImage image = ReadWatermarkPicture(QString::fromStdString(fileName), why);
  if (image.isNull()) {
    error = why.toStdString();
    return false;
  }
  const int width = image.width(), height = image.height();
  picture.Pixels.SetSize(width, height);
  picture.Alpha.clear();
  // Opaque pictures: rows are copied straight across and Alpha stays empty.
  if (!image.hasAlphaChannel()) {
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    for (int y = 0; y < height; ++y)
      std::memcpy(picture.Pixels.ScanLine(y), bgr.constScanLine(y), static_cast<size_t>(width) * 3);
    return true;
  }
  // ARGB32 is not premultiplied, so the colour channels are copied unscaled by their alpha.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  picture.Alpha.resize(static_cast<size_t>(width) * height);
  bool transparent = false;
  for (int y = 0; y < height; ++y) {
    const auto* source = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    uint8_t* pixel = picture.Pixels.ScanLine(y);
    uint8_t* alpha = picture.Alpha.data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x, pixel += 3) {
      pixel[0] = static_cast<uint8_t>(qBlue(source[x]));
      pixel[1] = static_cast<uint8_t>(qGreen(source[x]));
      pixel[2] = static_cast<uint8_t>(qRed(source[x]));
      alpha[x] = static_cast<uint8_t>(qAlpha(source[x]));
      transparent = transparent || alpha[x] != 255;
    }
  }
  // When every alpha byte is 255, the plane is dropped and the picture counts as opaque.
  if (!transparent) picture.Alpha.clear();
  return true;
}

}  // namespace qv
