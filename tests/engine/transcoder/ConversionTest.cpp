// Whole conversions: each output is probed and decoded completely.
#include "TranscoderTestSupport.h"

namespace qv::test {
namespace {

// One parameterised conversion. The name is the test suffix and also what PrintTo shows.
struct TConversionCase {
  const char* name;
  Fixture input;
  const char* output;  // file name in the test's folder
  TOutputOptions options;
  TExpected expected;
};

// Without this overload, gtest would print the case as raw bytes in failure messages.
void PrintTo(const TConversionCase& c, std::ostream* os) {
  *os << c.name;
}

// Empty strings leave the codec or frame size to the transcoder's choice. ext carries extra
// options as text, such as a bitstream filter.
TOutputOptions Options(std::string video, std::string audio, std::string size = "", std::string ext = "") {
  TOutputOptions o;
  o.VideoCodec = std::move(video);
  o.AudioCodec = std::move(audio);
  o.FrameSize = std::move(size);
  o.ExtOptions = std::move(ext);
  return o;
}

class ConversionTest : public TranscoderTest, public testing::WithParamInterface<TConversionCase> {};

TEST_P(ConversionTest, ConvertsAndDecodesCompletely) {
  const TConversionCase& c = GetParam();
  const std::filesystem::path out = Out(c.output);
  // Convert runs the whole job from the fixture to out and returns its outcome, progress and error
  // text.
  const TRunResult run = Convert(FixturePath(c.input), out, &c.options);
  EXPECT_TRUE(run.finished);
  EXPECT_FALSE(run.failed) << run.error;
  // The terminate callback comes exactly once for a run that ends normally.
  EXPECT_EQ(run.terminateCalls, 1);
  // ExpectMedia probes the output, decodes it completely and compares it with the expected facts.
  // Audio-only outputs expect an empty video codec and size 0x0.
  ExpectMedia(out, c.expected);
}

// Mp4ToAviDefaults shows the codecs AVI gets when none is named. The copy cases keep the source
// size because no size is given. The TS copy adds an h264_mp4toannexb video bitstream filter. The
// mp2 output is expected to probe as the format named "mp3".
INSTANTIATE_TEST_SUITE_P(Transcoder, ConversionTest,
                         testing::Values(TConversionCase{"MovToMp4H264Aac",
                                                         Fixture::MovMpeg4Pcm,
                                                         "h264.mp4",
                                                         Options("libx264", "aac", "160x120"),
                                                         {kMov, "h264", 160, 120, "aac", 3.0}},
                                         TConversionCase{"Mp4ToAviDefaults",
                                                         Fixture::Mp4H264Aac,
                                                         "defaults.avi",
                                                         Options("", "", "176x144"),
                                                         {"avi", "mpeg4", 176, 144, "mp3", 3.0}},
                                         TConversionCase{"OddWidthScaled",
                                                         Fixture::OddWidth,
                                                         "odd.mp4",
                                                         Options("mpeg4", "aac", "320x240"),
                                                         {kMov, "mpeg4", 320, 240, "aac", 3.0}},
                                         TConversionCase{"WavToMp3",
                                                         Fixture::WavAudio,
                                                         "tone.mp3",
                                                         Options("", "libmp3lame"),
                                                         {"mp3", "", 0, 0, "mp3", 3.0}},
                                         TConversionCase{"SurroundToStereoMp3",
                                                         Fixture::Surround51,
                                                         "stereo.mp3",
                                                         Options("", "libmp3lame"),
                                                         {"mp3", "", 0, 0, "mp3", 3.0}},
                                         TConversionCase{"Mp2FramesPadded",
                                                         Fixture::WavAudio,
                                                         "tone.mp2",
                                                         Options("", "mp2"),
                                                         {"mp3", "", 0, 0, "mp2", 3.0}},
                                         TConversionCase{"StreamCopyToMkv",
                                                         Fixture::Mp4H264Aac,
                                                         "copy.mkv",
                                                         Options("copy", "copy"),
                                                         {"matroska,webm", "h264", 320, 240, "aac", 3.0}},
                                         TConversionCase{"StreamCopyAnnexBToTs",
                                                         Fixture::Mp4H264Aac,
                                                         "copy.ts",
                                                         Options("copy", "copy", "", "vbsf=h264_mp4toannexb"),
                                                         {"mpegts", "h264", 320, 240, "aac", 3.0}}),
                         [](const testing::TestParamInfo<TConversionCase>& param) {
                           // The case name becomes the test name suffix, so it must be unique and
                           // use only letters, digits and underscores.
                           return param.param.name;
                         });

TEST_F(TranscoderTest, AudioOnlyInputIntoMp4MakesOnlyAnAudioStream) {
  const TRunResult run = Convert(FixturePath(Fixture::WavAudio), Out("tone.mp4"));
  EXPECT_TRUE(run.finished) << run.error;
  const MediaFacts facts = ExpectMedia(Out("tone.mp4"), {kMov, "", 0, 0, "aac", 3.0});
  // No video stream may be created when the input has none.
  EXPECT_EQ(facts.streams.size(), 1u);
}

TEST_F(TranscoderTest, SurroundIntoStereoEncoderGetsTwoChannels) {
  // No options, so the audio encoder is chosen from the .mp3 output. The log check shows it is
  // libmp3lame.
  const TRunResult run = Convert(FixturePath(Fixture::Surround51), Out("stereo.mp3"), nullptr);
  ASSERT_TRUE(run.finished) << run.error;
  const MediaFacts facts = DecodeMediaFully(Out("stereo.mp3"));
  ASSERT_NE(facts.First(AVMEDIA_TYPE_AUDIO), nullptr);
  // The 5.1 input must reach the encoder downmixed to two channels, as the warning below says.
  EXPECT_EQ(facts.First(AVMEDIA_TYPE_AUDIO)->channels, 2);
  EXPECT_FALSE(Logged("Channel layout 5.1 is not supported by libmp3lame, using stereo").empty());
}

struct TSubtitleCase {
  const char* name;
  const char* output;
  const char* codec;  // empty: the muxer's own
  const char* expected;
  int packets;
  double firstTime;
};
void PrintTo(const TSubtitleCase& c, std::ostream* os) {
  *os << c.name;
}

class SubtitleTest : public TranscoderTest, public testing::WithParamInterface<TSubtitleCase> {};

TEST_P(SubtitleTest, SubtitlesKeepTheirTimes) {
  const TSubtitleCase& c = GetParam();
  TOutputOptions o;
  // An empty codec leaves the subtitle format to the muxer.
  o.SubtitleCodec = c.codec;
  const TRunResult run = Convert(TranscoderFilePath(TranscoderFile::Subtitles), Out(c.output), &o);
  ASSERT_TRUE(run.finished) << run.error;
  const MediaFacts facts = DecodeMediaFully(Out(c.output));
  ASSERT_EQ(facts.streams.size(), 1u);
  const StreamFacts& s = facts.streams[0];
  EXPECT_EQ(s.type, AVMEDIA_TYPE_SUBTITLE);
  EXPECT_EQ(s.codec, c.expected);
  EXPECT_EQ(s.packets, c.packets);
  // Times are compared to within one millisecond.
  EXPECT_NEAR(s.firstPacketTime, c.firstTime, 0.001);
}

// The same three text lines give 3 packets in Matroska starting at 0.5 s and 6 in MP4 starting at
// 0. Copying keeps the source's subrip codec.
INSTANTIATE_TEST_SUITE_P(Transcoder, SubtitleTest,
                         testing::Values(TSubtitleCase{"TextIntoMatroska", "lines.mkv", "", "ass", 3, 0.5},
                                         // MP4 fills the gaps between lines with empty samples.
                                         TSubtitleCase{"TextIntoMp4", "lines.mp4", "mov_text", "mov_text", 6,
                                                       0.0},
                                         TSubtitleCase{"Copied", "copied.mkv", "copy", "subrip", 3, 0.5}),
                         [](const testing::TestParamInfo<TSubtitleCase>& param) { return param.param.name; });

}  // namespace
}  // namespace qv::test
