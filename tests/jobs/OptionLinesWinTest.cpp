// An option line of the command line wins over every value the record
// would set, for every name the records assign: what the task's option
// state holds after the engine applied the record is the line's value.
#include <gtest/gtest.h>

#include <functional>

#include "app/jobs/BatchStart.h"
#include "engine/options/TaskOptions.h"
#include "support/LibraryTest.h"

namespace {

using qv::TOptionState;
using qv::TTaskOptions;

// A record with every field the engine applies set away from the values the
// lines below give.
TOutputOptions Record() {
  TOutputOptions o;
  o.FileFormat = "mp4";
  o.PacketSize = 1000;
  o.MuxRate = 100000;
  o.MuxDelay = 0.9f;
  o.MuxPreload = 0.8f;
  o.AudioCodec = "aac";
  o.DisableAudio = true;
  o.Volume = 512;
  o.AudioChannels = 2;
  o.AudioSampleRate = 44100;
  o.AudioBitrate = 128000;
  o.AudioLanguage = "eng";
  o.AudioSync = 0;
  o.AudioTag = "mp4a";
  o.VideoCodec = "libx264";
  o.DisableVideo = true;
  o.FrameRate = "25";
  o.FrameSize = "320x180";
  o.AspectRatio = "16:9";
  o.CropTop = o.CropBottom = o.CropLeft = o.CropRight = 8;
  o.GopSize = 250;
  o.VideoBitrate = 1500000;
  o.VideoMaxRate = 2000000;
  o.VideoMinRate = 100000;
  o.VideoBitrateTolerance = 300000;
  o.VideoBufSize = 4000000;
  o.VideoSync = -1;
  o.VideoTag = "avc1";
  o.VideoFilters = "pad=320:240:0:30";
  o.VideoLanguage = "eng";
  o.SubtitleCodec = "mov_text";
  o.DisableSubtitle = true;
  o.SubtitleLanguage = "eng";
  o.InputSync = false;
  // Times are in microseconds, as the rows "ss=1" → 1000000 and "t=2" → 2000000 show.
  o.StartTime = 3000000;
  o.RecordingTime = 5000000;
  o.Metadata.TimeStamp = 0;  // now
  o.Metadata.Title = "From the record";
  o.Target = 3;
  o.TargetNorm = 2;  // NTSC
  return o;
}

// Reads an integer option from the task's generic template object for one context. The value
// starts at -1 and the return code is ignored, so the row compares whatever ends up in value.
int64_t GenericInt(const TTaskOptions& task, qv::TOptionContext context, const char* name) {
  int64_t value = -1;
  ff::av_opt_get_int(task.Generic().Template(context), name, 0, &value);
  return value;
}

// A muxer's option as its avformat_write_header would get it.
std::string MuxerOption(const TTaskOptions& task, const char* muxer, const char* name) {
  // Builds the option dictionary the task would hand to the muxer found by short name. "muxrate"
  // is read from the "mpeg" muxer's set.
  const qv::DictPtr options = task.MuxerOptions(ff::av_guess_format(muxer, nullptr, nullptr));
  const AVDictionaryEntry* e = ff::av_dict_get(options.get(), name, nullptr, 0);
  // "-" marks an absent option, so a missing entry fails against any expected number.
  return e ? e->value : "-";
}

// Unpacks a four-character code low byte first. "abcd" packed as 'a' | 'b'<<8 | 'c'<<16 | 'd'<<24
// reads back as "abcd".
std::string Tag(uint32_t tag) {
  std::string text;
  for (int i = 0; i < 4; ++i) text += static_cast<char>((tag >> (8 * i)) & 0xFF);
  return text;
}

// Keeps the last entry with the key, so when the record's title and the line's title are both
// present, the later one is reported.
std::string LastMetadata(const TOptionState& s, const std::string& key) {
  std::string value = "-";
  for (const auto& [k, v] : s.metadata)
    if (k == key) value = v;
  return value;
}

// One option line, how to read its effect from the task after the record is applied, and the
// expected text.
struct TRow {
  const char* line;
  std::function<std::string(const TTaskOptions&)> read;
  const char* expected;
};

std::string Text(int64_t v) {
  return std::to_string(v);
}

// One row per option name the record assigns, each with a value that differs from Record(). The
// vector is static, so it is built once and shared by both tests.
const std::vector<TRow>& OutputRows() {
  using T = const TTaskOptions&;
  // Reads use std::to_string's six decimals for floats, so "aspect=4:3" reads as 1.333333. "r=30"
  // is read by integer division of the rational, and the timestamp as seconds since the epoch.
  static const std::vector<TRow> rows = {
      {"f=avi", [](T t) { return t.State().formatName; }, "avi"},
      {"packetsize=2048", [](T t) { return Text(GenericInt(t, qv::ocFormat, "packetsize")); }, "2048"},
      {"muxrate=50000", [](T t) { return MuxerOption(t, "mpeg", "muxrate"); }, "50000"},
      {"muxdelay=0.25", [](T t) { return std::to_string(t.State().muxMaxDelay); }, "0.250000"},
      {"muxpreload=0.125", [](T t) { return std::to_string(t.State().muxPreload); }, "0.125000"},
      {"acodec=mp2", [](T t) { return t.State().audioCodecName; }, "mp2"},
      {"an=0", [](T t) { return Text(t.State().audioDisable); }, "0"},
      {"vol=100", [](T t) { return Text(t.State().audioVolume); }, "100"},
      {"ac=1", [](T t) { return Text(t.State().audioChannels); }, "1"},
      {"ar=22050", [](T t) { return Text(t.State().audioSampleRate); }, "22050"},
      {"ab=64000", [](T t) { return Text(GenericInt(t, qv::ocAudio, "b")); }, "64000"},
      {"alang=fra", [](T t) { return t.State().audioLanguage; }, "fra"},
      {"async=1", [](T t) { return Text(t.State().audioSyncMethod); }, "1"},
      {"atag=abcd", [](T t) { return Tag(t.State().audioCodecTag); }, "abcd"},
      {"vcodec=mpeg4", [](T t) { return t.State().videoCodecName; }, "mpeg4"},
      {"vn=0", [](T t) { return Text(t.State().videoDisable); }, "0"},
      {"r=30", [](T t) { return Text(t.State().frameRate.num / t.State().frameRate.den); }, "30"},
      {"s=640x480", [](T t) { return Text(t.State().frameWidth) + "x" + Text(t.State().frameHeight); },
       "640x480"},
      {"aspect=4:3", [](T t) { return std::to_string(t.State().frameAspectRatio); }, "1.333333"},
      {"croptop=2", [](T t) { return Text(t.State().cropTop); }, "2"},
      {"cropbottom=2", [](T t) { return Text(t.State().cropBottom); }, "2"},
      {"cropleft=2", [](T t) { return Text(t.State().cropLeft); }, "2"},
      {"cropright=2", [](T t) { return Text(t.State().cropRight); }, "2"},
      {"g=50", [](T t) { return Text(GenericInt(t, qv::ocVideo, "g")); }, "50"},
      {"vb=900000", [](T t) { return Text(GenericInt(t, qv::ocVideo, "b")); }, "900000"},
      {"b=800000", [](T t) { return Text(GenericInt(t, qv::ocVideo, "b")); }, "800000"},
      {"maxrate=1000000", [](T t) { return Text(GenericInt(t, qv::ocVideo, "maxrate")); }, "1000000"},
      {"minrate=50000", [](T t) { return Text(GenericInt(t, qv::ocVideo, "minrate")); }, "50000"},
      {"bt=100000", [](T t) { return Text(GenericInt(t, qv::ocVideo, "bt")); }, "100000"},
      {"bufsize=1000000", [](T t) { return Text(GenericInt(t, qv::ocVideo, "bufsize")); }, "1000000"},
      {"vsync=2", [](T t) { return Text(t.State().videoSyncMethod); }, "2"},
      {"vtag=xvid", [](T t) { return Tag(t.State().videoCodecTag); }, "xvid"},
      {"vf=hflip", [](T t) { return t.State().videoFilters; }, "hflip"},
      {"vlang=fra", [](T t) { return t.State().videoLanguage; }, "fra"},
      {"scodec=subrip", [](T t) { return t.State().subtitleCodecName; }, "subrip"},
      {"sn=0", [](T t) { return Text(t.State().subtitleDisable); }, "0"},
      {"slang=fra", [](T t) { return t.State().subtitleLanguage; }, "fra"},
      {"isync=1", [](T t) { return Text(t.State().inputSync); }, "1"},
      {"ss=1", [](T t) { return Text(t.State().startTime); }, "1000000"},
      {"t=2", [](T t) { return Text(t.State().recordingTime); }, "2000000"},
      {"timestamp=2001-02-03T04:05:06Z", [](T t) { return Text(t.State().recordingTimestamp); }, "981173106"},
      {"metadata=title=Mine", [](T t) { return LastMetadata(t.State(), "title"); }, "Mine"},
      {"target=pal-dvd",
       [](T t) {
         // The target line is checked by what it sets, the "dvd" format and a 25 fps frame rate,
         // rather than by a target field.
         return t.State().formatName + " " + Text(t.State().frameRate.num / t.State().frameRate.den);
       },
       "dvd 25"},
  };
  return rows;
}

class OptionLinesWin : public qv::test::LibraryTest {
 protected:
  static void OpenSource(TTaskOptions& task) {
    // What opening a 720x576 source leaves for the crop options.
    task.State().frameWidth = 720;
    task.State().frameHeight = 576;
  }
};

// Every row gets a fresh record and task. ASSERT_NO_THROW ends the test at the first line whose
// application throws, naming that line.
TEST_F(OptionLinesWin, OutputLineWinsOverEveryRecordField) {
  for (const TRow& row : OutputRows()) {
    TOutputOptions o = Record();
    AddOutputOptionLines(o, {row.line});
    TTaskOptions task;
    OpenSource(task);
    ASSERT_NO_THROW(task.ApplyOutputOptions(o)) << row.line;
    EXPECT_EQ(row.read(task), row.expected) << row.line;
  }
}

// The task-wide settings given as input lines outlast the output record too.
TEST_F(OptionLinesWin, InputLineWinsOverTheOutputRecord) {
  for (const TRow& row : OutputRows()) {
    // The option name is the text before '='.
    const std::string name = std::string(row.line).substr(0, std::string(row.line).find('='));
    // Only the six task-wide names are tried as input lines; all other rows are skipped.
    if (name != "async" && name != "vsync" && name != "alang" && name != "vlang" && name != "slang" &&
        name != "isync")
      continue;
    TInputOptions in;
    TOutputOptions o = Record();
    AddInputOptionLines(in, o, {row.line});
    TTaskOptions task;
    // The order is input options, then the source size, then the full output record. The line must
    // still hold after the record is applied last.
    task.ApplyInputOptions(in);
    OpenSource(task);
    task.ApplyOutputOptions(o);
    EXPECT_EQ(row.read(task), row.expected) << row.line;
    // The input record starts empty, so its ExtOptions holds exactly the one line.
    EXPECT_EQ(in.ExtOptions, row.line);
  }
}

}  // namespace
