// Conversions of sources as cameras, phones and other programs write them:
// mono sound, odd picture sizes, sound that starts late or ends early,
// Opus, rates DV does not use, and "async" given as an option line.
#include <gtest/gtest.h>

#include <cmath>

#include "CliTestSupport.h"
#include "presets/FormatCatalog.h"
#include "support/Fixtures.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace {

namespace fs = std::filesystem;
using qv::test::Fixture;
using qv::test::FixturePath;
using qv::test::MediaFacts;
using qv::test::RunCli;
using qv::test::StreamFacts;
using qv::test::TempDir;

class SourceVariety : public testing::Test {
 protected:
  void SetUp() override { qv::test::FreshSettings(); }
  // Converts one file quietly; the output's path, empty on failure.
  fs::path Convert(Fixture source, int format, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-q",
                                     "--convert",
                                     FixturePath(source).string(),
                                     "--format",
                                     std::to_string(format),
                                     "--out",
                                     (out_ / std::to_string(n_++)).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = RunCli(args);
    EXPECT_EQ(r.rc, 0) << r.err;
    if (r.rc != 0 || r.out.empty()) return {};
    return r.out.substr(0, r.out.size() - 1);
  }
  TempDir out_{"qvsources"};
  int n_ = 0;
};

// A mono recording in a stereo format: both channels carry it at its own
// level.
TEST_F(SourceVariety, MonoIntoStereoKeepsTheLevelOnBothChannels) {
  const auto source = qv::test::DecodeAudioChannelRmsDbfs(FixturePath(Fixture::MonoVoice));
  ASSERT_EQ(source.size(), 1u);
  for (const int format : {200, 201, 204}) {
    qv::IniFile settings = qv::test::FreshSettings();
    settings.WriteString(FormatSection(format), "paraChannel", "2");
    // At its default 128 kbit/s the MP3 encoder gives this pure tone 0.45 dB
    // less, mono or stereo alike; at 320 it keeps the level.
    if (format == 200) settings.WriteString(FormatSection(format), "paraAudioBitRate", "320");
    const fs::path out = Convert(Fixture::MonoVoice, format);
    if (out.empty()) continue;
    const auto levels = qv::test::DecodeAudioChannelRmsDbfs(out);
    ASSERT_EQ(levels.size(), 2u) << format;
    for (const double level : levels) EXPECT_NEAR(level, source[0], 0.3) << "format " << format;
  }
}

// Every video format converts a 353x287 source; where the size comes from
// the source, encoders with 4:2:0 pictures get it rounded down to even sides.
TEST_F(SourceVariety, OddSizedSourceIntoEveryVideoFormat) {
  for (const TFormatGroup& group : FormatCatalog()) {
    for (const TFormatEntry& e : group.Entries) {
      if (e.Code >= 200) continue;                     // audio formats
      const bool dv = e.Code == 108 || e.Code == 109;  // DV has its fixed sizes
      if (!dv) qv::test::FreshSettings().WriteString(FormatSection(e.Code), "paraVideoSize", "as source");
      const fs::path out = Convert(Fixture::OddSizeMjpeg, e.Code);
      if (out.empty()) {
        ADD_FAILURE() << "format " << e.Code;
        continue;
      }
      const MediaFacts facts = qv::test::DecodeMediaFully(out);
      const StreamFacts* video = facts.First(AVMEDIA_TYPE_VIDEO);
      ASSERT_NE(video, nullptr) << e.Code;
      EXPECT_EQ(video->decodeErrors, 0) << e.Code;
      EXPECT_GT(video->frames, 20) << e.Code;
      if (!dv) {
        EXPECT_EQ(video->width, 352) << e.Code;
        EXPECT_EQ(video->height, 286) << e.Code;
      }
    }
  }
}

// DV builds every frame with its sound: whatever the source's sound does,
// the file has sound under every picture and decodes cleanly.
TEST_F(SourceVariety, DvFromOrdinarySources) {
  struct Case {
    Fixture source;
    int format;
  };
  const Case cases[] = {
      {Fixture::ShortAudio, 109},  {Fixture::ShortAudio, 108},   {Fixture::LateAudio, 109},
      {Fixture::LateAudio, 108},   {Fixture::OpusMatroska, 109}, {Fixture::MovMpeg4Pcm, 109},
      {Fixture::MovMpeg4Pcm, 108}, {Fixture::Audio32k, 109},     {Fixture::Video30Fps, 109},
  };
  for (const Case& c : cases) {
    const std::string name =
        std::string(qv::test::FixtureFacts(c.source).fileName) + " into " + std::to_string(c.format);
    const fs::path out = Convert(c.source, c.format);
    if (out.empty()) {
      ADD_FAILURE() << name;
      continue;
    }
    const MediaFacts facts = qv::test::DecodeMediaFully(out);
    const StreamFacts* video = facts.First(AVMEDIA_TYPE_VIDEO);
    const StreamFacts* audio = facts.First(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio) << name;
    EXPECT_EQ(video->decodeErrors, 0) << name;
    EXPECT_EQ(audio->decodeErrors, 0) << name;
    const double frame = c.format == 109 ? 1 / 25.0 : 1001 / 30000.0;
    const double videoLength = video->endTime - video->firstTime;
    EXPECT_NEAR(audio->endTime - audio->firstTime, videoLength, frame + 1e-3) << name;
    EXPECT_NEAR(videoLength, qv::test::FixtureFacts(c.source).media.durationSec, 0.1) << name;
  }
}

// "async" given as an option line reaches the engine: the late sound is
// moved to the start, with silence before it.
TEST_F(SourceVariety, AsyncLineFillsTheLateStart) {
  struct Case {
    std::vector<std::string> extra;
    double audioStart;
    double frames;  // tolerance in audio frames
  };
  // Without the line the sound keeps its place (less the encoder's priming).
  const Case cases[] = {{{}, 0.5, 2}, {{"--option", "async=1"}, 0.0, 1}};
  for (const Case& c : cases) {
    const fs::path out = Convert(Fixture::LateAudio, 0, c.extra);
    if (out.empty()) continue;
    const MediaFacts facts = qv::test::DecodeMediaFully(out);
    const StreamFacts* video = facts.First(AVMEDIA_TYPE_VIDEO);
    const StreamFacts* audio = facts.First(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    const double audioFrame = 1024.0 / audio->sampleRate;
    EXPECT_NEAR(audio->firstTime, c.audioStart, c.frames * audioFrame) << c.extra.size();
    if (c.audioStart == 0) {
      EXPECT_NEAR(audio->endTime, video->endTime, 0.1);
    }
  }
}

}  // namespace
