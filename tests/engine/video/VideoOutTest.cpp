// The output side of the video path against a host that records what would
// be encoded: frame-rate synchronisation, the frame limit, cropping and
// scaling with and without a filter graph, and changes of the input size.
#include "VideoTestSupport.h"
#include "engine/runtime/FFmpegException.h"

namespace qv::test {
namespace {

constexpr AVRational k25Fps{1, 25};
// 40000 µs is 1 s / 25; slot n is fed at pts n * 40000, e.g. slot 4 at 160000.
constexpr int64_t kSlot = 40000;  // µs per frame at 25 fps

// Feeds marked pictures (marker = position in `slots`) at the given frame
// slots of 25 fps.
void Feed(TFakeHost& host, TVideoOut& out, const std::vector<int>& slots, int width = 64, int height = 48) {
  // at() throws if no input was added. Each marker is the index into slots, not the slot itself,
  // so the encoded markers show which pictures were kept or repeated.
  TInputStream& ist = *host.inputs.at(0);
  for (size_t i = 0; i < slots.size(); ++i) {
    FramePtr picture = MarkedPicture(AV_PIX_FMT_YUV420P, width, height, static_cast<int>(i));
    ist.pts = slots[i] * kSlot;
    out.Process(ist, *picture);
  }
}

// Markers in encoding order.
std::vector<int> EncodedMarkers(const TFakeHost& host) {
  std::vector<int> markers;
  for (const TEncoded& e : host.encoded) markers.push_back(PictureMarker(*e.picture));
  return markers;
}

struct TSyncCase {
  const char* name;
  int vsync;
  const char* muxer;
  std::vector<int> slots;
  // Counted in the 1/25 time base, so one unit per slot.
  std::vector<int64_t> pts;  // what reaches the encoder
  std::vector<int> markers;  // which picture each encoded frame shows
  int dropped, duplicated;
  const char* line;  // logged at verbosity 3 ("" for none)
};

void PrintTo(const TSyncCase& c, std::ostream* os) {
  *os << c.name;
}

class SyncTest : public VideoTest, public testing::WithParamInterface<TSyncCase> {};

// Verbosity 3 lets the dup and drop lines through. The notice flag must be set exactly when
// anything was dropped or duplicated, and frameNumber must equal the number of encoded frames.
TEST_P(SyncTest, DropsAndDuplicatesAgainstTheEncoderClock) {
  const TSyncCase& c = GetParam();
  TFakeHost host;
  host.options.videoSyncMethod = c.vsync;
  host.options.verbose = 3;
  host.AddInput();
  TOutputStream& ost = host.AddOutput(64, 48, AV_PIX_FMT_YUV420P, k25Fps, c.muxer);
  TVideoOut out(host, ost);
  out.Prepare(*host.inputs[0]);
  Feed(host, out, c.slots);
  EXPECT_EQ(host.EncodedPts(), c.pts);
  EXPECT_EQ(EncodedMarkers(host), c.markers);
  EXPECT_EQ(host.counters.framesDropped, c.dropped);
  EXPECT_EQ(host.counters.framesDuplicated, c.duplicated);
  EXPECT_EQ(host.counters.dupDropNotice, c.dropped + c.duplicated > 0);
  EXPECT_EQ(ost.frameNumber, static_cast<int64_t>(c.pts.size()));
  const std::vector<std::string> lines = host.Lines(llVerbose);
  if (*c.line)
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
  else
    EXPECT_TRUE(lines.empty());
}

// Vsync1DropsAPictureTooEarly traced: pictures 0 and 1 take pts 0 and 1. Picture 2, from slot 1,
// lags the next pts 2 by one and is kept. Picture 3, from slot 1, lags pts 3 by two and is
// dropped. Picture 4, from slot 2, lags by one and gets pts 3. In
// Vsync1FirstPictureLateIsRepeated, picture 0 at slot 2 fills pts 0 to 2, because the encoder
// clock starts at 0. The auto method fills gaps for mp4 but keeps them for matroska.
INSTANTIATE_TEST_SUITE_P(
    Methods, SyncTest,
    testing::Values(
        // A skipped slot of a constant-rate output shows the previous picture.
        TSyncCase{"Vsync1FillsASkippedSlot",
                  1,
                  "mp4",
                  {0, 1, 2, 4, 5},
                  {0, 1, 2, 3, 4, 5},
                  {0, 1, 2, 2, 3, 4},
                  0,
                  1,
                  "*** 1 dup!"},
        TSyncCase{"Vsync1FillsTwoSlots", 1, "mp4", {0, 3}, {0, 1, 2, 3}, {0, 0, 0, 1}, 0, 2, "*** 2 dup!"},
        TSyncCase{"Vsync1FirstPictureLateIsRepeated",
                  1,
                  "mp4",
                  {2, 3},
                  {0, 1, 2, 3},
                  {0, 0, 0, 1},
                  0,
                  2,
                  "*** 2 dup!"},
        TSyncCase{"Vsync1DropsAPictureTooEarly",
                  1,
                  "mp4",
                  {0, 1, 1, 1, 2},
                  {0, 1, 2, 3},
                  {0, 1, 2, 4},
                  1,
                  0,
                  "*** drop!"},
        TSyncCase{
            "Vsync2JumpsOverAGap", 2, "mp4", {0, 1, 2, 5, 6}, {0, 1, 2, 5, 6}, {0, 1, 2, 3, 4}, 0, 0, ""},
        TSyncCase{"Vsync2DropsALatePicture", 2, "mp4", {0, 1, 1, 2}, {0, 1, 2}, {0, 1, 3}, 1, 0, "*** drop!"},
        TSyncCase{"Vsync0KeepsTheInputTimes", 0, "mp4", {0, 2, 3, 7}, {0, 2, 3, 7}, {0, 1, 2, 3}, 0, 0, ""},
        TSyncCase{
            "AutoOnAFixedRateMuxer", -1, "mp4", {0, 1, 3}, {0, 1, 2, 3}, {0, 1, 1, 2}, 0, 1, "*** 1 dup!"},
        TSyncCase{"AutoOnAVariableRateMuxer", -1, "matroska", {0, 1, 3}, {0, 1, 3}, {0, 1, 2}, 0, 0, ""}),
    [](const testing::TestParamInfo<TSyncCase>& p) { return p.param.name; });

// Picture 1 at slot 2 costs one duplication, and picture 3, lagging by two, one drop. The counters
// still move, but at verbosity 2 no line is logged.
TEST_F(VideoTest, DupAndDropLinesOnlyAboveVerbosityTwo) {
  TFakeHost host;
  host.options.videoSyncMethod = 1;
  host.options.verbose = 2;
  host.AddInput();
  TOutputStream& ost = host.AddOutput(64, 48, AV_PIX_FMT_YUV420P, k25Fps);
  TVideoOut out(host, ost);
  out.Prepare(*host.inputs[0]);
  Feed(host, out, {0, 2, 2, 2});
  EXPECT_EQ(host.counters.framesDuplicated, 1);
  EXPECT_EQ(host.counters.framesDropped, 1);
  EXPECT_TRUE(host.Lines(llVerbose).empty());
}

struct TLimitCase {
  const char* name;
  int vframes;
  std::vector<int> slots;
  std::vector<int64_t> pts;
};

void PrintTo(const TLimitCase& c, std::ostream* os) {
  *os << c.name;
}

class FrameLimitTest : public VideoTest, public testing::WithParamInterface<TLimitCase> {};

// Vsync 1 puts duplication in play; only the encoded pts are checked.
TEST_P(FrameLimitTest, NeverWritesPastVframes) {
  const TLimitCase& c = GetParam();
  TFakeHost host;
  host.options.videoSyncMethod = 1;
  host.options.maxVideoFrames = c.vframes;
  host.AddInput();
  TOutputStream& ost = host.AddOutput(64, 48, AV_PIX_FMT_YUV420P, k25Fps);
  TVideoOut out(host, ost);
  out.Prepare(*host.inputs[0]);
  Feed(host, out, c.slots);
  EXPECT_EQ(host.EncodedPts(), c.pts);
}

// In the first case, picture 0 at slot 2 would fill pts 0 to 2, yet only pts 0 is written. In the
// last case, the jump from slot 0 to slot 5 would fill pts 1 to 4, but output stops at three
// frames.
INSTANTIATE_TEST_SUITE_P(Limits, FrameLimitTest,
                         testing::Values(TLimitCase{"OneFrameThoughDuplicationAsksForThree", 1, {2, 3}, {0}},
                                         TLimitCase{"OneFrameOfMany", 1, {0, 1, 2, 3}, {0}},
                                         TLimitCase{"LimitInsideAFilledHole", 3, {0, 5, 6}, {0, 1, 2}}),
                         [](const testing::TestParamInfo<TLimitCase>& p) { return p.param.name; });

// A 320x240 picture: red left band (32), blue right band (32), green bottom
// band (24), a yellow block in the bottom-right corner of what the bands
// leave, grey elsewhere.
TBgr Banded(int x, int y, int width, int height, int bottom) {
  const int left = 32 * width / 320, right = 32 * width / 320;
  if (x < left) return {40, 40, 220};
  if (x >= width - right) return {220, 40, 40};
  if (y >= height - bottom) return {40, 220, 40};
  if (x >= width - right - 32 * width / 320 && y >= height - bottom - 32 * height / 240)
    return {20, 220, 220};
  return {128, 128, 128};
}

// Cropping 320x240 gives 256x216, and scaling that to 160x120 turns the 32x32 block into 20 by
// about 18 pixels. The 8x8 sample at (148, 108) therefore lies inside it, while the 3-pixel edge
// strips must be grey.
void ExpectBandsGone(const AVFrame& picture) {
  ASSERT_EQ(picture.width, 160);
  ASSERT_EQ(picture.height, 120);
  const auto leftEdge = MeanBgr(picture, 0, 10, 3, 60);
  const auto rightEdge = MeanBgr(picture, 157, 10, 3, 60);
  const auto bottomEdge = MeanBgr(picture, 10, 117, 100, 3);
  for (const auto& edge : {leftEdge, rightEdge, bottomEdge})
    for (double v : edge) EXPECT_NEAR(v, 128, 16);
  // The corner block of the cropped picture lands in the output's corner.
  const auto corner = MeanBgr(picture, 148, 108, 8, 8);
  EXPECT_NEAR(corner[0], 20, 24);
  EXPECT_NEAR(corner[1], 220, 24);
  EXPECT_NEAR(corner[2], 220, 24);
}

// The parameter picks a pass-through filter graph or the plain scaler; both must crop and scale
// alike.
class CropScaleTest : public VideoTest, public testing::WithParamInterface<bool> {
 protected:
  // An output stream of 160x120 cropping left/right 32 and bottom 24 from
  // 320x240 input; with a filter graph when `graph`.
  TOutputStream& Setup(TFakeHost& host, bool graph) {
    // Vsync 2 keeps the input times, so no slot is filled by duplication.
    host.options.videoSyncMethod = 2;
    host.options.cropLeft = host.options.cropRight = 32;
    host.options.cropBottom = 24;
    if (graph) host.options.videoFilters = "null";
    host.AddInput();
    return host.AddOutput(160, 120, AV_PIX_FMT_YUV420P, k25Fps);
  }
};

TEST_P(CropScaleTest, CutsTheBandsThenScalesWhatIsLeft) {
  TFakeHost host;
  TOutputStream& ost = Setup(host, GetParam());
  TVideoOut out(host, ost);
  out.Prepare(*host.inputs[0]);
  FramePtr picture =
      MakePicture(AV_PIX_FMT_YUV420P, 320, 240, [](int x, int y) { return Banded(x, y, 320, 240, 24); });
  host.inputs[0]->pts = 0;
  out.Process(*host.inputs[0], *picture);
  // Flush hands over anything still held before the count is checked.
  out.Flush();
  ASSERT_EQ(host.encoded.size(), 1u);
  ExpectBandsGone(*host.encoded[0].picture);
}

TEST_P(CropScaleTest, SizeChangeRescalesWithProportionalBands) {
  TFakeHost host;
  TOutputStream& ost = Setup(host, GetParam());
  TVideoOut out(host, ost);
  out.Prepare(*host.inputs[0]);
  int slot = 0;
  // The bottom band scales as 24 * h / 240, e.g. 48 at 480 high, so the crop must be rescaled to
  // each new size for the bands to vanish.
  for (auto [w, h] : {std::pair{320, 240}, std::pair{640, 480}, std::pair{640, 480}, std::pair{480, 360}}) {
    FramePtr picture =
        MakePicture(AV_PIX_FMT_YUV420P, w, h, [&](int x, int y) { return Banded(x, y, w, h, 24 * h / 240); });
    host.inputs[0]->pts = slot++ * kSlot;
    out.Process(*host.inputs[0], *picture);
  }
  out.Flush();
  ASSERT_EQ(host.encoded.size(), 4u);
  for (size_t i = 0; i < host.encoded.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectBandsGone(*host.encoded[i].picture);
  }
  // Only real changes are logged: the first size and the repeated 640x480 log nothing.
  EXPECT_EQ(host.Lines(llQuiet),
            (std::vector<std::string>{"Input Stream #0.0 frame size changed to 640x480, yuv420p",
                                      "Input Stream #0.0 frame size changed to 480x360, yuv420p"}));
}

INSTANTIATE_TEST_SUITE_P(GraphOrScaler, CropScaleTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) {
                           return p.param ? "FilterGraph" : "Scaler";
                         });

// Without crop, scale or filters the output cannot follow a size change: the change is logged,
// Process throws FFmpegException, and only the first picture was encoded.
TEST_F(VideoTest, StreamThatDoesNotScaleCannotFollowASizeChange) {
  TFakeHost host;
  host.AddInput();
  TOutputStream& ost = host.AddOutput(64, 48, AV_PIX_FMT_YUV420P, k25Fps);
  TVideoOut out(host, ost);
  out.Prepare(*host.inputs[0]);
  Feed(host, out, {0});
  FramePtr bigger = MarkedPicture(AV_PIX_FMT_YUV420P, 128, 96, 1);
  host.inputs[0]->pts = kSlot;
  EXPECT_THROW(out.Process(*host.inputs[0], *bigger), FFmpegException);
  EXPECT_TRUE(host.Logged("frame size changed to 128x96"));
  EXPECT_EQ(host.encoded.size(), 1u);
}

// A 40-row top crop of a 32-row picture is logged as an error and the picture is skipped; once
// exitOnError is set, the same case throws instead.
TEST_F(VideoTest, BandsLargerThanThePictureAreACropError) {
  TFakeHost host;
  host.options.cropTop = 40;
  host.AddInput();
  TOutputStream& ost = host.AddOutput(64, 8, AV_PIX_FMT_YUV420P, k25Fps);
  TVideoOut out(host, ost);
  out.Prepare(*host.inputs[0]);
  Feed(host, out, {0}, 64, 32);
  EXPECT_TRUE(host.encoded.empty());
  EXPECT_EQ(host.Lines(llError), std::vector<std::string>{"error cropping picture"});
  host.options.exitOnError = true;
  EXPECT_THROW(Feed(host, out, {1}, 64, 32), FFmpegException);
}

TEST_F(VideoTest, FilterGraphTakesTheUsersTextAndItsOutputSize) {
  TFakeHost host;
  host.options.videoSyncMethod = 2;
  host.options.videoFilters = "pad=w=200:h=150:x=20:y=15:color=black";
  host.AddInput();
  TOutputStream& ost = host.AddOutput(160, 120, AV_PIX_FMT_YUV420P, k25Fps);
  // The decoder's size is known before the first picture.
  host.inputs[0]->decoder.reset(ff::avcodec_alloc_context3(nullptr));
  host.inputs[0]->decoder->width = 320;
  host.inputs[0]->decoder->height = 240;
  host.inputs[0]->decoder->pix_fmt = AV_PIX_FMT_YUV420P;
  TVideoOut out(host, ost);
  out.Prepare(*host.inputs[0]);
  // Prepare has already set the encoder to the graph's 200x150 output, overriding the 160x120 the
  // output stream was made with.
  EXPECT_EQ(ost.encoder->width, 200);
  EXPECT_EQ(ost.encoder->height, 150);
  FramePtr picture = MakePicture(AV_PIX_FMT_YUV420P, 320, 240, [](int, int) { return TBgr{200, 200, 200}; });
  host.inputs[0]->pts = 0;
  out.Process(*host.inputs[0], *picture);
  ASSERT_EQ(host.encoded.size(), 1u);
  const AVFrame& frame = *host.encoded[0].picture;
  EXPECT_EQ(frame.width, 200);
  EXPECT_EQ(frame.format, AV_PIX_FMT_YUV420P);
  // The pad covers x < 20 and y < 15, which holds the sample at (2, 2); (60, 60) lies within the
  // picture.
  EXPECT_LT(MeanBgr(frame, 2, 2, 10, 10)[0], 20);     // padding
  EXPECT_GT(MeanBgr(frame, 60, 60, 20, 20)[0], 180);  // the picture
}

TEST_F(VideoTest, FilterGraphTimesDriveTheSync) {
  TFakeHost host;
  host.options.videoSyncMethod = 2;
  // 0.08 s is two 40 ms slots, so under vsync 2 slots 0, 1, 2 and 4 reach the encoder as 2, 3, 4
  // and 6, with nothing added for the gap.
  host.options.videoFilters = "setpts=PTS+0.08/TB";  // two frames later
  host.AddInput();
  TOutputStream& ost = host.AddOutput(64, 48, AV_PIX_FMT_YUV420P, k25Fps);
  TVideoOut out(host, ost);
  out.Prepare(*host.inputs[0]);
  Feed(host, out, {0, 1, 2, 4});
  EXPECT_EQ(host.EncodedPts(), (std::vector<int64_t>{2, 3, 4, 6}));
  EXPECT_EQ(EncodedMarkers(host), (std::vector<int>{0, 1, 2, 3}));
}

// reverse gives nothing until the end. Flush drains it with the markers reversed, while the pts
// still run 0, 1, 2.
TEST_F(VideoTest, FlushTakesWhatTheGraphStillHolds) {
  TFakeHost host;
  host.options.videoSyncMethod = 2;
  host.options.videoFilters = "reverse";  // gives nothing before the end
  host.AddInput();
  TOutputStream& ost = host.AddOutput(64, 48, AV_PIX_FMT_YUV420P, k25Fps);
  TVideoOut out(host, ost);
  out.Prepare(*host.inputs[0]);
  Feed(host, out, {0, 1, 2});
  EXPECT_TRUE(host.encoded.empty());
  out.Flush();
  EXPECT_EQ(EncodedMarkers(host), (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(host.EncodedPts(), (std::vector<int64_t>{0, 1, 2}));
}

TEST_F(VideoTest, FiltersThatDoNotOpenNameTheReason) {
  // Each text must make Prepare throw an FFmpegException whose text starts with the fixed prefix.
  // The decoder's size is set beforehand so that Prepare has what it needs to open the graph.
  for (const char* text : {"nosuchfilter", "scale=w=abc", "split"}) {
    SCOPED_TRACE(text);
    TFakeHost host;
    host.options.videoFilters = text;
    host.AddInput();
    TOutputStream& ost = host.AddOutput(64, 48, AV_PIX_FMT_YUV420P, k25Fps);
    host.inputs[0]->decoder.reset(ff::avcodec_alloc_context3(nullptr));
    host.inputs[0]->decoder->width = 64;
    host.inputs[0]->decoder->height = 48;
    host.inputs[0]->decoder->pix_fmt = AV_PIX_FMT_YUV420P;
    TVideoOut out(host, ost);
    try {
      out.Prepare(*host.inputs[0]);
      ADD_FAILURE() << "no error";
    } catch (const FFmpegException& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with("Error opening filters: ")) << e.what();
    }
  }
}

}  // namespace
}  // namespace qv::test
