// What the add command learns about a source and derives from it: probing
// through the component, the new row's defaults, the kept length, the
// estimated output size, the media extensions and the selection rule.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/Folders.h"
#include "app/jobs/JobSource.h"
#include "engine/component/ConvertEngine.h"
#include "presets/FormatCatalog.h"
#include "presets/SettingsChoices.h"
#include "settings/SettingsKeys.h"
#include "support/Fixtures.h"
#include "support/FreshSettings.h"

namespace {

using qv::test::Fixture;
using qv::test::FixturePath;

// Each test gets a fresh settings file and an engine with the libraries from the LibAV folder
// beside the executable. A failed load stops the test and prints the engine's own error text.
class JobSourceTest : public testing::Test {
 protected:
  void SetUp() override {
    settings_ = std::make_unique<qv::IniFile>(qv::test::FreshSettings());
    ASSERT_TRUE(engine_.LoadLibraries(qv::ExecutableFolder() + "LibAV")) << engine_.LastErrorMessage();
  }
  // Selects a format code in the main section and writes the given choices into that format's own
  // section. The checks that follow expect ReadAddDefaults and EstimateOutputBytes to see these
  // values.
  void UseFormat(int code, const std::vector<std::pair<const char*, const char*>>& values) {
    settings_->WriteInteger(qv::settings::kSection, qv::settings::kFormatCode, code);
    for (const auto& [key, value] : values) settings_->WriteString(FormatSection(code), key, value);
  }

  std::unique_ptr<qv::IniFile> settings_;
  TGlobalObject global_;
  TConvertEngine engine_;
};

// Besides the probed facts, TaskCount of 0 checks that probing leaves no task in the engine, after
// a success and after a failure.
TEST_F(JobSourceTest, ProbingReadsTheFactsAndLeavesTheComponentEmpty) {
  const std::string clip = FixturePath(Fixture::MovMpeg4Pcm).string();
  const auto source = ProbeJobSource(engine_, clip);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->FileName, clip);
  // The fixture clip lasts about 3 seconds. The duration is in microseconds, so the tolerance of
  // 1e5 is 0.1 s.
  EXPECT_NEAR(static_cast<double>(source->Duration), 3e6, 1e5);
  EXPECT_GT(source->FileSize, 0);
  EXPECT_EQ(source->FormatName, qv::test::kMov);
  EXPECT_EQ(source->VideoCodec, "mpeg4");
  EXPECT_EQ(source->Facts.Width, 320);
  EXPECT_EQ(source->Facts.Height, 240);
  EXPECT_DOUBLE_EQ(source->FrameRate, 25.0);
  EXPECT_EQ(source->AudioCodec, "pcm_s16le");
  EXPECT_EQ(source->AudioChannels, 2);
  EXPECT_EQ(engine_.TaskCount(), 0);

  std::string error;
  // A file that is not media gives an empty result and an error text through the optional out
  // parameter.
  EXPECT_FALSE(ProbeJobSource(engine_, FixturePath(Fixture::NotMedia).string(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(engine_.TaskCount(), 0);
}

// With fresh settings, format code 1 gives ".mp4" and zoom "full". After UseFormat(200, ...) both
// the suffix and the zoom follow format 200.
TEST_F(JobSourceTest, ANewRowTakesTheExtensionAndZoomOfTheChosenFormat) {
  // No "_ipod" tag: the list shows the name Start writes.
  TAddDefaults fresh = ReadAddDefaults(global_);
  EXPECT_EQ(fresh.FormatCode, 1);
  EXPECT_EQ(fresh.Suffix, ".mp4");
  EXPECT_EQ(fresh.ZoomMode, "full");

  UseFormat(200, {{qv::choice::kZoom, "pan"}});
  const TAddDefaults mp3 = ReadAddDefaults(global_);
  EXPECT_EQ(mp3.FormatCode, 200);
  EXPECT_EQ(mp3.Suffix, ".mp3");
  EXPECT_EQ(mp3.ZoomMode, "pan");
}

// Without a trim length, the kept length is the duration minus the trim start. A trim length wins
// even when the duration is unknown. An unknown duration with no trim length stays -1, and a start
// past the end gives 0 rather than a negative value.
TEST_F(JobSourceTest, KeptLengthFollowsTheTrim) {
  struct Case {
    int64_t trimStart, trimLength, duration, kept;
  } cases[] = {
      {0, 0, 10'000'000, 10'000'000},         // whole file
      {4'000'000, 0, 10'000'000, 6'000'000},  // from the trim start on
      {4'000'000, 2'000'000, 10'000'000, 2'000'000},
      {0, 0, -1, -1},                 // unknown duration
      {0, 3'000'000, -1, 3'000'000},  // a trim length needs no duration
      {12'000'000, 0, 10'000'000, 0},
  };
  for (const Case& c : cases) {
    TlvFilesRecord r;
    r.TrimStart = c.trimStart;
    r.TrimLength = c.trimLength;
    EXPECT_EQ(KeptMicroseconds(r, c.duration), c.kept)
        << c.trimStart << " " << c.trimLength << " " << c.duration;
  }
}

// The estimate is (video + audio bit/s) / 8 times the kept seconds. With 1000 and 128 kbit/s over
// 10 s this is 1'128'000 / 8 * 10 = 1'410'000 bytes. A trim start of 4 s leaves 6 s.
TEST_F(JobSourceTest, TheEstimateIsTheFormatsBitRatesTimesTheKeptLength) {
  TJobSource source;
  source.FileName = "/videos/clip.mov";
  source.Duration = 10'000'000;
  source.Facts.VideoStreamCount = 1;
  source.Facts.Width = 640;
  source.Facts.Height = 480;
  source.Facts.VideoBitRate = 3'000'000;
  source.Facts.AudioSampleRate = 48000;
  source.Facts.AudioBitRate = 256'000;
  source.VideoCodec = "h264";
  source.AudioCodec = "aac";
  source.AudioChannels = 2;
  TlvFilesRecord record;

  UseFormat(1, {{qv::choice::kVideoBitRate, "1000"}, {qv::choice::kAudioBitRate, "128"}});
  EXPECT_EQ(EstimateOutputBytes(global_, source, record), (1'000'000 + 128'000) / 8 * 10);
  record.TrimStart = 4'000'000;
  EXPECT_EQ(EstimateOutputBytes(global_, source, record), (1'000'000 + 128'000) / 8 * 6);
  record.TrimStart = 0;

  // "as source" keeps the source's video bit rate when the format offers it.
  UseFormat(1, {{qv::choice::kVideoBitRate, "as source"}});
  // "as source" takes the probed 3'000'000 bit/s instead of a preset number.
  EXPECT_EQ(EstimateOutputBytes(global_, source, record), (3'000'000 + 128'000) / 8 * 10);

  // An audio format counts the audio alone; PCM from its sample size.
  UseFormat(200, {{qv::choice::kAudioBitRate, "192"}});
  // Format 200 counts only the audio: 192'000 / 8 * 10 = 240'000 bytes.
  EXPECT_EQ(EstimateOutputBytes(global_, source, record), 192'000 / 8 * 10);
  UseFormat(204, {{qv::choice::kAudioEncoder, "pcm_s16le"},
                  {qv::choice::kSampleRate, "44100"},
                  {qv::choice::kChannel, "1"}});
  // For PCM the size comes from the sample format, not from a bit rate. 16-bit mono at 44100 Hz is
  // 2 bytes per sample, so 44100 * 2 * 10 = 882'000 bytes.
  EXPECT_EQ(EstimateOutputBytes(global_, source, record), 44100 * 2 * 10);

  source.Duration = -1;
  // With an unknown duration and no trim length, the estimate is -1.
  EXPECT_EQ(EstimateOutputBytes(global_, source, record), -1);
}

TEST_F(JobSourceTest, TheTooltipDescribesTheSourceDestinationAndEstimate) {
  const auto source = ProbeJobSource(engine_, FixturePath(Fixture::MovMpeg4Pcm).string());
  ASSERT_TRUE(source);
  // 1572864 bytes is 1.5 * 1024 * 1024, shown as "1.50 MB", so a MB here is 1024 * 1024 bytes.
  const std::vector<std::string> lines = JobToolTipLines(*source, "/out/clip_(new).mp4", 1572864);
  // The lines are: source, duration, video, audio, destination and estimate. With an empty
  // destination and an estimate of -1, only the first four remain.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], source->FileName);
  EXPECT_NE(lines[1].find("0:00:03"), std::string::npos) << lines[1];
  // The kbit/s part appears only when the probe found a positive video bit rate, so the expected
  // text is built from that same fact.
  EXPECT_EQ(lines[2], "Video: mpeg4, 320x240, 25 fps" +
                          (source->Facts.VideoBitRate > 0
                               ? ", " + std::to_string(source->Facts.VideoBitRate / 1000) + " kbit/s"
                               : std::string()));
  // rfind(..., 0) == 0 is a prefix test: only the start of the audio line is fixed.
  EXPECT_EQ(lines[3].rfind("Audio: pcm_s16le, 44100 Hz, stereo", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4], "Destination: /out/clip_(new).mp4");
  EXPECT_EQ(lines[5], "Estimated output size: about 1.50 MB");
  EXPECT_EQ(JobToolTipLines(*source, "", -1).size(), 4u);
}

// The list must be sorted for binary_search to work. The match ignores case, as in "Clip.MOV", and
// needs both a dot and a name before it, so "/a/mov" and "/a/.mov" fail.
TEST_F(JobSourceTest, MediaExtensionsCoverTheUsualFormatsAndNoTextsOrPictures) {
  const std::vector<std::string> ext = qv::DemuxerExtensions();
  EXPECT_TRUE(std::is_sorted(ext.begin(), ext.end()));
  for (const char* e :
       {"mov", "qt", "mp4", "m4a", "avi", "mkv", "flv", "mp3", "wav", "mpg", "ts", "wmv", "ogg"})
    EXPECT_TRUE(std::binary_search(ext.begin(), ext.end(), std::string(e))) << e;
  for (const char* e : {"txt", "srt", "vtt", "sub", "nfo", "avif"})
    EXPECT_FALSE(std::binary_search(ext.begin(), ext.end(), std::string(e))) << e;

  EXPECT_TRUE(qv::HasExtension("/a/b/Clip.MOV", ext));
  EXPECT_TRUE(qv::HasExtension("clip.mp4", ext));
  EXPECT_FALSE(qv::HasExtension("/a/notes.txt", ext));
  EXPECT_FALSE(qv::HasExtension("/a/mov", ext));
  EXPECT_FALSE(qv::HasExtension("/a/.mov", ext));
}

// The cases give the removed index clamped to count - 1, or -1 for an empty list. For example,
// removing row 5 with a count of 3 selects row 2, and removing row 2 with a count of 2 selects row
// 1.
TEST(JobListRules, RowAfterRemoval) {
  struct Case {
    int removed, count, selected;
  } cases[] = {{0, 2, 0}, {1, 2, 1}, {2, 2, 1}, {0, 0, -1}, {5, 3, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(qv::RowAfterRemoval(c.removed, c.count), c.selected) << c.removed << " of " << c.count;
}

}  // namespace
