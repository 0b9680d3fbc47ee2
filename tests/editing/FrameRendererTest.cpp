// The conversion renderer: which steps run, when a watermark shows, the
// order of overlapping items, the text box at the frame's edge, and
// pictures that cannot be read. Text and pictures come from stand-ins that
// draw and read known pixels.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "editing/FrameEffects.h"
#include "editing/FrameRenderer.h"
#include "editing/WatermarkDrawing.h"

namespace {

using qv::TFrameEffects;
using qv::TFrameRenderer;
using TPixel = std::array<int, 3>;  // blue, green, red

TPixel At(const TFrameBitmap& f, int x, int y) {
  const uint8_t* p = f.ScanLine(y) + x * 3;
  return {p[0], p[1], p[2]};
}

void Fill(TFrameBitmap& f, TPixel p) {
  for (int y = 0; y < f.Height(); ++y)
    for (int x = 0; x < f.Width(); ++x)
      for (int c = 0; c < 3; ++c) f.ScanLine(y)[x * 3 + c] = static_cast<uint8_t>(p[c]);
}

TFrameBitmap Frame(TPixel p = {10, 100, 200}) {
  TFrameBitmap f(64, 48);
  Fill(f, p);
  return f;
}

// "Glyphs" in every even column of the text's box, in the font colour.
class TStripeText : public qv::ITextRenderer {
 public:
  bool Ready(std::string&) override { return true; }
  qv::TTextExtent MeasureText(const std::string& text, const TWmFont&) override {
    return {static_cast<int>(text.size()) * 4, 10};
  }
  bool DrawText(TFrameBitmap& bitmap, const std::string&, const TWmFont& font, int left, int top) override {
    calls.push_back({bitmap.Width(), bitmap.Height(), left, top});
    for (int y = std::max(0, top); y < bitmap.Height(); ++y)
      for (int x = std::max(0, left); x < bitmap.Width(); ++x)
        if ((x - left) % 2 == 0) {
          uint8_t* p = bitmap.ScanLine(y) + x * 3;
          p[0] = font.Color & 0xFF, p[1] = (font.Color >> 8) & 0xFF, p[2] = (font.Color >> 16) & 0xFF;
        }
    return true;
  }
  struct Call {
    int width, height, left, top;
  };
  std::vector<Call> calls;
};

class TFakePictures : public qv::IPictureReader {
 public:
  bool ReadPicture(const std::string& fileName, qv::TOverlayPicture& picture, std::string& error) override {
    ++reads[fileName];
    const auto found = files.find(fileName);
    if (found == files.end()) {
      error = "no such file";
      return false;
    }
    picture.Pixels = found->second;
    return true;
  }
  std::map<std::string, TFrameBitmap> files;
  std::map<std::string, int> reads;
};

class FrameRenderer : public testing::Test {
 protected:
  void SetUp() override {
    qv::SetTextRenderer(&text_);
    qv::SetPictureReader(&pictures_);
    TFrameBitmap red(8, 8), green(8, 8);
    Fill(red, {0, 0, 255});
    Fill(green, {0, 255, 0});
    pictures_.files["/red.bmp"] = red;
    pictures_.files["/green.bmp"] = green;
  }
  void TearDown() override {
    qv::SetTextRenderer(nullptr);
    qv::SetPictureReader(nullptr);
  }

  static TWmRec Picture(const std::string& file, int x, int y, int start = 0, int end = 100) {
    TWmRec item = TWmRec::NewImage(file, end, 255);
    item.ImageLeft = x, item.ImageTop = y;
    item.StartSecond = start;
    return item;
  }
  static TWmRec Text(int x, int y, int width, int height) {
    TWmRec item = TWmRec::NewText(100);
    item.HasBackColor = false;
    item.Font.Color = 0xFFFFFF;
    item.TextLeft = x, item.TextTop = y, item.TextWidth = width, item.TextHeight = height;
    item.TextOpacity = 255;
    return item;
  }

  TStripeText text_;
  TFakePictures pictures_;
};

TEST_F(FrameRenderer, ColourStepsRunOnlyWhenNotNeutral) {
  struct Case {
    int brightness, contrast, saturation, exposure;
    TPixel expected;
  };
  const Case cases[] = {
      {255, 0, 255, 0, {10, 100, 200}},     // neutral: the frame is left alone (no off-by-one)
      {255, 0, 255, 100, {24, 170, 238}},   // exposure alone skips the colour step
      {255, 50, 255, 0, {0, 70, 211}},      // colour alone
      {255, 50, 255, 100, {0, 134, 242}},   // colours first, then exposure
  };
  for (const Case& c : cases) {
    TFrameEffects effects;
    effects.Brightness = c.brightness, effects.Contrast = c.contrast;
    effects.Saturation = c.saturation, effects.Exposure = c.exposure;
    TFrameBitmap frame = Frame();
    TFrameRenderer(effects).Render(frame, 0);
    EXPECT_EQ(At(frame, 5, 5), c.expected) << c.brightness << " " << c.contrast << " " << c.exposure;
  }
}

TEST_F(FrameRenderer, WatermarkShowsThroughItsLastWholeSecond) {
  TFrameEffects effects;
  effects.WaterMarks.push_back(Picture("/red.bmp", 0, 0, 5, 10));
  TFrameRenderer renderer(effects);
  for (const auto& [pts, shown] : {std::pair<int64_t, bool>{4'999'999, false},
                                   {5'000'000, true},
                                   {10'999'999, true},
                                   {11'000'000, false}}) {
    TFrameBitmap frame = Frame();
    renderer.Render(frame, pts);
    EXPECT_EQ(At(frame, 0, 0)[2] == 254, shown) << pts;
  }
  EXPECT_EQ(pictures_.reads["/red.bmp"], 2);  // read for every frame it shows on
}

TEST_F(FrameRenderer, LaterItemsLieOnTop) {
  TFrameEffects effects;
  effects.WaterMarks.push_back(Picture("/red.bmp", 0, 0));
  effects.WaterMarks.push_back(Picture("/green.bmp", 4, 4));
  TFrameBitmap frame = Frame();
  TFrameRenderer(effects).Render(frame, 0);
  EXPECT_EQ(At(frame, 2, 2), (TPixel{0, 0, 254}));  // red alone
  EXPECT_EQ(At(frame, 6, 6)[1], 254);               // green over red
  EXPECT_LE(At(frame, 6, 6)[2], 1);
  EXPECT_EQ(At(frame, 10, 10), (TPixel{0, 254, 0}));  // green alone
}

TEST_F(FrameRenderer, TextOnTheFrameOrOnItsBackground) {
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "background colour" : "transparent");
    TFrameEffects effects;
    TWmRec item = Text(10, 20, 8, 4);
    item.HasBackColor = background;
    item.BackColor = 0x000080;  // navy
    effects.WaterMarks.push_back(item);
    TFrameBitmap frame = Frame();
    TFrameRenderer(effects).Render(frame, 0);
    EXPECT_EQ(At(frame, 10, 20), (TPixel{254, 254, 254}));  // a glyph pixel
    // Between the glyphs: the frame unchanged (it blends with itself), or the background.
    const TPixel between = background ? TPixel{127, 0, 0} : TPixel{10, 100, 200};
    EXPECT_EQ(At(frame, 11, 20), between);
    EXPECT_EQ(At(frame, 18, 20), (TPixel{10, 100, 200}));  // outside the box
  }
}

TEST_F(FrameRenderer, TextBoxAtTheEdgeUsesOnlyItsPartInsideTheFrame) {
  // Box from (-5, -3) to (15, 7): the overlapping 15 x 7 pixels are copied
  // and the text is drawn shifted so that its glyphs keep their places.
  TFrameEffects effects;
  effects.WaterMarks.push_back(Text(-5, -3, 20, 10));
  effects.WaterMarks.push_back(Text(60, 44, 20, 10));  // partly beyond the right and bottom
  effects.WaterMarks.push_back(Text(64, 0, 20, 10));   // wholly outside: nothing drawn
  TFrameBitmap frame = Frame();
  TFrameRenderer(effects).Render(frame, 0);
  ASSERT_EQ(text_.calls.size(), 2u);
  EXPECT_EQ(text_.calls[0].width, 15);
  EXPECT_EQ(text_.calls[0].height, 7);
  EXPECT_EQ(text_.calls[0].left, -5);
  EXPECT_EQ(text_.calls[0].top, -3);
  EXPECT_EQ(text_.calls[1].width, 4);
  EXPECT_EQ(text_.calls[1].height, 4);
  // Box column 5 (a glyph column) is frame column 0; column 6 is not.
  EXPECT_EQ(At(frame, 1, 0), (TPixel{254, 254, 254}));
  EXPECT_EQ(At(frame, 0, 0), (TPixel{10, 100, 200}));  // blended with itself
  EXPECT_EQ(At(frame, 14, 6), (TPixel{10, 100, 200}));  // box column 19
  EXPECT_EQ(At(frame, 13, 6), (TPixel{254, 254, 254}));
  EXPECT_EQ(At(frame, 15, 6), (TPixel{10, 100, 200}));  // beyond the box
}

TEST_F(FrameRenderer, UnreadablePictureIsLeftOutAndToldOnce) {
  TFrameEffects effects;
  effects.Contrast = 50;
  effects.WaterMarks.push_back(Picture("/missing.bmp", 0, 0));
  effects.WaterMarks.push_back(Picture("/green.bmp", 0, 0));
  effects.WaterMarks.push_back(Text(20, 20, 8, 4));
  TFrameRenderer renderer(effects);
  std::vector<std::string> messages;
  renderer.OnProblem = [&](const std::string& m) { messages.push_back(m); };
  for (int frame = 0; frame < 3; ++frame) {
    TFrameBitmap picture = Frame();
    renderer.Render(picture, frame * 40'000);
    EXPECT_EQ(At(picture, 30, 30), (TPixel{0, 70, 211}));  // the adjustment still applies
    EXPECT_EQ(At(picture, 2, 2)[1], 254);                   // and the other watermarks
    EXPECT_EQ(At(picture, 20, 20), (TPixel{254, 254, 254}));
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("/missing.bmp"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("no such file"), std::string::npos) << messages[0];
}

TEST_F(FrameRenderer, NothingToDrawWithoutContent) {
  TFrameEffects effects;
  EXPECT_FALSE(effects.Any());
  TWmRec emptyText = Text(0, 0, 8, 4);
  emptyText.Text.clear();
  effects.WaterMarks.push_back(emptyText);
  effects.WaterMarks.push_back(Picture("", 0, 0));
  EXPECT_FALSE(effects.Any());
  TFrameBitmap frame = Frame();
  TFrameRenderer(effects).Render(frame, 0);
  EXPECT_EQ(At(frame, 1, 1), (TPixel{10, 100, 200}));
  EXPECT_TRUE(text_.calls.empty());
  effects.WaterMarks.push_back(Picture("/red.bmp", 0, 0));
  EXPECT_TRUE(effects.Any());
}

}  // namespace
