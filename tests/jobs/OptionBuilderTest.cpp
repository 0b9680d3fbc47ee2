// The option builder: frame geometry per zoom mode, targets, codecs, bit
// rates, sample rates, channels and volume, the audio-only branch, and the
// values a format gets before the user ever saved it in the settings dialog.
#include <gtest/gtest.h>

#include "JobsTestSupport.h"
#include "app/core/Folders.h"
#include "app/jobs/OptionBuilder.h"

namespace {

using qv::test::Geometry;
using qv::test::TJobFiles;
using qv::test::TKeys;
using qv::test::With;
using qv::test::WriteSection;

// Both INI files hold their section under this one code, so each build reads the preset and the
// settings of the same format.
constexpr int kCode = 7;

// Preset lists are comma-separated choices. The i-keys pick a 0-based item as the dialog's
// default: iVideoSize 1 is "320x240" and iVideoBitRate 2 is "512". The para keys are the values
// taken when an "as source" value falls outside a list.
const TKeys kPreset = {{"Format", "mp4"},
                       {"FileExt", "mp4"},
                       {"VideoSize", "as source,320x240,640x480"},
                       {"VideoBitRate", "as source,256,512,1000,2000"},
                       {"FrameRate", "as source,25,29.97"},
                       {"VideoEncoder", "mpeg-4"},
                       {"AudioBitRate", "32,64,128,192"},
                       {"SampleRate", "as source,22050,32000,44100"},
                       {"AudioEncoder", "aac"},
                       {"Channel", "as source,mono 1 channel,stereo 2 channels"},
                       {"Volume", "50%,100%,200%"},
                       {"iVideoSize", "1"},
                       {"iVideoBitRate", "2"},
                       {"iAudioBitRate", "2"},
                       {"iSampleRate", "3"},
                       {"iChannel", "2"},
                       {"iVolume", "1"},
                       {"paraSampleRate", "44100"},
                       {"paraAudioBitRate", "128"},
                       {"paraVideoBitRate", "256"}};

// The settings as the dialog stores them: bit rates in kbit/s, and a volume of 256 that the
// builder leaves as -1 (unchanged), while 512 is passed through.
const TKeys kSettings = {
    {"paraVideoSize", "320x240"},  {"paraVideoBitRate", "512"}, {"paraFrameRate", "25"},
    {"paraVideoEncoder", "mpeg4"}, {"paraSampleRate", "44100"}, {"paraAudioBitRate", "128"},
    {"paraChannel", "2"},          {"paraVolume", "256"},       {"paraAudioEncoder", "aac"}};

// Source with one video stream, 1.2 Mbit/s video and 160 kbit/s audio at 48 kHz. 48 kHz lies above
// the preset's sample rate list, so "as source" falls back to 44100.
TSourceFacts Source(int w, int h) {
  TSourceFacts f;
  f.VideoStreamCount = 1;
  f.Width = w, f.Height = h;
  f.VideoBitRate = 1200000;
  f.AudioSampleRate = 48000;
  f.AudioBitRate = 160000;
  return f;
}

struct TBuilt {
  TOutputOptions out;
  TInputOptions in;
  // Counts the calls of the ask-default-size callback.
  int questions = 0;
};

// Builds like Start does for a record, with the given preset and settings
// sections of kCode.
TBuilt Build(const TKeys& preset, const TKeys& settings, const TlvFilesRecord& record,
             const TSourceFacts& source, bool answer = true) {
  // Each build writes a new pair of files in its own temporary folder, so no case sees another
  // case's settings.
  TJobFiles files;
  WriteSection(files.presets, kCode, preset);
  WriteSection(files.settings, kCode, settings);
  TBuilt b;
  // The record and paths make the first options; BuildOptions then fills the rest. The callback
  // counts each question and returns the given answer.
  b.out = JobOutputOptions(record, "/tmp/out.mp4");
  b.in = JobInputOptions(record, "/tmp/in.mov");
  BuildOptions(record, kCode, b.out, source, b.in, files.Environment([&] {
    ++b.questions;
    return answer;
  }));
  return b;
}

TlvFilesRecord Record(const char* zoom, int top = 0, int left = 0, int bottom = 0, int right = 0) {
  TlvFilesRecord r;
  r.FileName = "/tmp/in.mov";
  r.ZoomMode = zoom;
  r.CropTop = top, r.CropLeft = left, r.CropBottom = bottom, r.CropRight = right;
  return r;
}

// record is a function pointer, so captureless lambdas can build a new record for each case.
struct TGeometryCase {
  const char* name;
  int sw, sh;
  const char* size;  // paraVideoSize
  TlvFilesRecord (*record)();
  const char* expected;
};

// Worked examples. Letterbox 1920x1080 into 320x240 scales to 320x180, and (240 - 180) / 2 = 30 is
// the pad. Pan and scan of 1920x1080 keeps a 4:3 width of 1440 and crops 240 on each side. After a
// record crop of 60,0,60,100 the visible area is 1820x960; its 4:3 width is 1280, so the extra 540
// splits into 270 more on each side. Center pads like letterbox but adds ":black".
TEST(OptionBuilder, FrameGeometryPerZoomMode) {
  const TGeometryCase cases[] = {
      {"letterbox 1920x1080 into 320x240", 1920, 1080, "320x240", [] { return Record("lbox"); },
       "s=320x180 aspect=320:180 crop=0,0,0,0 vf=pad=320:240:0:30"},
      {"letterbox same shape", 640, 480, "320x240", [] { return Record("lbox"); },
       "s=320x240 aspect=320:240 crop=0,0,0,0 vf=pad=320:240:0:0"},
      {"letterbox with crop crops once, in the filter", 720, 480, "320x240",
       [] { return Record("lbox", 0, 8, 0, 8); },
       "s=- aspect=320:212 crop=0,0,0,0 vf=crop=x=8:y=0:w=704:h=480,scale=320:212,pad=320:240:0:14"},
      {"letterbox of a tall source", 480, 640, "320x240", [] { return Record("lbox"); },
       "s=180x240 aspect=180:240 crop=0,0,0,0 vf=pad=320:240:70:0"},
      {"letterbox upscaling a wide source", 400, 240, "640x480", [] { return Record("lbox"); },
       "s=640x384 aspect=640:384 crop=0,0,0,0 vf=pad=640:480:0:48"},
      {"letterbox at the source size", 320, 240, "320x240", [] { return Record("lbox"); },
       "s=320x240 aspect=320:240 crop=0,0,0,0 vf=pad=320:240:0:0"},
      {"pan and scan keeps 4:3 of a wide source", 1920, 1080, "320x240", [] { return Record("pan"); },
       "s=320x240 aspect=320:240 crop=0,240,0,240 vf=-"},
      {"pan and scan of a tall source", 720, 720, "320x240", [] { return Record("pan"); },
       "s=320x240 aspect=320:240 crop=90,0,90,0 vf=-"},
      {"pan and scan after an uneven record crop", 1920, 1080, "320x240",
       [] { return Record("pan", 60, 0, 60, 100); }, "s=320x240 aspect=320:240 crop=60,270,60,370 vf=-"},
      {"pan and scan of a 4:3 source", 640, 480, "320x240", [] { return Record("pan"); },
       "s=320x240 aspect=320:240 crop=0,0,0,0 vf=-"},
      {"full with a record crop", 640, 480, "320x240", [] { return Record("full", 10); },
       "s=320x240 aspect=320:240 crop=10,0,0,0 vf=-"},
      {"full stretches", 1920, 1080, "320x240", [] { return Record("full"); },
       "s=320x240 aspect=320:240 crop=0,0,0,0 vf=-"},
      {"center of a wide source", 1920, 1080, "320x240", [] { return Record("center"); },
       "s=320x180 aspect=320:180 crop=0,0,0,0 vf=pad=320:240:0:30:black"},
      {"center of a tall source", 480, 640, "320x240", [] { return Record("center"); },
       "s=180x240 aspect=180:240 crop=0,0,0,0 vf=pad=320:240:70:0:black"},
      {"center upscaling a narrow source", 200, 240, "640x480", [] { return Record("center"); },
       "s=400x480 aspect=400:480 crop=0,0,0,0 vf=pad=640:480:120:0:black"},
      {"center at the same shape", 160, 120, "320x240", [] { return Record("center"); },
       "s=320x240 aspect=320:240 crop=0,0,0,0 vf=pad=320:240:0:0:black"},
      {"unknown zoom text applies no rule", 640, 480, "320x240", [] { return Record("zoom"); },
       "s=- aspect=- crop=0,0,0,0 vf=-"},
      {"as source", 352, 288, "as source", [] { return Record("full"); },
       "s=352x288 aspect=352:288 crop=0,0,0,0 vf=-"},
      {"a size text with a bad side takes the source's", 640, 480, "abcx200", [] { return Record("full"); },
       "s=640x200 aspect=640:200 crop=0,0,0,0 vf=-"},
  };
  // Every case uses the same preset and settings; only the stored size, the record and the source
  // size change.
  for (const TGeometryCase& c : cases) {
    const TBuilt b =
        Build(kPreset, With(kSettings, {{"paraVideoSize", c.size}}), c.record(), Source(c.sw, c.sh));
    EXPECT_EQ(Geometry(b.out), c.expected) << c.name;
    // None of these sizes is unreadable, so the builder never asks.
    EXPECT_EQ(b.questions, 0) << c.name;
  }
}

// Each unreadable size asks exactly once. Yes gives 320x240, the size a missing key also gets. No
// keeps the source's 640x360.
TEST(OptionBuilder, UnreadableFrameSizeAsksOnceAndUsesTheAnswer) {
  for (const char* size : {"null", "320x", "x240", "320", ""}) {
    const TBuilt yes =
        Build(kPreset, With(kSettings, {{"paraVideoSize", size}}), Record("full"), Source(640, 360));
    EXPECT_EQ(yes.questions, 1) << size;
    EXPECT_EQ(yes.out.FrameSize, "320x240") << size;
    const TBuilt no =
        Build(kPreset, With(kSettings, {{"paraVideoSize", size}}), Record("full"), Source(640, 360), false);
    EXPECT_EQ(no.questions, 1) << size;
    EXPECT_EQ(no.out.FrameSize, "640x360") << size;
  }
}

// With h263, each case gets the smallest listed H.263 size that covers both sides. For example,
// 400x300 becomes 704x576 because 352x288 is too small, and "as source" of 640x480 also gives
// 704x576.
TEST(OptionBuilder, H263TakesOnlyItsOwnSizes) {
  const std::pair<const char*, const char*> cases[] = {
      {"400x300", "704x576"},     {"352x288", "352x288"}, {"160x120", "176x144"},  {"100x80", "128x96"},
      {"1408x1152", "1408x1152"}, {"200x100", "352x288"}, {"as source", "704x576"}};
  for (const auto& [size, expected] : cases) {
    const TBuilt b = Build(kPreset, With(kSettings, {{"paraVideoEncoder", "h263"}, {"paraVideoSize", size}}),
                           Record("full"), Source(640, 480));
    EXPECT_EQ(b.out.VideoCodec, "h263");
    EXPECT_EQ(b.out.FrameSize, expected) << size;
  }
  // Other codecs keep the size as stored.
  EXPECT_EQ(Build(kPreset, With(kSettings, {{"paraVideoSize", "160x120"}}), Record("full"), Source(640, 480))
                .out.FrameSize,
            "160x120");
}

// The format name is matched without regard to case. *-vcd gives target 1, *-svcd 2 and *-dvd 3;
// pal gives norm 1 and ntsc 2. A DVD gets 16:9 only when the size is its own norm's frame (720x576
// for PAL, 720x480 for NTSC), otherwise 4:3. mp4 gets no target and no aspect.
TEST(OptionBuilder, DvdTargetsAndTheirAspect) {
  struct Case {
    const char* format;
    const char* size;
    int target, norm;
    const char* aspect;
  };
  const Case cases[] = {{"pal-dvd", "720x576", 3, 1, "16:9"},  {"pal-dvd", "720x480", 3, 1, "4:3"},
                        {"ntsc-dvd", "720x480", 3, 2, "16:9"}, {"NTSC-DVD", "720x576", 3, 2, "4:3"},
                        {"pal-vcd", "352x288", 1, 1, "4:3"},   {"ntsc-svcd", "480x480", 2, 2, "4:3"},
                        {"mp4", "720x576", 0, 0, "-"}};
  for (const Case& c : cases) {
    // A zoom text that is no rule keeps the target's aspect.
    const TBuilt b = Build(With(kPreset, {{"Format", c.format}}),
                           With(kSettings, {{"paraVideoSize", c.size}}), Record("keep"), Source(720, 576));
    EXPECT_EQ(b.out.Target, c.target) << c.format;
    EXPECT_EQ(b.out.TargetNorm, c.norm) << c.format;
    EXPECT_EQ(b.out.AspectRatio.empty() ? "-" : b.out.AspectRatio, c.aspect) << c.format << ' ' << c.size;
  }
  // A zoom rule replaces the target's aspect.
  EXPECT_EQ(Build(With(kPreset, {{"Format", "pal-dvd"}}), With(kSettings, {{"paraVideoSize", "720x576"}}),
                  Record("full"), Source(720, 576))
                .out.AspectRatio,
            "720:576");
}

// libx264 gets a preset named after the lowercased format ("PSP" gives "libx264-psp"). Only some
// formats set the container, which keeps the format's case. The flv and "MPEG4" encoders leave the
// codec empty, and vob also sets target 3.
TEST(OptionBuilder, CodecsPresetsAndContainers) {
  struct Case {
    const char* format;
    const char* encoder;
    const char *codec, *preset, *container;
    int target;
  };
  const Case cases[] = {
      {"ipod", "libx264", "libx264", "libx264-ipod", "ipod", 0},
      {"mp4", "libx264", "libx264", "libx264-mp4", "", 0},
      {"PSP", "libx264", "libx264", "libx264-psp", "PSP", 0},
      {"ps3", "libx264", "libx264", "libx264-ps3", "", 0},
      {"vob", "mpeg2video", "mpeg2video", "", "vob", 3},
      {"avi", "libxvid", "libxvid", "", "avi", 0},
      {"asf", "wmv2", "wmv2", "", "asf", 0},
      {"flv", "flv", "", "", "flv", 0},
      {"mov", "MPEG4", "", "", "mov", 0},
  };
  for (const Case& c : cases) {
    const TBuilt b =
        Build(With(kPreset, {{"Format", c.format}}), With(kSettings, {{"paraVideoEncoder", c.encoder}}),
              Record("full"), Source(320, 240));
    EXPECT_EQ(b.out.VideoCodec, c.codec) << c.encoder;
    EXPECT_EQ(b.out.VideoPreset, c.preset) << c.encoder;
    EXPECT_EQ(b.out.FileFormat, c.container) << c.format;
    EXPECT_EQ(b.out.Target, c.target) << c.encoder;
    EXPECT_FALSE(b.out.DisableVideo);
  }
}

// Bit rates in kbit/s are multiplied by 1000. An "as source" value within the preset list takes
// the source's value; outside the list, or with no source value, it takes the preset's para
// fallback. Channels and frame rate "as source" stay unset (-1, ""), and "0" sets nothing at all.
TEST(OptionBuilder, RatesAndLevelsOfTheVideoBranch) {
  struct Case {
    const char* name;
    TKeys settings;
    TSourceFacts source;
    int videoBitrate, sampleRate, audioBitrate, channels, volume;
    const char* frameRate;
  };
  TSourceFacts quiet = Source(320, 240);
  // Each rate here lies outside its preset list: 5 Mbit/s is above 2000 kbit/s, 8000 Hz is below
  // 22050 Hz, and 16 kbit/s is below 32 kbit/s.
  quiet.AudioSampleRate = 8000, quiet.AudioBitRate = 16000, quiet.VideoBitRate = 5000000;
  TSourceFacts noAudio = Source(320, 240);
  noAudio.AudioSampleRate = -1, noAudio.AudioBitRate = -1, noAudio.VideoBitRate = -1;
  const Case cases[] = {
      {"stored values", {}, Source(320, 240), 512000, 44100, 128000, 2, -1, "25"},
      {"as source within the preset's ranges",
       {{"paraVideoBitRate", "as source"},
        {"paraSampleRate", "as source"},
        {"paraAudioBitRate", "as source"},
        {"paraFrameRate", "as source"},
        {"paraChannel", "as source"}},
       Source(320, 240),
       1200000,
       44100,
       160000,
       -1,
       -1,
       ""},
      {"as source outside the ranges takes the preset's fallbacks",
       {{"paraVideoBitRate", "as source"},
        {"paraSampleRate", "as source"},
        {"paraAudioBitRate", "as source"}},
       quiet,
       256000,
       44100,
       128000,
       2,
       -1,
       "25"},
      {"a file without audio takes the fallbacks",
       {{"paraVideoBitRate", "fast"}, {"paraSampleRate", "as source"}, {"paraAudioBitRate", "loud"}},
       noAudio,
       256000,
       44100,
       128000,
       2,
       -1,
       "25"},
      {"decimal audio bit rate, volume and mono",
       {{"paraAudioBitRate", "96.5"},
        {"paraVolume", "512"},
        {"paraChannel", "1"},
        {"paraFrameRate", "29.97"}},
       Source(320, 240),
       512000,
       44100,
       96500,
       1,
       512,
       "29.97"},
      {"values of 0 set nothing",
       {{"paraVideoBitRate", "0"},
        {"paraSampleRate", "0"},
        {"paraAudioBitRate", "0"},
        {"paraFrameRate", "0"}},
       Source(320, 240),
       -1,
       -1,
       -1,
       2,
       -1,
       ""},
  };
  for (const Case& c : cases) {
    const TBuilt b = Build(kPreset, With(kSettings, c.settings), Record("full"), c.source);
    EXPECT_EQ(b.out.VideoBitrate, c.videoBitrate) << c.name;
    EXPECT_EQ(b.out.AudioBitrate, c.audioBitrate) << c.name;
    EXPECT_EQ(b.out.AudioChannels, c.channels) << c.name;
    EXPECT_EQ(b.out.Volume, c.volume) << c.name;
    EXPECT_EQ(b.out.FrameRate, c.frameRate) << c.name;
    EXPECT_EQ(b.out.AudioSampleRate, c.sampleRate) << c.name;
  }
}

// For "22050,48000" the range ends at the last item, so 32000 lies within it. A single item gives
// no range, and a list that cannot be read ("null") also falls back to paraSampleRate.
TEST(OptionBuilder, SampleRateAsSourceUsesTheSourceOnlyWithinTheList) {
  // The source's 48000 Hz lies above "as source,22050,32000,44100".
  const TKeys asSource = With(kSettings, {{"paraSampleRate", "as source"}});
  struct Case {
    const char* list;
    int source, expected;
  };
  const Case cases[] = {{"as source,22050,32000,44100", 48000, 44100},
                        {"as source,22050,32000,44100", 8000, 44100},
                        {"as source,22050,32000,44100", 32000, 32000},
                        {"as source,22050,32000,44100", 22050, 22050},
                        {"22050,48000", 32000, 32000},  // two items: the maximum is the last one
                        {"44100", 44100, 44100},        // no range without a ","
                        {"null", 22050, 44100}};
  for (const Case& c : cases) {
    TSourceFacts src = Source(320, 240);
    src.AudioSampleRate = c.source;
    const TBuilt b = Build(With(kPreset, {{"SampleRate", c.list}, {"paraSampleRate", "44100"}}), asSource,
                           Record("full"), src);
    EXPECT_EQ(b.out.AudioSampleRate, c.expected) << c.list << " / " << c.source;
  }
}

// A leading "as source" item is skipped, whatever its case. The range runs from the first to the
// last number, and spaces are ignored. A list with fewer than two numbers, with an empty first
// item or with no numbers gives false, as does a value of -1.
TEST(OptionBuilder, RangeCheckOfAPresetList) {
  struct Case {
    const char* list;
    double value;
    bool inRange;
  };
  const Case cases[] = {{"22050,44100", 32000, true},
                        {"22050,44100", 44100, true},
                        {"22050,44100", 48000, false},
                        {"as source,22050,44100", 22050, true},
                        {"as source,22050,44100", 11025, false},
                        {"AS SOURCE,8000", 8000, true},
                        {"as source,8000", 7999, false},
                        {"44100", 44100, false},
                        {",22050,44100", 32000, false},
                        {"", 1, false},
                        {"a,b", 1, false},
                        {"32,64,128", -1, false},
                        {"32, 64,128 ", 128, true}};
  for (const Case& c : cases)
    EXPECT_EQ(qv::ValueInListRange(c.list, c.value), c.inRange) << c.list << ' ' << c.value;
  // Bit rates are compared in kbit/s.
  TFormatPreset p;
  p.AudioBitRate = "32,320";
  p.VideoBitRate = "as source,256,8000";
  EXPECT_TRUE(qv::SourceInRange(p, qv::TRangeKind::rkAudioBitRate, 128000));
  EXPECT_FALSE(qv::SourceInRange(p, qv::TRangeKind::rkAudioBitRate, 400000));
  EXPECT_TRUE(qv::SourceInRange(p, qv::TRangeKind::rkVideoBitRate, 256000));
  EXPECT_FALSE(qv::SourceInRange(p, qv::TRangeKind::rkVideoBitRate, 255999));
}

// Even cuts toward zero and then to the even number nearer zero: 213.9 gives 213 and then 212, and
// -3.5 gives -3 and then -2. Pad halves the difference and makes it even as well: (240 - 238) / 2
// = 1 gives 0, and (240 - 234) / 2 = 3 gives 2.
TEST(OptionBuilder, EvenAndPad) {
  const std::pair<double, int> evens[] = {{180, 180}, {213.33, 212}, {213.9, 212},
                                          {1.9, 0},   {-3.5, -2},    {0, 0}};
  for (const auto& [x, e] : evens) EXPECT_EQ(qv::Even(x), e) << x;
  EXPECT_EQ(qv::Pad(240, 180), 30);
  EXPECT_EQ(qv::Pad(240, 212), 14);
  EXPECT_EQ(qv::Pad(240, 238), 0);
  EXPECT_EQ(qv::Pad(240, 234), 2);
}

// A preset VideoEncoder of "null" and a blank stored encoder take the audio-only branch. The
// container comes from the lowercased Format, video and subtitles are turned off, and vn=1 drops
// video on input. All four crop fields become -1 and nothing is asked, even for a letterbox of
// 1920x1080.
TEST(OptionBuilder, AudioOnlyBranch) {
  const TKeys preset = With(kPreset, {{"Format", "AC3"}, {"VideoEncoder", "null"}});
  const TKeys settings =
      With(kSettings, {{"paraVideoEncoder", " "}, {"paraAudioEncoder", "ac3"}, {"paraChannel", "0"}});
  TlvFilesRecord rec = Record("lbox");
  const TBuilt b = Build(preset, settings, rec, Source(1920, 1080));
  EXPECT_EQ(b.out.AudioCodec, "ac3");
  EXPECT_EQ(b.out.FileFormat, "ac3");
  EXPECT_TRUE(b.out.DisableVideo);
  EXPECT_TRUE(b.out.DisableSubtitle);
  EXPECT_EQ(b.in.ExtOptions, "vn=1");
  EXPECT_EQ(b.out.AudioChannels, -1);  // 0 channels is no choice here
  EXPECT_EQ(b.out.AudioSampleRate, 44100);
  EXPECT_EQ(b.out.AudioBitrate, 128000);
  EXPECT_EQ(Geometry(b.out), "s=- aspect=- crop=-1,-1,-1,-1 vf=-");
  EXPECT_EQ(b.questions, 0);

  // A container keyword outside the audio list is left to the extension.
  EXPECT_EQ(Build(With(preset, {{"Format", "mp3"}}), settings, rec, Source(320, 240)).out.FileFormat, "");
}

TEST(OptionBuilder, VideoBranchWithoutVideoOrAudio) {
  // A default fact set has no video stream, so video is turned off even though the codec name is
  // still set. An empty stored audio encoder turns audio off.
  TSourceFacts audioOnlySource;
  audioOnlySource.AudioSampleRate = 44100;
  const TBuilt b =
      Build(kPreset, With(kSettings, {{"paraAudioEncoder", ""}}), Record("lbox"), audioOnlySource);
  EXPECT_TRUE(b.out.DisableVideo);
  EXPECT_EQ(b.out.VideoCodec, "mpeg4");
  EXPECT_EQ(b.out.FrameSize, "");
  EXPECT_EQ(b.out.VideoBitrate, -1);
  EXPECT_TRUE(b.out.DisableAudio);
  EXPECT_EQ(b.questions, 0);

  const TBuilt amr =
      Build(kPreset, With(kSettings, {{"paraAudioEncoder", "libamr_nb"}}), Record("full"), Source(320, 240));
  // The stored name "libamr_nb" is mapped to the encoder "libopencore_amrnb".
  EXPECT_EQ(amr.out.AudioCodec, "libopencore_amrnb");
}

// A volume that is not a number throws. Cropping 200 + 200 from a width of 320 leaves nothing to
// show and throws, while 100 + 100 leaves 120 and builds.
TEST(OptionBuilder, BadVolumeAndImpossibleCropAreErrors) {
  EXPECT_THROW(Build(kPreset, With(kSettings, {{"paraVolume", "loud"}}), Record("full"), Source(320, 240)),
               TJobError);
  EXPECT_THROW(Build(kPreset, kSettings, Record("lbox", 0, 200, 0, 200), Source(320, 240)), TJobError);
  EXPECT_NO_THROW(Build(kPreset, kSettings, Record("lbox", 0, 100, 0, 100), Source(320, 240)));
}

TEST(OptionBuilder, TrimAndCropReachTheRecords) {
  TlvFilesRecord rec = Record("full", 0, 0, 0, 6);
  rec.TrimStart = 2000000;
  rec.TrimLength = 3000000;
  const TBuilt b = Build(kPreset, kSettings, rec, Source(320, 240));
  // The trim start goes to the input's StartTime and the trim length to the output's
  // RecordingTime. Without a trim length, RecordingTime stays at FFmpeg's no-timestamp value,
  // AV_NOPTS_VALUE.
  EXPECT_EQ(b.in.StartTime, 2000000);
  EXPECT_EQ(b.out.RecordingTime, 3000000);
  EXPECT_EQ(b.out.CropRight, 6);
  EXPECT_EQ(b.out.FileName, "/tmp/out.mp4");
  EXPECT_EQ(b.in.FileName, "/tmp/in.mov");
  const TBuilt plain = Build(kPreset, kSettings, Record("full"), Source(320, 240));
  EXPECT_EQ(plain.out.RecordingTime, AV_NOPTS_VALUE);
}

// Keys missing from the settings file take what "&Default" + "&Ok" would
// have stored; values that are present keep the reader's rules.
TEST(OptionBuilder, MissingKeysTakeTheDialogsDefaults) {
  // An empty settings section: each value comes from the preset's i-key item, and "aac" becomes
  // the encoder "libfaac".
  const TBuilt fresh = Build(kPreset, {}, Record("full"), Source(640, 480));
  EXPECT_EQ(fresh.out.VideoCodec, "mpeg4");
  EXPECT_FALSE(fresh.out.DisableVideo);
  EXPECT_EQ(fresh.out.FrameSize, "320x240");   // iVideoSize 1
  EXPECT_EQ(fresh.out.VideoBitrate, 512000);   // iVideoBitRate 2
  EXPECT_EQ(fresh.out.FrameRate, "");          // iFrameRate 0: "as source"
  EXPECT_EQ(fresh.out.AudioCodec, "libfaac");  // "aac"
  EXPECT_EQ(fresh.out.AudioBitrate, 128000);
  EXPECT_EQ(fresh.out.AudioSampleRate, 44100);
  EXPECT_EQ(fresh.out.AudioChannels, 2);
  EXPECT_EQ(fresh.out.Volume, -1);  // "100%": unchanged
  EXPECT_EQ(fresh.questions, 0);

  // Present but unreadable: the bit rate falls through to the source's.
  const TBuilt typed = Build(kPreset, {{"paraVideoBitRate", "fast"}}, Record("full"), Source(640, 480));
  EXPECT_EQ(typed.out.VideoBitrate, 1200000);

  // Without a volume list the volume stays unchanged, never a tiny factor.
  const TBuilt noVolumes = Build(With(kPreset, {{"Volume", "null"}}), {}, Record("full"), Source(640, 480));
  EXPECT_EQ(noVolumes.out.Volume, -1);
}

// One environment serves both builds, and the second one sees the size changed on disk, so each
// call reads the files again.
TEST(OptionBuilder, ReadsBothFilesAfreshOnEveryCall) {
  TJobFiles files;
  WriteSection(files.presets, kCode, kPreset);
  WriteSection(files.settings, kCode, kSettings);
  const TBuildEnvironment env = files.Environment();
  const TlvFilesRecord rec = Record("full");
  TOutputOptions first = JobOutputOptions(rec, "/tmp/a.mp4");
  TInputOptions in = JobInputOptions(rec, rec.FileName);
  BuildOptions(rec, kCode, first, Source(640, 480), in, env);
  qv::IniFile(files.settings.string()).WriteString(FormatSection(kCode), "paraVideoSize", "640x480");
  TOutputOptions second = JobOutputOptions(rec, "/tmp/a.mp4");
  BuildOptions(rec, kCode, second, Source(640, 480), in, env);
  EXPECT_EQ(first.FrameSize, "320x240");
  EXPECT_EQ(second.FrameSize, "640x480");
}

// Every catalogue format of the shipped preset file, never saved in the
// dialog, converts with its preset's default items.
TEST(OptionBuilder, ShippedFormatsWithAFreshSettingsFile) {
  // The preset file is the one installed beside the executable; the settings file stays empty, as
  // if the dialog was never saved.
  const qv::IniFile presets(qv::ExecutableFolder() + "quorvexmovmp4format.ini");
  TJobFiles files;
  const TBuildEnvironment env{qv::IniFile(files.settings.string()), presets, {}};
  for (int code : FormatCodes()) {
    const TlvFilesRecord rec = Record("full");
    TOutputOptions out = JobOutputOptions(rec, "/tmp/out");
    TInputOptions in = JobInputOptions(rec, rec.FileName);
    int asked = 0;
    // Each format gets its own copy of the environment, so the callback counts only that format's
    // questions.
    TBuildEnvironment counting = env;
    counting.AskDefaultSize = [&] { return ++asked, true; };
    BuildOptions(rec, code, out, Source(640, 480), in, counting);
    SCOPED_TRACE(FormatCaption(code));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(out.AudioCodec.empty());
    EXPECT_FALSE(out.DisableAudio);
    EXPECT_EQ(out.Volume, -1);
    EXPECT_GT(out.AudioSampleRate, 0);
    // Codes of 200 and above build with video turned off; every code below 200 must get a frame
    // size without asking.
    EXPECT_EQ(out.DisableVideo, code >= 200);
    if (code < 200) {
      EXPECT_FALSE(out.FrameSize.empty());
    }
  }
}

}  // namespace
