// Timestamps, trimming, limits, key frames of stream copy and the values of
// progress reports.
#include <algorithm>

#include "TranscoderTestSupport.h"

namespace qv::test {
namespace {

TEST_F(TranscoderTest, TimestampJumpInTransportStreamLeavesNoGap) {
  // Two seconds of content; the second one is stamped twelve seconds later.
  TOutputOptions o = Codecs("mpeg4", "aac");
  // Markers 0 to 49 mean all fifty pictures of the two seconds (25 per second) arrive in order.
  // Each gap below 0.05 s, little more than one 0.04 s frame, shows the twelve-second jump was not
  // carried over.
  const TRunResult run = Convert(FixturePath(Fixture::TsTimestampJump), Out("jump.mp4"), &o);
  ASSERT_TRUE(run.finished) << run.error;
  const MediaFacts facts = ExpectMedia(Out("jump.mp4"), {kMov, "mpeg4", 320, 240, "aac", 2.0});
  const StreamFacts* v = facts.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(v, nullptr);
  for (size_t i = 1; i < v->times.size(); ++i)
    EXPECT_LT(v->times[i] - v->times[i - 1], 0.05) << "at picture " << i;
  EXPECT_EQ(v->markers.front(), 0);
  EXPECT_EQ(v->markers.back(), 49);
}

struct TTrimCase {
  const char* name;
  bool seekInput;  // the start time is the input's ("ss" before opening) or the output's
};
void PrintTo(const TTrimCase& c, std::ostream* os) {
  *os << c.name;
}

class TrimTest : public TranscoderTest, public testing::WithParamInterface<TTrimCase> {};

TEST_P(TrimTest, StartsAtTheRequestedPictureAndLastsTheRecordingTime) {
  TInputOptions in;
  // The conditional statement below gives the 5000000 start to either the input or the output
  // options. The recording time is the same in both cases, so both must produce the same result.
  TOutputOptions out = Codecs("mpeg4", "aac");
  (GetParam().seekInput ? in.StartTime : out.StartTime) = 5000000;
  out.RecordingTime = 10000000;
  const std::filesystem::path file = Out(std::string(GetParam().name) + ".mp4");
  auto task = MakeTask(TranscoderFilePath(TranscoderFile::Long), file, &out, &in);
  ASSERT_TRUE(task);
  // Every progress report must give the 10 s recording time as TotalDuration, not the clip's 16 s.
  const TRunResult run = RunTask(*task, 100000);
  ASSERT_TRUE(run.finished) << run.error;
  const MediaFacts facts = ExpectMedia(file, {kMov, "mpeg4", 160, 120, "aac", 10.0});
  const StreamFacts* v = facts.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(v, nullptr);
  // Input picture 125 (5 s at 25 fps, not a key frame) comes first, at time 0.
  EXPECT_EQ(v->markers.front(), 125);
  EXPECT_NEAR(v->firstTime, 0.0, 0.001);
  // 10 s at 25 fps is 250 pictures, so the last one is 125 + 249 = 374.
  EXPECT_EQ(v->markers.back(), 374);
  // The sound starts with the pictures (within one audio frame).
  const StreamFacts* a = facts.First(AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(a, nullptr);
  // 1024 / 44100 s is one 1024-sample AAC frame at 44.1 kHz, about 23 ms.
  EXPECT_NEAR(a->firstTime, 0.0, 1024.0 / 44100);
  for (const TProgressInfo& p : run.progress) EXPECT_EQ(p.TotalDuration, 10000000);
}

INSTANTIATE_TEST_SUITE_P(Transcoder, TrimTest,
                         testing::Values(TTrimCase{"InputStart", true}, TTrimCase{"OutputStart", false}),
                         [](const testing::TestParamInfo<TTrimCase>& param) { return param.param.name; });

// vframes=100 stops the video after 100 pictures, which is 4 s at 25 fps; the audio must end there
// within 0.15 s. A duration of 0 turns off ExpectMedia's own duration checks.
TEST_F(TranscoderTest, VideoFrameLimitEndsTheAudioThereToo) {
  TOutputOptions o = Codecs("mpeg4", "aac", "vframes=100");
  const TRunResult run = Convert(TranscoderFilePath(TranscoderFile::Long), Out("vframes.mp4"), &o);
  ASSERT_TRUE(run.finished) << run.error;
  const MediaFacts facts = ExpectMedia(Out("vframes.mp4"), {kMov, "mpeg4", 160, 120, "aac", 0});
  const StreamFacts* v = facts.First(AVMEDIA_TYPE_VIDEO);
  const StreamFacts* a = facts.First(AVMEDIA_TYPE_AUDIO);
  ASSERT_TRUE(v && a);
  EXPECT_EQ(v->frames, 100);
  EXPECT_NEAR(static_cast<double>(a->samples) / a->sampleRate, 4.0, 0.15);
}

struct TKeyFrameCase {
  const char* name;
  int copyInitialNonKeyframes;
  bool firstPacketKey;
};
void PrintTo(const TKeyFrameCase& c, std::ostream* os) {
  *os << c.name;
}

class CopyKeyFrameTest : public TranscoderTest, public testing::WithParamInterface<TKeyFrameCase> {};

TEST_P(CopyKeyFrameTest, LeadingNonKeyFramesAreDroppedUnlessAskedFor) {
  // From 0.2 s on, the next key frame is at 0.48 s (one in twelve pictures).
  TOutputOptions o =
      Codecs("copy", "", "an=1\ncopyinkf=" + std::to_string(GetParam().copyInitialNonKeyframes));
  // A start of 0.2 s is picture 5. By default pictures 5 to 11 are dropped and the copy begins at
  // key picture 12, leaving 400 - 12 = 388 of the clip's 400 packets; copyinkf=1 keeps them,
  // leaving 400 - 5 = 395.
  o.StartTime = 200000;
  const std::filesystem::path file = Out(std::string(GetParam().name) + ".mp4");
  const TRunResult run = Convert(TranscoderFilePath(TranscoderFile::Long), file, &o);
  ASSERT_TRUE(run.finished) << run.error;
  const MediaFacts facts = DecodeMediaFully(file);
  const StreamFacts* v = facts.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->firstPacketKey, GetParam().firstPacketKey);
  EXPECT_EQ(v->packets, GetParam().firstPacketKey ? 400 - 12 : 400 - 5);
  // Decode errors and the first marker are checked only when the stream starts on a key frame;
  // non-key packets at the start may not decode without the frames they refer to.
  if (GetParam().firstPacketKey) {
    EXPECT_EQ(v->decodeErrors, 0) << v->firstError;
    EXPECT_EQ(v->markers.front(), 12);
  }
}

INSTANTIATE_TEST_SUITE_P(Transcoder, CopyKeyFrameTest,
                         testing::Values(TKeyFrameCase{"FromKeyFrame", 0, true},
                                         TKeyFrameCase{"WithLeadingFrames", 1, false}),
                         [](const testing::TestParamInfo<TKeyFrameCase>& param) { return param.param.name; });

TEST_F(TranscoderTest, ProgressOfVideoOutputStartsWithItsFirstPicture) {
  TOutputOptions o = Codecs("mpeg4", "aac");
  auto task = MakeTask(FixturePath(Fixture::MovMpeg4Pcm), Out("progress.mp4"), &o);
  ASSERT_TRUE(task);
  const TRunResult run = RunTask(*task, 0);
  ASSERT_TRUE(run.finished) << run.error;
  ASSERT_GE(run.progress.size(), 2u);
  for (size_t i = 0; i < run.progress.size(); ++i) {
    const TProgressInfo& p = run.progress[i];
    EXPECT_GE(p.FrameNumber, 1) << "report " << i;
    EXPECT_GE(p.FramesPerSecond, 0);
    // Every report names input 0 except the last one, which alone has InputIndex -1.
    EXPECT_EQ(p.InputIndex, i + 1 == run.progress.size() ? -1 : 0);
    EXPECT_NEAR(p.TotalDuration, 3000000, 50000);  // the container's duration
    if (i) {
      EXPECT_GE(p.OutputTime, run.progress[i - 1].OutputTime);
    }
  }
  const TProgressInfo& last = run.progress.back();
  // 75 pictures is 3 s at 25 fps. The last report's OutputSize equals the finished file's size, so
  // that report comes after the file is complete.
  EXPECT_EQ(last.FrameNumber, 75);
  EXPECT_NEAR(last.OutputTime / 1e6, 3.0, 0.05);
  EXPECT_EQ(last.OutputSize, static_cast<int64_t>(std::filesystem::file_size(Out("progress.mp4"))));
  EXPECT_GT(last.BitRate, 0);
}

// With no pictures in the output, FrameNumber, FramesPerSecond and Quality are -1 in every report,
// and exactly one report (the last) has InputIndex -1.
TEST_F(TranscoderTest, ProgressOfAudioOnlyOutputHasNoPictureValues) {
  auto task = MakeTask(FixturePath(Fixture::WavAudio), Out("progress.mp3"));
  ASSERT_TRUE(task);
  const TRunResult run = RunTask(*task, 0);
  ASSERT_TRUE(run.finished) << run.error;
  ASSERT_GE(run.progress.size(), 2u);
  for (const TProgressInfo& p : run.progress) {
    EXPECT_EQ(p.FrameNumber, -1);
    EXPECT_EQ(p.FramesPerSecond, -1);
    EXPECT_EQ(p.Quality, -1.0f);
  }
  EXPECT_EQ(run.progress.back().InputIndex, -1);
  EXPECT_EQ(std::count_if(run.progress.begin(), run.progress.end(),
                          [](const TProgressInfo& p) { return p.InputIndex == -1; }),
            1);
}

}  // namespace
}  // namespace qv::test
