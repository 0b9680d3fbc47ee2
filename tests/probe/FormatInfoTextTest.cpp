// The description text of a probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "ProbeTestSupport.h"
#include "probe/AVProbe.h"
#include "support/Fixtures.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Sets TZ for the lifetime of the object.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

std::string Text(const fs::path& file) {
  TAVProbe probe;
  EXPECT_TRUE(probe.LoadFile(file.string())) << probe.LastErrorMessage();
  return probe.FormatInfoText();
}

using FormatInfoTextTest = ProbeTest;

TEST_F(FormatInfoTextTest, DescribesAFileLineByLine) {
  // One MPEG audio stream (written as layer 2; the transport stream's type
  // says only "MPEG-1 audio", which the library names mp3) whose only tag is
  // its language: the language goes into the stream line and no metadata
  // header follows it. The program names its provider and service.
  const fs::path& file = ProbeFilePath(ProbeFile::LanguageOnly);
  const std::vector<std::string> expected = {
      "File Name: " + file.string(),
      "Format Name: mpegts",
      "Format Long Name: MPEG-TS (MPEG-2 Transport Stream)",
      "File Size: 29.01 KB",
      "Duration: 00:00:00.504",
      "StartTime: 0.000000",
      "Bit Rate: 471 kb/s",
      "Program 1 Quorvex@Probe Test",
      "  Metadata:",
      "    service_name    : Probe Test",
      "    service_provider: Quorvex",
      "Stream #0[0x100](eng), 1/90000: Audio: mp3 ([3][0][0][0] / 0x0003), 48000 Hz, stereo, fltp, 384 kb/s, "
      "StartTime: 0.000000, Duration: 00:00:00.504",
  };
  const std::string text = Text(file);
  EXPECT_EQ(SplitLines(text), expected);
  EXPECT_TRUE(text.ends_with("\r\n"));
}

// Single lines that follow particular facts of a file.
TEST_F(FormatInfoTextTest, LinesFollowTheFileFacts) {
  const struct {
    fs::path file;
    const char* line;  // a whole line, or the start of one when it ends in "..."
  } cases[] = {
      {FixturePath(Fixture::WavAudio), "Bit Rate: 1411 kb/s"},
      {FixturePath(Fixture::WavAudio), "Duration: 00:00:03.018"},
      {ProbeFilePath(ProbeFile::UnknownDuration), "Bit Rate: N/A"},
      {ProbeFilePath(ProbeFile::UnknownDuration), "Duration: N/A"},
      // Rate forms: hundredths, whole numbers, thousands.
      {FixturePath(Fixture::Ntsc30000), "Stream #0[0x1](und), 1/30000: Video: mpeg4 (Simple Profile) (mp4v / "
                                        "0x7634706D), yuv420p, 320x240 [SAR 1:1 DAR 4:3], ..."},
      {FixturePath(Fixture::Ntsc30000), "... 29.97 fps, 29.97 tbr, 30k tbn, StartTime: 0.000000, Duration: "
                                        "00:00:03.003"},
      {FixturePath(Fixture::SizeChange), "... 25 fps, 25 tbr, 90k tbn, ..."},
      {FixturePath(Fixture::MovMpeg4Pcm), "... 25 fps, 25 tbr, 12800 tbn, ..."},
      // Container tags, keys padded to 16 characters.
      {FixturePath(Fixture::Metadata), "Metadata:"},
      {FixturePath(Fixture::Metadata), "  title           : Quorvex Test Clip"},
      {FixturePath(Fixture::Metadata), "  compatible_brands: isomiso2mp41"},
      // Stream tags under the stream line; the language is not repeated.
      {FixturePath(Fixture::Metadata), "    handler_name    : SoundHandler"},
      // An unnamed program of the transport stream.
      {FixturePath(Fixture::TsTimestampJump), "Program 1 FFmpeg@Service01"},
      // Without a start time the line is left out; the stream says N/A.
      {FixturePath(Fixture::WavAudio), "Stream #0, 1/44100: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 44100 Hz, 2 "
                                       "channels, s16, 1411 kb/s, Duration: 00:00:03.018"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto lines = SplitLines(Text(c.file));
    std::string_view want = c.line;
    const bool open_start = want.starts_with("... "), open_end = want.ends_with(" ...");
    if (open_start) want.remove_prefix(4);
    if (open_end) want.remove_suffix(4);
    const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      if (open_start && open_end) return l.find(want) != std::string::npos;
      if (open_start) return l.ends_with(want);
      if (open_end) return l.starts_with(want);
      return l == want;
    });
    EXPECT_TRUE(found) << testing::PrintToString(lines);
  }
  // The audio file has no start time line.
  const auto wav = SplitLines(Text(FixturePath(Fixture::WavAudio)));
  EXPECT_TRUE(std::none_of(wav.begin(), wav.end(), [](auto& l) { return l.starts_with("StartTime"); }));
}

TEST_F(FormatInfoTextTest, TimeStampLineInStandardTime) {
  // Daylight saving is in force on the day, and left out.
  ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const auto lines = SplitLines(Text(ProbeFilePath(ProbeFile::Stamped)));
  const auto bitRate = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("Bit Rate"); });
  ASSERT_NE(bitRate, lines.end());
  ASSERT_NE(bitRate + 1, lines.end());
  EXPECT_EQ(bitRate[1], "Time Stamp: 2024-07-01 13:00:00");
  const auto tag = std::find(lines.begin(), lines.end(), "  creation_time   : 2024-07-01T12:00:00.000000Z");
  EXPECT_NE(tag, lines.end());
}

// Program grouping on a transport stream context whose program lists only
// its second stream: that stream is printed under the program, the other
// one after it.
TEST_F(FormatInfoTextTest, ProgramStreamsFirstThenTheRest) {
  auto context = OpenContext(FixturePath(Fixture::TsTimestampJump));
  ASSERT_TRUE(context);
  ASSERT_EQ(context->nb_programs, 1u);
  AVProgram* program = context->programs[0];
  ASSERT_EQ(program->nb_stream_indexes, 2u);
  std::swap(program->stream_index[0], program->stream_index[1]);

  TAVProbe probe;
  probe.AttachContext(context.get());
  auto streamLines = [&] {
    std::vector<std::string> heads;
    for (const auto& l : SplitLines(probe.FormatInfoText()))
      if (l.starts_with("Stream #") || l.starts_with("Program ")) heads.push_back(l.substr(0, 17));
    return heads;
  };
  EXPECT_EQ(streamLines(), (std::vector<std::string>{"Program 1 FFmpeg@", "Stream #1[0x101],", "Stream #0[0x100],"}));
  program->nb_stream_indexes = 1;
  EXPECT_EQ(streamLines(), (std::vector<std::string>{"Program 1 FFmpeg@", "Stream #1[0x101],", "Stream #0[0x100],"}));
  program->stream_index[0] = 0;
  EXPECT_EQ(streamLines(), (std::vector<std::string>{"Program 1 FFmpeg@", "Stream #0[0x100],", "Stream #1[0x101],"}));
  program->nb_stream_indexes = 2;
  program->stream_index[1] = 1;
}

// A stream aspect ratio that differs from the codec's is shown with the
// display aspect ratio it gives.
TEST_F(FormatInfoTextTest, StreamPixelAspectRatio) {
  auto context = OpenContext(FixturePath(Fixture::MovMpeg4Pcm));  // 320x240, codec SAR 1:1
  ASSERT_TRUE(context);
  AVStream* video = context->streams[0];
  const struct {
    AVRational sar;
    const char* part;  // empty: no PAR part
  } cases[] = {{{16, 15}, ", PAR 16:15 DAR 64:45, 25 fps"}, {{1, 1}, ""}, {{0, 1}, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sar.num);
    video->sample_aspect_ratio = c.sar;
    TAVProbe probe;
    probe.AttachContext(context.get());
    const auto lines = SplitLines(probe.FormatInfoText());
    const auto line = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("Stream #0"); });
    ASSERT_NE(line, lines.end());
    if (*c.part)
      EXPECT_NE(line->find(c.part), std::string::npos) << *line;
    else
      EXPECT_EQ(line->find("PAR"), std::string::npos) << *line;
  }
}

}  // namespace
}  // namespace qv::test
