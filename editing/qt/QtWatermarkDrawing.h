// Watermark text and pictures drawn with Qt (QtGui only): the one text
// renderer of the program. The conversion reaches it through the
// ITextRenderer and IPictureReader interfaces once a TQtWatermarkDrawing is
// installed; the watermark editor calls the Qt-level functions below
// directly, so its layers show the same font, size, anti-aliasing and
// placement as the converted file.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>
#include <memory>

#include "editing/WatermarkDrawing.h"

class QGuiApplication;

namespace qv {

// A font size in points as pixels at 96 per inch (26 points: 35 pixels);
// sizes of 0 or less count as 8 points.
int PointsToPixels(int points);
// The QFont of a watermark font: the family by name (the nearest installed
// one when it is missing), pixel size by PointsToPixels, the four styles,
// grey-scale anti-aliasing and no hinting, the same on every screen.
QFont WatermarkQFont(const TWmFont& font);
// Width and height of one line of text in the font: TextWidth, TextHeight.
QSize MeasureWatermarkText(const QString& text, const TWmFont& font);
// Draws one line of text in the font's colour with the top-left corner of
// its box at topLeft: on a layer (any QImage format, transparent or not) or
// through any painter.
void DrawWatermarkText(QPainter& painter, const QString& text, const TWmFont& font, QPoint topLeft = {});
void DrawWatermarkText(QImage& image, const QString& text, const TWmFont& font, QPoint topLeft = {});
// Reads a picture file with Qt's image readers (BMP of any depth, PNG with
// transparency, JPEG, ...); a null image and the reason when it cannot.
QImage ReadWatermarkPicture(const QString& fileName, QString& error);

// Installs itself as the program's text renderer and picture reader for its
// lifetime. Create it on the main thread. When the program has no Qt
// application (the command line), Ready() makes an offscreen one, which
// lives as long as this object.
class TQtWatermarkDrawing : public ITextRenderer, public IPictureReader {
 public:
  TQtWatermarkDrawing();
  ~TQtWatermarkDrawing() override;
  TQtWatermarkDrawing(const TQtWatermarkDrawing&) = delete;
  TQtWatermarkDrawing& operator=(const TQtWatermarkDrawing&) = delete;

  bool Ready(std::string& error) override;
  TTextExtent MeasureText(const std::string& text, const TWmFont& font) override;
  bool DrawText(TFrameBitmap& bitmap, const std::string& text, const TWmFont& font, int left, int top) override;
  bool ReadPicture(const std::string& fileName, TOverlayPicture& picture, std::string& error) override;

 private:
  int argc_ = 3;
  char* argv_[4];
  std::unique_ptr<QGuiApplication> offscreen_;
  QtMessageHandler previousHandler_ = nullptr;
};

}  // namespace qv
