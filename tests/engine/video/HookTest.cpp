// Pre-processing of decoded pictures: the drawing hook with its update and
// stop flags and its errors, the copy that keeps decoder pictures intact,
// and deinterlacing.
#include <stdexcept>

#include "VideoTestSupport.h"
#include "engine/runtime/FrameHook.h"

namespace qv::test {
namespace {

// The hook's drawing and the untouched picture differ by at least 92 in every channel, far beyond
// the tolerance of 6 in Shows, so a picture can never pass as both.
constexpr TBgr kGrey{128, 128, 128};
constexpr TBgr kRed{30, 30, 220};

// Writes the three colour bytes into each of the first Width() pixels of every scan line, so any
// padding at the end of a row is left as it was.
void Paint(TFrameBitmap& bitmap, TBgr colour) {
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) std::memcpy(bitmap.ScanLine(y) + 3 * x, colour.data(), 3);
}

// Averages the picture minus a 4-pixel border, e.g. a 56x40 window at (4, 4) for a 64x48 picture,
// and accepts only when every channel lies within 6 of the colour.
bool Shows(const AVFrame& picture, TBgr colour) {
  const auto mean = MeanBgr(picture, 4, 4, picture.width - 8, picture.height - 8);
  for (int k = 0; k < 3; ++k)
    if (std::abs(mean[k] - colour[k]) > 6) return false;
  return true;
}

// One row of the parameterised table: the hook body and what it should leave behind.
struct THookCase {
  const char* name;
  std::function<void(THookInfo&)> handler;  // gets a bitmap to paint red
  bool changed;                             // the picture shows the drawing
  // Expected value of host.hookStopped after the single call.
  bool stopped;
  const char* error;  // logged at error level ("" for none)
};

void PrintTo(const THookCase& c, std::ostream* os) {
  *os << c.name;
}

class HookFlagsTest : public VideoTest, public testing::WithParamInterface<THookCase> {};

TEST_P(HookFlagsTest, FlagsDecideWhatReachesThePicture) {
  const THookCase& c = GetParam();
  TFakeHost host;
  host.hook = c.handler;
  TInputStream& ist = host.AddInput();
  ist.pts = 1234567;
  FramePtr picture = MakePicture(AV_PIX_FMT_YUV420P, 64, 48, [](int, int) { return kGrey; });
  // One call with the stream's pts set to 1234567: the hook must see frame number 1 and that same
  // time.
  PreProcessPicture(host, ist, *picture);
  ASSERT_EQ(host.hookCalls.size(), 1u);
  EXPECT_EQ(host.hookCalls[0].FrameNumber, 1);
  EXPECT_EQ(host.hookCalls[0].PTS, 1234567);
  // Both checks run, so a picture that is only partly painted, or painted some third colour, fails
  // one of them.
  EXPECT_EQ(Shows(*picture, kRed), c.changed);
  EXPECT_EQ(Shows(*picture, kGrey), !c.changed);
  EXPECT_EQ(host.hookStopped, c.stopped);
  const std::vector<std::string> errors = host.Lines(llError);
  // Tests only the first character: an empty text means no error line may be logged at all.
  if (*c.error)
    EXPECT_EQ(errors, std::vector<std::string>{c.error});
  else
    EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, HookFlagsTest,
    testing::Values(THookCase{"DrawingGoesBack", [](THookInfo& i) { Paint(*i.Bitmap, kRed); }, true, false,
                              ""},
                    THookCase{"UpdateFalseKeepsThePicture",
                              [](THookInfo& i) {
                                // Painting before clearing UpdateBitmap shows that the drawing is
                                // thrown away, not merely absent.
                                Paint(*i.Bitmap, kRed);
                                i.UpdateBitmap = false;
                              },
                              false, false, ""},
                    THookCase{"RaisingKeepsThePicture",
                              [](THookInfo& i) {
                                // The drawing is made before the throw, yet the picture must stay
                                // grey; the logged line is the fixed prefix followed by the
                                // exception's what() text.
                                Paint(*i.Bitmap, kRed);
                                throw std::runtime_error("brush not found");
                              },
                              false, false, "Error occurs OnCustomHook: brush not found"},
                    THookCase{"StopAfterDrawingKeepsThatDrawing",
                              [](THookInfo& i) {
                                // Unlike a throw or UpdateBitmap = false, StopHook keeps this
                                // frame's drawing and only ends the later calls.
                                Paint(*i.Bitmap, kRed);
                                i.StopHook = true;
                              },
                              true, true, ""}),
    [](const testing::TestParamInfo<THookCase>& p) { return p.param.name; });

// Trace: frame 1 is drawn; frame 2 throws before painting; frames 3 and 4 are drawn, and 4 sets
// StopHook; frames 5 and 6 never reach the hook. That makes 4 calls, while all 6 pictures are
// still counted as decoded.
TEST_F(VideoTest, HookIsCalledAgainAfterARaiseAndNotAfterAStop) {
  TFakeHost host;
  host.hook = [](THookInfo& info) {
    if (info.FrameNumber == 2) throw std::runtime_error("once");
    Paint(*info.Bitmap, kRed);
    if (info.FrameNumber == 4) info.StopHook = true;
  };
  TInputStream& ist = host.AddInput();
  std::vector<bool> drawn;
  for (int i = 0; i < 6; ++i) {
    FramePtr picture = MakePicture(AV_PIX_FMT_YUV420P, 64, 48, [](int, int) { return kGrey; });
    PreProcessPicture(host, ist, *picture);
    drawn.push_back(Shows(*picture, kRed));
  }
  EXPECT_EQ(drawn, (std::vector<bool>{true, false, true, true, false, false}));
  ASSERT_EQ(host.hookCalls.size(), 4u);
  EXPECT_EQ(host.hookCalls.back().FrameNumber, 4);
  EXPECT_EQ(host.counters.decodedVideoFrames, 6);
}

TEST_F(VideoTest, HookDrawsOnACopyWhenTheDecoderHoldsThePicture) {
  TFakeHost host;
  host.hook = [](THookInfo& info) { Paint(*info.Bitmap, kRed); };
  TInputStream& ist = host.AddInput();
  FramePtr picture = MakePicture(AV_PIX_FMT_YUV420P, 64, 48, [](int, int) { return kGrey; });
  // av_frame_clone adds a second reference to the same buffers, so the picture is no longer their
  // only holder.
  FramePtr decoderRef(ff::av_frame_clone(picture.get()));  // the decoder's own reference
  // Set after cloning so only the picture carries 77: the copy that takes over its buffers must
  // keep the frame's own fields.
  picture->pts = 77;
  PreProcessPicture(host, ist, *picture);
  EXPECT_TRUE(Shows(*picture, kRed));
  EXPECT_EQ(picture->pts, 77);
  EXPECT_TRUE(Shows(*decoderRef, kGrey));
}

// The test plug-in adds its argument to every luma byte.
TEST_F(VideoTest, PluginsDrawOnACopyWhenTheDecoderHoldsThePicture) {
  TFrameHookChain chain;
  // AddFrameHook returns 0 on success; "20" is the amount the plug-in adds.
  ASSERT_EQ(AddFrameHook(chain, {QV_TEST_HOOK, "20"}), 0);
  TFakeHost host;
  host.plugins = &chain;
  TInputStream& ist = host.AddInput();
  FramePtr picture = MakePicture(AV_PIX_FMT_YUV420P, 64, 48, [](int, int) { return kGrey; });
  // Compared as int, so before + 20 and before + 40 match only while the grey luma plus 40 still
  // fits in a byte.
  const uint8_t before = picture->data[0][picture->linesize[0] * 10 + 10];
  FramePtr decoderRef(ff::av_frame_clone(picture.get()));
  PreProcessPicture(host, ist, *picture);
  EXPECT_EQ(picture->data[0][picture->linesize[0] * 10 + 10], before + 20);
  EXPECT_EQ(decoderRef->data[0][decoderRef->linesize[0] * 10 + 10], before);

  // A picture of its own is changed in place.
  decoderRef.reset();
  // Resetting decoderRef left the picture as the sole owner, so this pass must write in place: the
  // plane pointer stays the same and the two additions add up to before + 40.
  const uint8_t* planes = picture->data[0];
  PreProcessPicture(host, ist, *picture);
  EXPECT_EQ(picture->data[0], planes);
  EXPECT_EQ(picture->data[0][picture->linesize[0] * 10 + 10], before + 40);
}

// With no hook, no plug-ins and no deinterlacing, two passes leave the planes where they were and
// only raise the decoded-frame counter.
TEST_F(VideoTest, WithoutHooksThePictureIsOnlyCounted) {
  TFakeHost host;
  TInputStream& ist = host.AddInput();
  FramePtr picture = MakePicture(AV_PIX_FMT_YUV420P, 64, 48, [](int, int) { return kGrey; });
  const uint8_t* planes = picture->data[0];
  PreProcessPicture(host, ist, *picture);
  PreProcessPicture(host, ist, *picture);
  EXPECT_EQ(picture->data[0], planes);
  EXPECT_EQ(host.counters.decodedVideoFrames, 2);
}

// A 639-pixel row is 1917 bytes. The hook's bitmap keeps width 639 with a 1920-byte stride, so
// Paint must go by Width(), and the converter must report a conversion before the drawing goes
// back.
TEST_F(VideoTest, HookSeesAnOddWidthPictureAtItsSize) {
  TFakeHost host;
  int width = 0, stride = 0;
  host.hook = [&](THookInfo& info) {
    width = info.Bitmap->Width();
    stride = info.Bitmap->Stride();
    Paint(*info.Bitmap, kRed);
  };
  TInputStream& ist = host.AddInput();
  FramePtr picture = MakePicture(AV_PIX_FMT_YUV420P, 639, 48, [](int, int) { return kGrey; });
  PreProcessPicture(host, ist, *picture);
  EXPECT_EQ(width, 639);
  EXPECT_EQ(stride, 1920);
  EXPECT_TRUE(host.VideoTask().hookConverter.Converted());
  EXPECT_TRUE(Shows(*picture, kRed));
}

// Even rows white, odd rows black: the five-tap filter rebuilds the odd rows
// from their neighbours, (-1 4 2 4 -1) / 8, which gives white everywhere.
TEST_F(VideoTest, DeinterlacingFiltersTheOddRows) {
  TFakeHost host;
  // Trace for an odd row, with white luma W and black B: (-B + 4W + 2B + 4W - B) / 8 = W, since
  // the B terms cancel.
  host.options.deinterlace = true;
  TInputStream& ist = host.AddInput();
  FramePtr picture = MakePicture(AV_PIX_FMT_YUV420P, 64, 48, [](int, int y) {
    return y % 2 ? TBgr{0, 0, 0} : TBgr{255, 255, 255};
  });
  FramePtr decoderRef(ff::av_frame_clone(picture.get()));
  PreProcessPicture(host, ist, *picture);
  EXPECT_TRUE(host.Lines(llError).empty());
  // Only rows 8 to 39 at mid-width column 32 are checked, away from the top and bottom edges.
  for (int y = 8; y < 40; ++y) {
    const uint8_t* row = picture->data[0] + y * picture->linesize[0];
    EXPECT_GT(row[32], 200) << "row " << y;
  }
  // Row 1 of the decoder's reference is still black, so deinterlacing wrote into a copy.
  EXPECT_LT(decoderRef->data[0][decoderRef->linesize[0] + 32], 40);  // left as it was
}

// Row 21 is odd, so a mean above 200 there means the hook runs after deinterlacing.
TEST_F(VideoTest, DeinterlacingThenHookSeesTheFilteredPicture) {
  TFakeHost host;
  host.options.deinterlace = true;
  double meanOddRow = 0;
  host.hook = [&](THookInfo& info) {
    const uint8_t* row = info.Bitmap->ScanLine(21);
    for (int x = 0; x < info.Bitmap->Width(); ++x) meanOddRow += row[3 * x];
    // The hook runs once here, so summing and then dividing by the width gives the mean of the
    // first byte of each pixel.
    meanOddRow /= info.Bitmap->Width();
  };
  TInputStream& ist = host.AddInput();
  FramePtr picture = MakePicture(AV_PIX_FMT_YUV420P, 64, 48, [](int, int y) {
    return y % 2 ? TBgr{0, 0, 0} : TBgr{255, 255, 255};
  });
  PreProcessPicture(host, ist, *picture);
  EXPECT_GT(meanOddRow, 200);
}

}  // namespace
}  // namespace qv::test
