// Whole conversions through the command line's entry point with a fresh data
// folder: every catalogue format with its preset's default choices, and a
// trimmed conversion.
#include <gtest/gtest.h>

#include <cmath>

#include "CliTestSupport.h"
#include "presets/FormatCatalog.h"
#include "support/Fixtures.h"
#include "support/TrimmedOutput.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace {

namespace fs = std::filesystem;
using qv::test::kMov;
using qv::test::RunCli;
using qv::test::TempDir;

struct TFormatCase {
  int code;
  const char* demuxer;
  const char* video;  // "" for audio-only formats
  const char* audio;
  const char* brand;  // major brand of MP4-family files, "" to skip
};

const TFormatCase kFormats[] = {
    {0, kMov, "mpeg4", "aac", "isom"},
    {1, kMov, "h264", "aac", "M4V "},
    {100, "mpeg", "mpeg1video", "mp2", ""},
    {101, "mpeg", "mpeg2video", "mp2", ""},
    {102, kMov, "mpeg4", "aac", "isom"},
    {103, kMov, "h264", "aac", "isom"},
    {104, "avi", "mpeg4", "mp3", ""},
    {105, "asf", "wmv2", "wmav2", ""},
    {106, "avi", "mpeg4", "mp3", ""},
    {107, "avi", "mpeg4", "mp3", ""},
    {108, "dv", "dvvideo", "pcm_s16le", ""},
    {109, "dv", "dvvideo", "pcm_s16le", ""},
    {200, "mp3", "", "mp3", ""},
    {201, "aac", "", "aac", ""},
    {202, kMov, "", "aac", "M4A "},
    {203, "asf", "", "wmav2", ""},
    {204, "wav", "", "pcm_s16le", ""},
    {205, "ogg", "", "vorbis", ""},
    {206, "ac3", "", "ac3", ""},
};

class EndToEnd : public testing::Test {
 protected:
  void SetUp() override { qv::test::FreshSettings(); }
  TempDir out_{"qve2e"};
};

// Each format converts the fixture into its container with its default
// codecs, completely decodable, as long as the source and as loud.
TEST_F(EndToEnd, EveryCatalogueFormatWithItsDefaults) {
  const fs::path source = qv::test::FixturePath(qv::test::Fixture::MovMpeg4Pcm);
  const double sourceLevel = qv::test::DecodeAudioRmsDbfs(source);
  const double duration = 3.0;
  ASSERT_EQ(std::size(kFormats), FormatCodes().size());
  for (const TFormatCase& f : kFormats) {
    SCOPED_TRACE(FormatCaption(f.code));
    const fs::path folder = out_ / std::to_string(f.code);
    const auto r = RunCli(
        {"-q", "--convert", source.string(), "--format", std::to_string(f.code), "--out", folder.string()});
    // Every row runs, so one failing format does not hide another.
    EXPECT_EQ(r.rc, 0) << r.err;
    if (r.rc != 0 || r.out.empty()) continue;
    const fs::path output = r.out.substr(0, r.out.size() - 1);
    EXPECT_EQ(output.parent_path(), folder);

    const qv::test::MediaFacts facts = qv::test::DecodeMediaFully(output);
    EXPECT_EQ(facts.demuxer, f.demuxer);
    if (*f.brand) {
      EXPECT_EQ(facts.metadata.count("major_brand") ? facts.metadata.at("major_brand") : "", f.brand);
    }
    const auto* video = facts.First(AVMEDIA_TYPE_VIDEO);
    const auto* audio = facts.First(AVMEDIA_TYPE_AUDIO);
    if (*f.video) {
      ASSERT_NE(video, nullptr);
      EXPECT_EQ(video->codec, f.video);
      EXPECT_EQ(video->decodeErrors, 0) << video->firstError;
      EXPECT_NEAR(video->endTime - video->firstTime, duration, 0.1);
    } else {
      EXPECT_EQ(video, nullptr);
    }
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->codec, f.audio);
    EXPECT_EQ(audio->decodeErrors, 0) << audio->firstError;
    EXPECT_NEAR(audio->endTime - audio->firstTime, duration, 0.1);
    if (facts.durationSec > 0) {
      EXPECT_NEAR(facts.durationSec, duration, 0.1);
    }
    EXPECT_NEAR(qv::test::DecodeAudioRmsDbfs(output), sourceLevel, 1.0);
  }
}

// --trim 2,5 keeps three seconds that start with the source's picture at
// 2 s, with the sound beside the pictures.
TEST_F(EndToEnd, TrimmedConversion) {
  TempDir sources{"qvtrim"};
  qv::test::MediaSpec media;
  media.container = "mov";
  media.videoCodec = "mpeg4";
  media.audioCodec = "pcm_s16le";
  media.durationSec = 6.0;
  const fs::path source = sources / "six.mov";
  qv::test::WriteTestMedia(media, source);

  const auto r = RunCli({"-q", "--convert", source.string(), "--trim", "2,5", "--out", out_.path().string()});
  ASSERT_EQ(r.rc, 0) << r.err;
  qv::test::ExpectTrimmedOutput(out_ / "six_(new).mp4", media, 2, 3.0);
}

}  // namespace
