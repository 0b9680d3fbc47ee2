// Whole conversions through a task: the drawing hook's pictures in the
// output, the frame limit, a mid-stream size change, filters, deinterlacing
// and preview bitmaps.
#include "VideoTestSupport.h"
#include "engine/transcode/FFmpeg.h"

namespace qv::test {
namespace {

// A pattern of four colour blocks the hook paints at (96, 96), 128x64.
constexpr int kPatternX = 96, kPatternY = 96;
// Block b sits at column b % 2 and row b / 2 of a 2x2 grid of 64x32 blocks. PaintPattern picks it
// as (y / 32) * 2 + x / 64, e.g. pattern pixel (70, 40) falls in block 3.
constexpr TBgr kPattern[4] = {{40, 40, 220}, {40, 220, 40}, {220, 40, 40}, {30, 220, 230}};

// Writes columns 96 to 223 and rows 96 to 159, so the bitmap must be at least 224x160.
void PaintPattern(TFrameBitmap& bitmap) {
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      const TBgr& c = kPattern[(y / 32) * 2 + x / 64];
      std::memcpy(bitmap.ScanLine(kPatternY + y) + 3 * (kPatternX + x), c.data(), 3);
    }
}

// Whether a decoded picture shows the pattern, each block within the codec's
// error (the middle of each block, away from its edges).
bool ShowsPattern(const AVFrame& bgr) {
  // Samples a 40x16 window, inset 12 and 8 pixels into each 64x32 block, and allows 12 per channel
  // for codec error.
  for (int b = 0; b < 4; ++b) {
    const auto mean = MeanBgr(bgr, kPatternX + (b % 2) * 64 + 12, kPatternY + (b / 2) * 32 + 8, 40, 16);
    for (int k = 0; k < 3; ++k)
      if (std::abs(mean[k] - kPattern[b][k]) > 12) return false;
  }
  return true;
}

class VideoConversionTest : public VideoTest {
 protected:
  // A task converting `input` into MPEG-4 in MP4 at good quality.
  std::unique_ptr<TFFmpeg> Task(Fixture input, const std::string& output, TOutputOptions options = {}) {
    // ExtOptions falls back to qscale=2 only when it is empty, so a test that sets its own options
    // must repeat qscale=2 to keep that quality.
    options.VideoCodec = options.VideoCodec.empty() ? "mpeg4" : options.VideoCodec;
    options.DisableAudio = true;
    if (options.ExtOptions.empty()) options.ExtOptions = "qscale=2";
    auto task = std::make_unique<TFFmpeg>();
    // On failure the reason is reported and nullptr is returned; every caller asserts on the
    // result before using it.
    if (!task->OpenInputFile(FixturePath(input).string(), nullptr)) {
      ADD_FAILURE() << task->LastErrorMessage();
      return nullptr;
    }
    if (!task->AddOutputFile(Out(output).string(), &options)) {
      ADD_FAILURE() << task->LastErrorMessage();
      return nullptr;
    }
    return task;
  }
  // Runs the task; its error text, empty when it finished.
  std::string Run(TFFmpeg& task) {
    std::string error;
    // Maps the end state to text: a failure without a message becomes "failed", an end that is
    // neither a failure nor a finish becomes "not finished", and a finished run leaves the text
    // empty.
    task.OnTerminate = [&](TCustomFFmpeg& t) {
      if (t.Failed())
        error = t.ErrorMessage().empty() ? "failed" : t.ErrorMessage();
      else if (!t.Finished())
        error = "not finished";
    };
    task.Run();
    return error;
  }
};

// The hook counts frames from 1 while the output is indexed from 0. Frames 1 to 10 are therefore
// pictures 0 to 9, the only ones showing the pattern, and all 75 pictures still come out in order.
TEST_F(VideoConversionTest, HookStoppedOnFrame10KeepsFrames1To10AsDrawn) {
  TOutputOptions options;
  options.CustomHook = true;
  auto task = Task(Fixture::VideoOnly, "stop10.mp4", options);
  ASSERT_TRUE(task);
  std::vector<int> calls;
  task->OnCustomHook = [&](THookInfo& info) {
    calls.push_back(info.FrameNumber);
    PaintPattern(*info.Bitmap);
    if (info.FrameNumber == 10) info.StopHook = true;
  };
  ASSERT_EQ(Run(*task), "");
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  int pictures = 0;
  ForEachPicture(Out("stop10.mp4"), [&](const AVFrame& bgr, int index) {
    ++pictures;
    EXPECT_EQ(PictureMarker(bgr), index);
    EXPECT_EQ(ShowsPattern(bgr), index < 10) << "picture " << index;
  });
  EXPECT_EQ(pictures, 75);
}

TEST_F(VideoConversionTest, HookThatRaisesLeavesThatFrameAndIsCalledForTheNext) {
  TOutputOptions options;
  options.CustomHook = true;
  auto task = Task(Fixture::VideoOnly, "raise.mp4", options);
  ASSERT_TRUE(task);
  int calls = 0;
  task->OnCustomHook = [&](THookInfo& info) {
    ++calls;
    PaintPattern(*info.Bitmap);
    // Frame 5 is painted but throws, so picture index 4 alone lacks the pattern; 75 calls in all
    // show the hook was not stopped.
    if (info.FrameNumber == 5) throw std::runtime_error("out of paint");
  };
  ASSERT_EQ(Run(*task), "");
  EXPECT_EQ(calls, 75);
  EXPECT_EQ(Logged("Error occurs OnCustomHook: out of paint").size(), 1u);
  ForEachPicture(Out("raise.mp4"), [&](const AVFrame& bgr, int index) {
    EXPECT_EQ(ShowsPattern(bgr), index != 4) << "picture " << index;
  });
}

TEST_F(VideoConversionTest, OddWidthPictureKeepsTheDrawnPattern) {
  TOutputOptions options;
  options.CustomHook = true;
  // The hook sees the 639-pixel input width, so it draws before the scale to 640.
  options.FrameSize = "640x480";
  auto task = Task(Fixture::OddWidth, "odd.mp4", options);
  ASSERT_TRUE(task);
  int width = 0;
  task->OnCustomHook = [&](THookInfo& info) {
    width = info.Bitmap->Width();
    PaintPattern(*info.Bitmap);
  };
  ASSERT_EQ(Run(*task), "");
  EXPECT_EQ(width, 639);
  int pictures = 0;
  ForEachPicture(Out("odd.mp4"), [&](const AVFrame& bgr, int) {
    // 639 -> 640 moves the pattern by less than a pixel.
    EXPECT_TRUE(ShowsPattern(bgr));
    ++pictures;
  });
  EXPECT_GT(pictures, 0);
}

// The test plug-in adds 20 to every luma byte. Done on the decoder's own
// pictures, the additions would pile up through the predicted frames.
TEST_F(VideoConversionTest, HookPluginsDrawOnACopyOfEachPicture) {
  auto task = Task(Fixture::VideoOnly, "plugin.mp4");
  ASSERT_TRUE(task);
  // The option text is the plug-in path and its argument, separated by a space.
  task->SetOption("vhook", std::string(QV_TEST_HOOK) + " 20");
  ASSERT_EQ(Run(*task), "");
  int pictures = 0;
  ForEachPicture(Out("plugin.mp4"), [&](const AVFrame& bgr, int index) {
    ++pictures;
    EXPECT_EQ(PictureMarker(bgr), index);
    // The marker's last block is black (luma 16): now luma 36.
    const auto block = MeanBgr(bgr, bgr.width * 15 / 16 + 4, 4, bgr.width / 16 - 8, bgr.height / 8 - 8);
    // Luma 36 in the limited range maps to (36 - 16) * 255 / 219 ≈ 23.3 on the full scale;
    // additions carried over from picture to picture would give far more.
    EXPECT_NEAR(block[0], 23.3, 6) << "picture " << index;
  });
  EXPECT_EQ(pictures, 75);
}

TEST_F(VideoConversionTest, VframesOneWritesOneFrame) {
  TOutputOptions options;
  // These options replace the qscale=2 default; vframes=1 must cap the output at exactly one
  // frame.
  options.ExtOptions = "vframes=1\nvsync=1";
  auto task = Task(Fixture::VideoOnly, "one.mp4", options);
  ASSERT_TRUE(task);
  ASSERT_EQ(Run(*task), "");
  const MediaFacts facts = DecodeMediaFully(Out("one.mp4"));
  ASSERT_NE(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
  EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO)->frames, 1);
}

// The fixture changes to 352x288 mid-stream. The change must be logged once, and all 75 pictures
// must still come out at 320x240, in marker order and without decode errors.
TEST_F(VideoConversionTest, SizeChangeInMidStreamIsRescaledWithItsBands) {
  TOutputOptions options;
  options.CropBottom = 24;
  options.FrameSize = "320x240";
  auto task = Task(Fixture::SizeChange, "resized.mp4", options);
  ASSERT_TRUE(task);
  ASSERT_EQ(Run(*task), "");
  EXPECT_EQ(Logged("Input Stream #0.0 frame size changed to 352x288, yuv420p").size(), 1u);
  const MediaFacts facts = DecodeMediaFully(Out("resized.mp4"));
  const StreamFacts* video = facts.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->decodeErrors, 0);
  ASSERT_EQ(video->markers.size(), 75u);
  for (size_t i = 0; i < video->markers.size(); ++i) {
    EXPECT_EQ(video->sizes[i], (std::pair{320, 240}));
    EXPECT_EQ(video->markers[i], static_cast<int>(i));
  }
}

// Cropping 32 from each side, scaling to 128x120 and padding to 160 wide at x = 16 leaves columns
// 0 to 15 black; the sampled 12-column strip lies inside them.
TEST_F(VideoConversionTest, FiltersCropScaleAndPad) {
  TOutputOptions options;
  options.CropLeft = 32;
  options.CropRight = 32;
  options.FrameSize = "128x120";
  options.VideoFilters = "pad=w=160:h=120:x=16:y=0:color=black";
  auto task = Task(Fixture::VideoOnly, "padded.mp4", options);
  ASSERT_TRUE(task);
  ASSERT_EQ(Run(*task), "");
  int pictures = 0;
  ForEachPicture(Out("padded.mp4"), [&](const AVFrame& bgr, int) {
    ++pictures;
    ASSERT_EQ(bgr.width, 160);
    ASSERT_EQ(bgr.height, 120);
    for (double v : MeanBgr(bgr, 0, 20, 12, 80)) EXPECT_LT(v, 24);  // the pad
  });
  EXPECT_EQ(pictures, 75);
}

// A graph that cannot open makes the task fail, and Run returns that message through OnTerminate.
TEST_F(VideoConversionTest, FiltersThatDoNotOpenFailTheRun) {
  TOutputOptions options;
  options.VideoFilters = "nosuchfilter=1";
  auto task = Task(Fixture::VideoOnly, "nofilter.mp4", options);
  ASSERT_TRUE(task);
  const std::string error = Run(*task);
  EXPECT_TRUE(error.starts_with("Error opening filters: ")) << error;
}

TEST_F(VideoConversionTest, DeinterlacedConversionKeepsEveryPicture) {
  TOutputOptions options;
  // qscale=2 is repeated because any ExtOptions replaces the default.
  options.ExtOptions = "qscale=2\ndeinterlace=1";
  auto task = Task(Fixture::VideoOnly, "deint.mp4", options);
  ASSERT_TRUE(task);
  ASSERT_EQ(Run(*task), "");
  EXPECT_TRUE(Logged("Deinterlacing failed.").empty());
  const MediaFacts facts = DecodeMediaFully(Out("deint.mp4"));
  ASSERT_NE(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
  const std::vector<int>& markers = facts.First(AVMEDIA_TYPE_VIDEO)->markers;
  ASSERT_EQ(markers.size(), 75u);
  for (size_t i = 0; i < markers.size(); ++i) EXPECT_EQ(markers[i], static_cast<int>(i));
}

// Bitmaps must come at the 160x120 output size. Frame numbers only need to rise, since previews
// are throttled and may skip frames.
TEST_F(VideoConversionTest, PreviewBitmapsComeAtTheOutputSize) {
  TOutputOptions options;
  options.FrameSize = "160x120";
  auto task = Task(Fixture::VideoOnly, "preview.mp4", options);
  ASSERT_TRUE(task);
  task->SetPreviewFlags(kPreviewBitmaps | kPreviewWindow);
  std::vector<std::pair<int, int64_t>> seen;
  task->OnPreviewBitmap = [&](const TPreviewInfo& info) {
    EXPECT_EQ(info.Bitmap->Width(), 160);
    EXPECT_EQ(info.Bitmap->Height(), 120);
    seen.emplace_back(info.FrameNumber, info.PTS);
  };
  ASSERT_EQ(Run(*task), "");
  ASSERT_FALSE(seen.empty());
  // The first preview is frame 1 at pts 0.
  EXPECT_EQ(seen[0], (std::pair{1, int64_t{0}}));
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].first, seen[i - 1].first);
}

}  // namespace
}  // namespace qv::test
