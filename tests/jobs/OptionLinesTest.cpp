// Option lines of power users win over what the builder put in the record
// fields, which the engine would otherwise apply after them.
#include <gtest/gtest.h>

#include "JobsTestSupport.h"
#include "app/jobs/BatchStart.h"

namespace {

// Gives each field the cases below check a known value, so any field an option line clears shows
// up as a change from these values.
TOutputOptions Built() {
  TOutputOptions o;
  o.FileFormat = "ipod";
  o.VideoCodec = "libx264";
  o.VideoPreset = "libx264-ipod";
  o.AudioCodec = "aac";
  o.FrameSize = "320x180";
  o.VideoFilters = "pad=320:240:0:30";
  o.AspectRatio = "320:180";
  o.FrameRate = "25";
  o.VideoBitrate = 1500000;
  o.AudioBitrate = 128000;
  o.AudioSampleRate = 44100;
  o.AudioChannels = 2;
  o.Volume = 512;
  o.CropTop = o.CropLeft = o.CropBottom = o.CropRight = 8;
  o.Target = 3;
  o.ExtOptions = "async=1";
  return o;
}

TEST(OptionLines, EachLineClearsTheFieldThatWouldOverrideIt) {
  struct Case {
    std::vector<std::string> lines;
    const char* geometry;  // Geometry() of the result
    const char* vcodec;
    int videoBitrate, audioBitrate, target;
  };
  // Each case lists the lines and what must remain afterwards. For example, "vcodec=copy" clears
  // the codec, size, aspect, all four crops, the filters and the video bitrate but keeps the audio
  // bitrate. "target=pal-dvd" with "ab=224k" clears the target and the audio bitrate too, yet
  // keeps the crop at 8.
  const Case cases[] = {
      {{"vframes=100"},
       "s=320x180 aspect=320:180 crop=8,8,8,8 vf=pad=320:240:0:30",
       "libx264",
       1500000,
       128000,
       3},
      {{"s=640x480"}, "s=- aspect=320:180 crop=8,8,8,8 vf=pad=320:240:0:30", "libx264", 1500000, 128000, 3},
      {{"vf=hflip", "b=800k"}, "s=320x180 aspect=320:180 crop=8,8,8,8 vf=-", "libx264", -1, 128000, 3},
      {{"vcodec=mpeg4"}, "s=320x180 aspect=320:180 crop=8,8,8,8 vf=pad=320:240:0:30", "", 1500000, 128000, 3},
      {{"vcodec=copy"}, "s=- aspect=- crop=-1,-1,-1,-1 vf=-", "", -1, 128000, 3},
      {{"target=pal-dvd", "ab=224k"}, "s=- aspect=- crop=8,8,8,8 vf=-", "", -1, -1, 0},
  };
  for (const Case& c : cases) {
    TOutputOptions o = Built();
    AddOutputOptionLines(o, c.lines);
    // Only the first line names the case in a failure message.
    const std::string name = c.lines.front();
    EXPECT_EQ(qv::test::Geometry(o), c.geometry) << name;
    EXPECT_EQ(o.VideoCodec, c.vcodec) << name;
    EXPECT_EQ(o.VideoBitrate, c.videoBitrate) << name;
    EXPECT_EQ(o.AudioBitrate, c.audioBitrate) << name;
    EXPECT_EQ(o.Target, c.target) << name;
    std::string expected = "async=1";
    // The lines join the builder's own ExtOptions with newlines, e.g. {"vf=hflip", "b=800k"} gives
    // "async=1\nvf=hflip\nb=800k".
    for (const std::string& line : c.lines) expected += "\n" + line;
    EXPECT_EQ(o.ExtOptions, expected) << name;  // in order, after the format's own
  }
  // "acodec=copy" is checked on its own because the fields it clears (codec, volume, sample rate)
  // are not columns of the cases; the video codec must survive it.
  TOutputOptions copyAudio = Built();
  AddOutputOptionLines(copyAudio, {"acodec=copy"});
  EXPECT_EQ(copyAudio.AudioCodec, "");
  EXPECT_EQ(copyAudio.Volume, -1);
  EXPECT_EQ(copyAudio.AudioSampleRate, -1);
  EXPECT_EQ(copyAudio.VideoCodec, "libx264");
}

TEST(OptionLines, InputLines) {
  TInputOptions in;
  in.StartTime = 2000000;
  in.ExtOptions = "vn=1";
  TOutputOptions out;
  AddInputOptionLines(in, out, {"ss=10", "re=1"});
  // An "ss" input line clears the record's start time to AV_NOPTS_VALUE, and the lines are
  // appended after the existing "vn=1".
  EXPECT_EQ(in.StartTime, AV_NOPTS_VALUE);
  EXPECT_EQ(in.ExtOptions, "vn=1\nss=10\nre=1");
}

}  // namespace
