/*
 * Feeds option text and option records through TTestTask: free text with mixed line breaks, an
 * input record with extra options, and an output record whose target, extra options and own fields
 * are applied in a fixed order before extra streams are added from the returned plan.
 * LocalDateTimeToUnixSeconds is checked under several TZ settings.
 */
#include <cstdlib>
#include <ctime>

#include "OptionTestSupport.h"

namespace qv::test {
namespace {

using OptionTextTest = OptionTest;

TEST_F(OptionTextTest, FreeTextLinesBecomeOptions) {
  // Lines may end in \r\n, \n, \r or the literal <CRLF>; names are lower-cased, and spaces around
  // names and values are trimmed. Unknown options do not throw, and newaudio and vf are not
  // applied to the state.
  const std::string text =
      "  B=500000\r\nvn\n<CRLF>ar = 22050<CRLF>nosuchoption=5\rvcodec=mpeg4\n s=cif \nvpre=nosuch\n"
      "newaudio\nvf=scale=1:1\nmetadata=title=A=B\n\n";
  const struct {
    bool includeCodecOptions;
    const char* vcodec;
    int width;
  } cases[] = {{false, "", 720}, {true, "mpeg4", 352}};
  // Without includeCodecOptions, vcodec and s are skipped, so the codec stays empty and the width
  // keeps the PAL 720; with it, s=cif gives 352.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.includeCodecOptions);
    TTestTask task;
    task.OpenPalInput();
    ASSERT_NO_THROW(task.ApplyOptionText(text, c.includeCodecOptions));
    const TOptionState& s = task.State();
    EXPECT_EQ(Get(task.Generic().Template(ocVideo), "b"), "500000");  // names are lower-cased
    EXPECT_TRUE(s.videoDisable);
    EXPECT_EQ(s.audioSampleRate, 22050);
    EXPECT_EQ(s.videoCodecName, c.vcodec);
    EXPECT_EQ(s.frameWidth, c.width);
    EXPECT_EQ(s.videoFilters, "");  // per-stream names are left to the output steps
    EXPECT_TRUE(task.newStreams.empty());
    ASSERT_EQ(s.metadata.size(), 1u);
    EXPECT_EQ(s.metadata[0].second, "A=B");
  }
}

// The extra options are applied first and the record's fields after, so mov replaces f=avi and
// 3000000 replaces the two seconds of ss=2.
TEST_F(OptionTextTest, InputRecordAfterItsExtraOptions) {
  TTestTask task;
  TInputOptions input;
  input.ExtOptions = "vcodec=h264\ns=320x240\nss=2\nf=avi";
  input.FileFormat = "mov";
  input.StartTime = 3000000;
  input.ProgramID = 5;
  task.ApplyInputOptions(input);
  const TOptionState& s = task.State();
  EXPECT_EQ(s.videoCodecName, "h264");
  EXPECT_EQ(s.frameWidth, 320);
  EXPECT_EQ(s.formatName, "mov");
  EXPECT_EQ(s.startTime, 3000000);
  EXPECT_EQ(s.programId, 5);

  // An empty record leaves start time, program and format unset.
  TTestTask unset;
  unset.ApplyInputOptions(TInputOptions{});
  EXPECT_EQ(unset.State().startTime, 0);
  EXPECT_EQ(unset.State().programId, 0);
  EXPECT_EQ(unset.State().formatName, "");
}

TEST_F(OptionTextTest, OutputRecordAppliesInOrder) {
  TTestTask task;
  task.OpenPalInput();
  TOutputOptions out;
  out.VideoCodec = "mpeg4";
  out.FrameSize = "640x360";
  out.VideoBitrate = 700000;
  out.Target = 3;  // dvd, norm detected from the 25 fps input
  // An explicit 0 is kept; a default record leaves 256.
  out.Volume = 0;
  out.CropTop = 10;
  out.MuxDelay = 0.7f;
  out.InputSync = true;
  out.RecordingTime = 5000000;
  out.Metadata.TimeStamp = 0;
  out.Metadata.Year = 2001;
  out.Metadata.Title = "T";
  out.ExtOptions =
      "vcodec=libx264\nb=900000\nalang=eng\nmetadata=comment=x\nnewvideo\nvcodec=mpeg2video\ns=320x240\n"
      "vfilters=hflip\nnewaudio\nacodec=mp2\nnewvideo\n";
  // TimeStamp 0 takes the current time, so the result is bracketed by two clock readings.
  const std::time_t before = std::time(nullptr);
  TOutputPlan plan = task.ApplyOutputOptions(out);
  const TOptionState& s = task.State();

  EXPECT_EQ(s.videoCodecName, "mpeg4");  // the record's codec beats the target's and the extra one
  EXPECT_EQ(s.audioCodecName, "mp2");    // the extra options fill the empty default
  EXPECT_EQ(s.formatName, "dvd");
  EXPECT_EQ(Get(task.Generic().Template(ocVideo), "b"), "700000");  // the record's field comes last
  EXPECT_EQ(s.frameWidth, 640);                                     // "s" after the target's 720x576
  EXPECT_EQ(s.frameHeight, 360);
  EXPECT_EQ(s.cropTop, 10);
  EXPECT_EQ(s.audioVolume, 0);
  EXPECT_EQ(s.audioLanguage, "");  // always assigned, even empty
  EXPECT_EQ(s.audioSyncMethod, 0);
  EXPECT_EQ(s.videoSyncMethod, -1);
  EXPECT_TRUE(s.inputSync);
  EXPECT_DOUBLE_EQ(s.muxMaxDelay, 0.7);
  EXPECT_EQ(s.recordingTime, 5000000);
  EXPECT_EQ(s.totalDuration, 5000000);
  EXPECT_GE(s.recordingTimestamp, before);
  EXPECT_LE(s.recordingTimestamp, std::time(nullptr));
  EXPECT_EQ(s.metadata, (std::vector<std::pair<std::string, std::string>>{
                            {"comment", "x"}, {"year", "2001"}, {"title", "T"}}));
  EXPECT_EQ(plan.vf, "hflip");
  EXPECT_EQ(plan.newStreams, (std::vector<std::string>{"newvideo", "newaudio", "newvideo"}));

  task.outputFiles = 1;
  // The first video takes libx264 and 320x240; the second takes mpeg2video and, with no size left,
  // the 640x360 default; hflip goes to both.
  task.AddExtraStreams(plan);
  // Each extra stream takes the first unused per-stream entry, else the default.
  EXPECT_EQ(task.streamSettings, (std::vector<std::string>{"video libx264 320x240 hflip", "audio mp2",
                                                           "video mpeg2video 640x360 hflip"}));
}

// A default record changes none of the checked fields. Errors in the record's fields throw when it
// is applied, but a newaudio in the extra options only fails once AddExtraStreams runs with no
// output file.
TEST_F(OptionTextTest, OutputRecordErrorsAndUnsetFields) {
  TTestTask task;
  task.OpenPalInput();
  const TOptionState defaults = task.State();
  task.ApplyOutputOptions(TOutputOptions{});
  const TOptionState& s = task.State();
  EXPECT_EQ(s.frameWidth, defaults.frameWidth);
  EXPECT_EQ(s.audioVolume, 256);
  EXPECT_EQ(s.recordingTimestamp, 0);
  EXPECT_EQ(s.recordingTime, defaults.recordingTime);
  EXPECT_TRUE(s.metadata.empty());
  EXPECT_TRUE(task.Generic().Names(ocVideo).empty());

  TOutputOptions bad;
  bad.VideoTag = "XVID5";
  EXPECT_EQ(ErrorOf([&] { task.ApplyOutputOptions(bad); }), "video tag parameter must be 4 chars");
  bad = {};
  bad.Target = 7;
  EXPECT_EQ(ErrorOf([&] { task.ApplyOutputOptions(bad); }), "Unknown target type");
  bad = {};
  bad.ExtOptions = "newaudio";
  TOutputPlan plan = task.ApplyOutputOptions(bad);
  EXPECT_EQ(ErrorOf([&] { task.AddExtraStreams(plan); }), "At least one output file must be specified");
}

// Dates are days with a fraction: 25569.5 gives 43200 in UTC0, noon of the epoch day. Other zones
// add or subtract only their standard offset, and TZ is restored afterwards.
TEST(LocalDateTime, StandardOffsetWithoutDaylightSaving) {
  const char* saved = std::getenv("TZ");
  const std::string savedTz = saved ? saved : "";
  const struct {
    const char* tz;
    double dateTime;
    int64_t seconds;
  } cases[] = {
      {"UTC0", 25569.5, 43200},
      {"EST5EDT", 25569.5, 43200 + 5 * 3600},
      {"EST5EDT", 44378.5, 1625140800 + 5 * 3600},  // a July day: still the standard offset
      {"CET-1CEST", 44378.0, 1625097600 - 3600},
  };
  for (const auto& c : cases) {
    ::setenv("TZ", c.tz, 1);
    EXPECT_EQ(LocalDateTimeToUnixSeconds(c.dateTime), c.seconds) << c.tz << " " << c.dateTime;
  }
  if (saved)
    ::setenv("TZ", savedTz.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace qv::test
