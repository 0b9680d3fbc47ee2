// The Qt text renderer and picture reader: usable without a display, the
// size rule, text drawn the same on any thread, at any offset and on the
// editor's transparent layers, and pictures of several kinds.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <thread>

#include "app/qtsupport/FrameBitmapImage.h"
#include "editing/qt/QtWatermarkDrawing.h"
#include "support/TempDir.h"

namespace {

TWmFont Font(int points, uint32_t color = 0xFFFFFF) {
  TWmFont f;
  f.Name = "DejaVu Sans";
  f.Size = points;
  f.Color = color;
  return f;
}

// Largest difference of any byte of the pixels of two equal-sized bitmaps.
int MaxDifference(const TFrameBitmap& a, const TFrameBitmap& b) {
  int most = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width() * 3; ++x) most = std::max(most, std::abs(a.ScanLine(y)[x] - b.ScanLine(y)[x]));
  return most;
}

int Ink(const TFrameBitmap& f) {
  int sum = 0;
  for (int y = 0; y < f.Height(); ++y)
    for (int x = 0; x < f.Width() * 3; ++x) sum += f.ScanLine(y)[x];
  return sum;
}

class QtWatermarkDrawing : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // As in a command line on a machine without a display: the renderer
    // makes its own offscreen application whatever the environment says.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    drawing_ = new qv::TQtWatermarkDrawing;
    std::string error;
    ready_ = drawing_->Ready(error);
    readyError_ = error;
  }
  static void TearDownTestSuite() {
    delete drawing_;
    drawing_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(ready_) << readyError_; }

  // The text drawn in white on black into a bitmap of its measured size.
  static TFrameBitmap Drawn(const std::string& text, const TWmFont& font) {
    const qv::TTextExtent size = drawing_->MeasureText(text, font);
    TFrameBitmap box(size.Width, size.Height);
    EXPECT_TRUE(drawing_->DrawText(box, text, font, 0, 0));
    return box;
  }

  static inline qv::TQtWatermarkDrawing* drawing_ = nullptr;
  static inline bool ready_ = false;
  static inline std::string readyError_;
};

TEST_F(QtWatermarkDrawing, InstallsItselfWithAnOffscreenApplication) {
  EXPECT_EQ(qv::TextRenderer(), drawing_);
  EXPECT_EQ(qv::PictureReader(), drawing_);
  ASSERT_NE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
  EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
  std::string error;
  EXPECT_TRUE(drawing_->Ready(error));  // again: the same application
}

TEST_F(QtWatermarkDrawing, PointsArePixelsAt96PerInch) {
  EXPECT_EQ(qv::PointsToPixels(26), 35);
  EXPECT_EQ(qv::PointsToPixels(7), 9);
  EXPECT_EQ(qv::PointsToPixels(72), 96);
  EXPECT_EQ(qv::PointsToPixels(0), qv::PointsToPixels(8));
  const QFont font = qv::WatermarkQFont(Font(26));
  EXPECT_EQ(font.pixelSize(), 35);
  EXPECT_EQ(QFontInfo(font).family(), "DejaVu Sans");

  const qv::TTextExtent small = drawing_->MeasureText("Add Text", Font(26));
  const qv::TTextExtent large = drawing_->MeasureText("Add Text", Font(52));
  const QFontMetrics metrics(font);
  EXPECT_EQ(small.Width, metrics.horizontalAdvance("Add Text"));
  EXPECT_EQ(small.Height, metrics.height());
  EXPECT_NEAR(large.Width, 2 * small.Width, small.Width / 25);  // glyph advances round per size
  EXPECT_NEAR(large.Height, 2 * small.Height, 3);
  // A missing family falls back to an installed one rather than to nothing.
  TWmFont missing = Font(26);
  missing.Name = "No Such Font";
  EXPECT_GT(drawing_->MeasureText("Add Text", missing).Width, 0);
}

TEST_F(QtWatermarkDrawing, GlyphsAreAntiAliasedInTheFontColour) {
  const TFrameBitmap box = Drawn("Add Text", Font(26, 0x00FF00));
  int full = 0, partial = 0, other = 0;
  for (int y = 0; y < box.Height(); ++y)
    for (int x = 0; x < box.Width(); ++x) {
      const uint8_t* p = box.ScanLine(y) + x * 3;
      if (p[0] != 0 || p[2] != 0) ++other;  // only green is drawn
      if (p[1] == 255) ++full;
      if (p[1] > 0 && p[1] < 255) ++partial;
    }
  EXPECT_GT(full, 100);
  EXPECT_GT(partial, 50);
  EXPECT_EQ(other, 0);
  // Styles change the glyphs.
  TWmFont bold = Font(26);
  bold.Bold = true;
  EXPECT_GT(Ink(Drawn("Add Text", bold)), Ink(Drawn("Add Text", Font(26))) * 11 / 10);
}

TEST_F(QtWatermarkDrawing, ShiftedDrawingMatchesTheCutOfTheWholeBox) {
  // The conversion draws only the part of a box inside the frame.
  const TWmFont font = Font(20);
  const TFrameBitmap whole = Drawn("Hello", font);
  TFrameBitmap part(whole.Width() - 7, whole.Height() - 4);
  ASSERT_TRUE(drawing_->DrawText(part, "Hello", font, -7, -4));
  TFrameBitmap cut(part.Width(), part.Height());
  for (int y = 0; y < cut.Height(); ++y)
    std::copy_n(whole.ScanLine(y + 4) + 7 * 3, cut.Width() * 3, cut.ScanLine(y));
  EXPECT_EQ(MaxDifference(part, cut), 0);
}

TEST_F(QtWatermarkDrawing, WorkerThreadsDrawTheSame) {
  const TWmFont font = Font(26, 0xFF8000);
  const TFrameBitmap here = Drawn("Add Text", font);
  TFrameBitmap there;
  std::thread([&] { there = Drawn("Add Text", font); }).join();
  ASSERT_EQ(there.Width(), here.Width());
  EXPECT_EQ(MaxDifference(here, there), 0);
}

TEST_F(QtWatermarkDrawing, EditorLayerShowsWhatTheConversionDraws) {
  // The editor draws on a transparent layer and lays it over the picture;
  // the conversion draws straight onto a copy of the picture.
  const TWmFont font = Font(26, 0x0000FF);
  const qv::TTextExtent size = drawing_->MeasureText("Add Text", font);
  TFrameBitmap picture(size.Width, size.Height);
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width() * 3; ++x) picture.ScanLine(y)[x] = static_cast<uint8_t>((x * 7 + y * 3) & 255);

  TFrameBitmap converted = picture;
  ASSERT_TRUE(drawing_->DrawText(converted, "Add Text", font, 0, 0));

  QImage layer(size.Width, size.Height, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  qv::DrawWatermarkText(layer, "Add Text", font);
  TFrameBitmap shown = picture;
  QImage view = qv::WrapFrameBitmap(shown);
  QPainter(&view).drawImage(0, 0, layer);
  EXPECT_LE(MaxDifference(converted, shown), 2);
  EXPECT_GT(MaxDifference(converted, picture), 100);  // the text is there
}

TEST_F(QtWatermarkDrawing, ReadsPicturesOfSeveralKinds) {
  qv::test::TempDir dir("qvwm");
  QImage source(5, 3, QImage::Format_ARGB32);
  source.fill(QColor(200, 100, 50, 255));
  source.setPixelColor(1, 2, QColor(10, 20, 30, 255));
  ASSERT_TRUE(source.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString((dir / "rgb.bmp").string()), "BMP"));
  QImage indexed(5, 3, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(200, 100, 50), qRgb(10, 20, 30)});
  indexed.fill(0);
  indexed.setPixel(1, 2, 1);
  ASSERT_TRUE(indexed.save(QString::fromStdString((dir / "indexed.bmp").string()), "BMP"));
  QImage translucent = source;
  translucent.setPixelColor(4, 0, QColor(200, 100, 50, 64));
  ASSERT_TRUE(translucent.save(QString::fromStdString((dir / "alpha.png").string()), "PNG"));

  for (const char* name : {"rgb.bmp", "indexed.bmp", "alpha.png"}) {
    SCOPED_TRACE(name);
    qv::TOverlayPicture picture;
    std::string error;
    ASSERT_TRUE(drawing_->ReadPicture((dir / name).string(), picture, error)) << error;
    ASSERT_EQ(picture.Pixels.Width(), 5);
    ASSERT_EQ(picture.Pixels.Height(), 3);
    const uint8_t* p = picture.Pixels.ScanLine(0);
    EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{50, 100, 200}));
    p = picture.Pixels.ScanLine(2) + 3;
    EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{30, 20, 10}));
    if (std::string(name) == "alpha.png") {
      ASSERT_EQ(picture.Alpha.size(), 15u);
      EXPECT_EQ(picture.Alpha[4], 64);
      EXPECT_EQ(picture.Alpha[0], 255);
    } else {
      EXPECT_TRUE(picture.Alpha.empty());
    }
  }
  qv::TOverlayPicture picture;
  std::string error;
  EXPECT_FALSE(drawing_->ReadPicture((dir / "missing.bmp").string(), picture, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
