// Loading, closing and attaching, the summary fields and the three records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <vector>

#include "ProbeTestSupport.h"
#include "engine/runtime/FFmpegException.h"
#include "engine/runtime/FFmpegLoader.h"
#include "probe/AVProbe.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// The nine summary fields in declaration order.
std::vector<int64_t> Summary(const TAVProbe& p) {
  return {p.FileSize(),           p.StreamCount(),           p.ProgramCount(),
          p.AudioStreamCount(),   p.VideoStreamCount(),      p.SubtitleStreamCount(),
          p.FirstAudioStreamIndex(), p.FirstVideoStreamIndex(), p.FirstSubtitleStreamIndex()};
}
// Nine -1 values in Summary order: what a probe reports with nothing loaded, after Close, after a
// failed load, and after Close on an attached context.
const std::vector<int64_t> kEmptySummary(9, -1);

// True only when every number is -1 and every string is empty, the state each Get...Info call is
// expected to leave behind when it fails.
bool IsReset(const TFileStreamInfo& i) {
  return i.StartTime == -1 && i.Duration == -1 && i.BitRate == -1 && i.TimeStamp == -1 && i.Year == -1 &&
         i.Track == -1 && i.Title.empty() && i.Author.empty() && i.Copyright.empty() && i.Comment.empty() &&
         i.Album.empty() && i.Genre.empty();
}
bool IsReset(const TAudioStreamInfo& i) {
  return i.Language.empty() && i.CodecName.empty() && i.StreamStartTime == -1 && i.StartTime == -1 &&
         i.StreamDuration == -1 && i.Duration == -1 && i.BitRate == -1 && i.Channels == -1 &&
         i.SampleRate == -1 && i.SampleFormat == -1;
}
bool IsReset(const TVideoStreamInfo& i) {
  // Beyond the shared fields, the video record also needs a -1.0f aspect ratio and -1 in both
  // halves of the frame rate.
  return i.Language.empty() && i.CodecName.empty() && i.StreamStartTime == -1 && i.StartTime == -1 &&
         i.StreamDuration == -1 && i.Duration == -1 && i.BitRate == -1 && i.Height == -1 && i.Width == -1 &&
         i.DisplayAspectRatio == -1.0f && i.PixelFormat == -1 && i.FrameRate.num == -1 && i.FrameRate.den == -1;
}

// Records holding something, to show that a failed query resets them.
TFileStreamInfo FilledFileInfo() {
  // Each filled record sets at least one number and one string, so IsReset fails on it; IsReset
  // passing after a call shows that the call cleared both kinds of field.
  TFileStreamInfo i;
  i.Duration = 5;
  i.Title = "stale";
  return i;
}
TAudioStreamInfo FilledAudioInfo() {
  TAudioStreamInfo i;
  i.SampleRate = 8000;
  i.CodecName = "stale";
  return i;
}
TVideoStreamInfo FilledVideoInfo() {
  TVideoStreamInfo i;
  i.Width = 64;
  i.DisplayAspectRatio = 1.5f;
  i.Language = "stale";
  return i;
}

using AVProbeTest = ProbeTest;

TEST_F(AVProbeTest, EmptyProbeAnswersResetValuesAndSaysSo) {
  TAVProbe probe;
  EXPECT_EQ(Summary(probe), kEmptySummary);
  EXPECT_EQ(probe.FormatContext(), nullptr);
  EXPECT_FALSE(probe.OwnsContext());

  // Each call runs on a fresh probe so that its log is not mixed with another call's; run is true
  // only for the empty answer, and for the Get calls only if the filled record was also reset.
  const struct {
    const char* call;
    std::function<bool(TAVProbe&)> run;  // true when the answer is the empty one
  } calls[] = {
      {"GetFileStreamInfo", [](TAVProbe& p) { auto i = FilledFileInfo(); return !p.GetFileStreamInfo(i) && IsReset(i); }},
      {"GetAudioStreamInfo",
       [](TAVProbe& p) { auto i = FilledAudioInfo(); return !p.GetAudioStreamInfo(-1, i) && IsReset(i); }},
      {"GetVideoStreamInfo",
       [](TAVProbe& p) { auto i = FilledVideoInfo(); return !p.GetVideoStreamInfo(0, i) && IsReset(i); }},
      {"IsAudioStream", [](TAVProbe& p) { return !p.IsAudioStream(0); }},
      {"IsVideoStream", [](TAVProbe& p) { return !p.IsVideoStream(0); }},
      {"FileName", [](TAVProbe& p) { return p.FileName().empty(); }},
      {"FormatName", [](TAVProbe& p) { return p.FormatName().empty(); }},
      {"FormatInfoText", [](TAVProbe& p) { return p.FormatInfoText().empty(); }},
  };
  // Index -1 and index 0 are both answered with "file not loaded.", so the loaded check comes
  // before any index check.
  for (const auto& c : calls) {
    SCOPED_TRACE(c.call);
    TAVProbe p;
    EXPECT_TRUE(c.run(p));
    // An unloaded probe logs a warning, not an error, yet still stores the text as its last error
    // message.
    EXPECT_EQ(TakeLog(&p), (std::vector<LoggedLine>{{llWarning, "file not loaded."}}));
    EXPECT_EQ(p.LastErrorMessage(), "file not loaded.");
  }
}

// Every media file of the shared set loads with the facts it was written with.
TEST_F(AVProbeTest, LoadsEveryFixtureWithItsFacts) {
  for (const FixtureInfo& f : FixtureTable()) {
    // Entries with no container are not media files and are skipped.
    if (f.media.container.empty()) continue;
    SCOPED_TRACE(f.fileName);
    const fs::path& path = FixturePath(f.id);
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(path.string())) << probe.LastErrorMessage();
    EXPECT_TRUE(probe.OwnsContext());
    EXPECT_TRUE(probe.FormatContext()->flags & AVFMT_FLAG_NONBLOCK);
    EXPECT_EQ(probe.ForcedFormatName(), "");
    EXPECT_EQ(probe.FileName(), path.string());
    EXPECT_EQ(probe.FormatName(), f.demuxer);
    EXPECT_EQ(probe.FileSize(), static_cast<int64_t>(fs::file_size(path)));

    const bool video = !f.media.videoCodec.empty(), audio = !f.media.audioCodec.empty();
    // Each fixture has at most one video and one audio stream, so the count is the sum of the two
    // flags; an audio-only file gives 1.
    EXPECT_EQ(probe.StreamCount(), int(video) + int(audio));
    // Only the transport stream container reports a program; every other container reports 0.
    EXPECT_EQ(probe.ProgramCount(), f.media.container == "mpegts" ? 1 : 0);
    EXPECT_EQ(probe.VideoStreamCount(), int(video));
    EXPECT_EQ(probe.AudioStreamCount(), int(audio));
    EXPECT_EQ(probe.SubtitleStreamCount(), 0);
    EXPECT_EQ(probe.FirstSubtitleStreamIndex(), -1);

    TFileStreamInfo file;
    ASSERT_TRUE(probe.GetFileStreamInfo(file));
    // Duration is in microseconds, so dividing by 1e6 gives seconds; a 3 s clip with no jump must
    // read between 2.85 and 3.15.
    EXPECT_NEAR(file.Duration / 1e6, f.media.durationSec + f.media.jumpBySec, 0.15);
    EXPECT_GT(file.BitRate, 0);

    TVideoStreamInfo v;
    // Index -1 asks for the first video stream, and the call succeeds exactly when the fixture has
    // video.
    EXPECT_EQ(probe.GetVideoStreamInfo(-1, v), video);
    if (video) {
      EXPECT_TRUE(probe.IsVideoStream(probe.FirstVideoStreamIndex()));
      EXPECT_FALSE(probe.IsAudioStream(probe.FirstVideoStreamIndex()));
      EXPECT_EQ(v.Width, f.media.width);
      EXPECT_EQ(v.Height, f.media.height);
      // The expected ratio assumes square samples: a 320x240 clip gives 1.3333.
      EXPECT_FLOAT_EQ(v.DisplayAspectRatio, float(double(f.media.width) / f.media.height));
      // av_q2d turns the rational into a double; 30000/1001 gives 29.97, which must match within
      // 0.01.
      EXPECT_NEAR(av_q2d(v.FrameRate), double(f.media.fpsNum) / f.media.fpsDen, 0.01);
      // Motion JPEG pictures are full-range 4:2:0.
      EXPECT_EQ(v.PixelFormat, f.media.videoCodec == "mjpeg" ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P);
      // The codec name only has to contain the fixture's short codec name, because the probe's
      // name may carry more text.
      EXPECT_NE(v.CodecName.find(f.videoCodec), std::string::npos) << v.CodecName;
      // Matroska keeps no duration per stream.
      if (f.media.container != "matroska") {
        EXPECT_NEAR(v.Duration / 1e6, f.media.durationSec + f.media.jumpBySec, 0.15);
      }
    } else {
      EXPECT_EQ(probe.FirstVideoStreamIndex(), -1);
    }
    TAudioStreamInfo a;
    EXPECT_EQ(probe.GetAudioStreamInfo(-1, a), audio);
    if (audio) {
      EXPECT_TRUE(probe.IsAudioStream(probe.FirstAudioStreamIndex()));
      EXPECT_EQ(a.SampleRate, f.media.sampleRate);
      EXPECT_EQ(a.Channels, f.media.channels);
      EXPECT_FALSE(a.CodecName.empty());
    } else {
      EXPECT_EQ(probe.FirstAudioStreamIndex(), -1);
    }

    // Close must bring a loaded probe back to the same empty state as a new one.
    probe.Close();
    EXPECT_EQ(Summary(probe), kEmptySummary);
    EXPECT_EQ(probe.FormatContext(), nullptr);
    EXPECT_FALSE(probe.OwnsContext());
  }
}

TEST_F(AVProbeTest, FileWithoutAStreamOfTheWantedType) {
  const struct {
    Fixture file;
    bool wantVideo;
    const char* message;
  } cases[] = {{Fixture::WavAudio, true, "no video stream."}, {Fixture::VideoOnly, false, "no audio stream."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(FixturePath(c.file).string()));
    EXPECT_EQ(probe.StreamCount(), 1);
    // Drops the lines logged while loading, so the only line left is the one from the query.
    TakeLog(&probe);
    if (c.wantVideo) {
      EXPECT_EQ(probe.VideoStreamCount(), 0);
      EXPECT_EQ(probe.FirstVideoStreamIndex(), -1);
      TVideoStreamInfo v = FilledVideoInfo();
      EXPECT_FALSE(probe.GetVideoStreamInfo(-1, v));
      EXPECT_TRUE(IsReset(v));
    } else {
      EXPECT_EQ(probe.AudioStreamCount(), 0);
      EXPECT_EQ(probe.FirstAudioStreamIndex(), -1);
      TAudioStreamInfo a = FilledAudioInfo();
      EXPECT_FALSE(probe.GetAudioStreamInfo(-1, a));
      EXPECT_TRUE(IsReset(a));
    }
    // A missing stream type is logged as an error, unlike the unloaded case, which is a warning.
    EXPECT_EQ(TakeLog(&probe), (std::vector<LoggedLine>{{llError, c.message}}));
    EXPECT_EQ(probe.LastErrorMessage(), c.message);
  }
}

TEST_F(AVProbeTest, BadStreamIndexesAreRefused) {
  // With two streams, indexes 2 and 7 are out of range, while 0 and 1 are in range but of the
  // wrong type for the query, which gives a different message.
  TAVProbe probe;  // clip.mov: stream 0 video, stream 1 audio
  ASSERT_TRUE(probe.LoadFile(FixturePath(Fixture::MovMpeg4Pcm).string()));
  ASSERT_EQ(probe.StreamCount(), 2);
  const struct {
    const char* message;
    std::function<bool(TAVProbe&)> refused;
  } cases[] = {
      {"stream index #7 is invalid.",
       [](TAVProbe& p) { auto i = FilledAudioInfo(); return !p.GetAudioStreamInfo(7, i) && IsReset(i); }},
      {"stream index #2 is invalid.",
       [](TAVProbe& p) { auto i = FilledVideoInfo(); return !p.GetVideoStreamInfo(2, i) && IsReset(i); }},
      {"stream #0 is not audio stream.",
       [](TAVProbe& p) { auto i = FilledAudioInfo(); return !p.GetAudioStreamInfo(0, i) && IsReset(i); }},
      {"stream #1 is not video stream.",
       [](TAVProbe& p) { auto i = FilledVideoInfo(); return !p.GetVideoStreamInfo(1, i) && IsReset(i); }},
      {"stream index #2 is invalid.", [](TAVProbe& p) { return !p.IsAudioStream(2); }},
      {"stream index #-1 is invalid.", [](TAVProbe& p) { return !p.IsVideoStream(-1); }},
  };
  // Clears the load lines so that each case finds exactly its own single error.
  TakeLog(&probe);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // All cases run on the same probe, so a refusal must not unload the file; the last two checks
    // confirm this.
    EXPECT_TRUE(c.refused(probe));
    EXPECT_EQ(TakeLog(&probe), (std::vector<LoggedLine>{{llError, c.message}}));
    EXPECT_EQ(probe.LastErrorMessage(), c.message);
  }
  // The file stays loaded.
  EXPECT_TRUE(probe.IsAudioStream(1));
  EXPECT_TRUE(probe.IsVideoStream(0));
}

TEST_F(AVProbeTest, OpenFailuresLeaveTheProbeEmpty) {
  TempDir dir;
  // A file cut before its index (the index of clip.mov sits at its end).
  const fs::path cut = dir / "cut.mov";
  {
    // Copies at most 4096 bytes; gcount gives the number actually read, so a shorter source writes
    // only its own length.
    std::ifstream in(FixturePath(Fixture::MovMpeg4Pcm), std::ios::binary);
    std::vector<char> head(4096);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(cut, std::ios::binary).write(head.data(), in.gcount());
  }
  // A directory with a media extension, to make the open fail with the system's directory error.
  fs::create_directory(dir / "folder.mp4");
  const struct {
    fs::path file;
    const char* text;
  } cases[] = {
      {dir / "folder.mp4", "Is a directory"},
      {dir / "missing.mp4", "No such file or directory"},
      {cut, "Invalid data found when processing input"},
      {FixturePath(Fixture::NotMedia), "Invalid data found when processing input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TAVProbe probe;
    // Each case starts from a loaded file to show that a failed load also drops the file loaded
    // before it.
    ASSERT_TRUE(probe.LoadFile(FixturePath(Fixture::WavAudio).string()));
    EXPECT_FALSE(probe.LoadFile(c.file.string()));
    // The expected message is the path, then ": ", then the error text, e.g. ".../missing.mp4: No
    // such file or directory".
    const std::string message = c.file.string() + ": " + c.text;
    EXPECT_EQ(probe.LastErrorMessage(), message);
    const auto log = TakeLog(&probe);
    // Other lines may come before the error, so only the last one is compared.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), (LoggedLine{llError, message}));
    EXPECT_EQ(Summary(probe), kEmptySummary);
    EXPECT_EQ(probe.FormatContext(), nullptr);
    EXPECT_FALSE(probe.OwnsContext());
  }
}

TEST_F(AVProbeTest, UnknownForcedDemuxerIsOnlyStored) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(FixturePath(Fixture::WavAudio).string()));
  TakeLog(&probe);
  // An unknown forced demuxer fails before any open: it logs nothing, stores only the message, and
  // still drops the earlier file.
  EXPECT_FALSE(probe.LoadFile(FixturePath(Fixture::WavAudio).string(), "no-such-demuxer"));
  EXPECT_EQ(probe.LastErrorMessage(), "Unknown input format: no-such-demuxer");
  EXPECT_TRUE(TakeLog(&probe).empty());
  EXPECT_EQ(probe.FormatContext(), nullptr);
  EXPECT_EQ(Summary(probe), kEmptySummary);
}

// Raw PCM has no header: with the demuxer forced, a file of any size loads,
// which shows the size forms exactly.
TEST_F(AVProbeTest, ForcedDemuxerAndFileSizeForms) {
  TempDir dir;
  const struct {
    int64_t bytes;
    const char* line;
  } cases[] = {{1024, "File Size: 1024 Byte"}, {1025, "File Size: 1.00 KB"}, {1048576, "File Size: 1024.00 KB"},
               {1048577, "File Size: 1.00 MB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const fs::path file = dir / ("raw-" + std::to_string(c.bytes) + ".pcm");
    // Writes c.bytes zero bytes, which the forced s16le demuxer accepts as samples.
    std::ofstream(file, std::ios::binary) << std::string(static_cast<size_t>(c.bytes), '\0');
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(file.string(), "s16le")) << probe.LastErrorMessage();
    EXPECT_EQ(probe.ForcedFormatName(), "s16le");
    EXPECT_EQ(probe.FormatName(), "s16le");
    EXPECT_EQ(probe.FileSize(), c.bytes);
    const auto lines = SplitLines(probe.FormatInfoText());
    ASSERT_GE(lines.size(), 4u);
    // The size is the fourth line, after the file name, the format name and the long format name.
    EXPECT_EQ(lines[3], c.line);
    probe.Close();
    // Close also forgets the forced demuxer name.
    EXPECT_EQ(probe.ForcedFormatName(), "");
  }
}

TEST_F(AVProbeTest, FileInfoReadsTheContainerTags) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(ProbeFilePath(ProbeFile::Stamped).string()));
  TFileStreamInfo i;
  ASSERT_TRUE(probe.GetFileStreamInfo(i));
  EXPECT_EQ(i.TimeStamp, 1719835200);  // 2024-07-01 12:00:00 UTC
  // Year and track come from the spec's "2023-05-01" date and "3/12" track tags; album and genre
  // are not set, so they read as empty strings.
  EXPECT_EQ(i.Year, 2023);
  EXPECT_EQ(i.Track, 3);
  EXPECT_EQ(i.Title, "Stamped");
  EXPECT_EQ(i.Author, "Ann Artist");
  EXPECT_EQ(i.Comment, "probe test");
  EXPECT_EQ(i.Copyright, "(c) Quorvex");
  EXPECT_EQ(i.Album, "");
  EXPECT_EQ(i.Genre, "");

  // Values of the shared set go through byte for byte.
  ASSERT_TRUE(probe.LoadFile(FixturePath(Fixture::Metadata).string()));
  ASSERT_TRUE(probe.GetFileStreamInfo(i));
  EXPECT_EQ(i.Author, "Zoë Tester");
  EXPECT_EQ(i.Year, 2024);
  EXPECT_EQ(i.Track, 7);
  // This file's time stamp reads 0, the same value the precedence test expects when no time stamp
  // tag parses.
  EXPECT_EQ(i.TimeStamp, 0);
}

// Which tag each fact comes from, on tags set directly on an attached context.
TEST_F(AVProbeTest, FileInfoTagPrecedence) {
  auto context = OpenContext(FixturePath(Fixture::WavAudio));
  ASSERT_TRUE(context);
  const struct {
    std::vector<std::pair<const char*, const char*>> tags;
    std::function<bool(const TFileStreamInfo&)> holds;
    const char* what;
  } cases[] = {
      {{{"author", "Au"}, {"artist", "Ar"}}, [](auto& i) { return i.Author == "Au"; }, "author before artist"},
      {{{"ARTIST", "Ar"}}, [](auto& i) { return i.Author == "Ar"; }, "keys match in any case"},
      {{{"date", "2021-02-03"}, {"year", "1999"}}, [](auto& i) { return i.Year == 2021; }, "date before year"},
      {{{"date", "unknown"}, {"year", "1998"}}, [](auto& i) { return i.Year == 1998; }, "year when date has none"},
      {{{"track", "04/10"}}, [](auto& i) { return i.Track == 4; }, "track of a total"},
      {{{"creation_time", "2000-01-01T00:00:00Z"}}, [](auto& i) { return i.TimeStamp == 946684800; }, "time stamp"},
      {{{"creation_time", "yesterday"}}, [](auto& i) { return i.TimeStamp == 0; }, "no time stamp"},
      {{}, [](auto& i) { return i.Year == 0 && i.Track == 0 && i.TimeStamp == 0 && i.Author.empty(); }, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Frees the previous case's tags, so each case sees only its own.
    ff::av_dict_free(&context->metadata);
    for (auto [key, value] : c.tags) ff::av_dict_set(&context->metadata, key, value, 0);
    TAVProbe probe;
    // A fresh probe per case, attached without loading, so no answer carries over from an earlier
    // case.
    probe.AttachContext(context.get());
    TFileStreamInfo i;
    ASSERT_TRUE(probe.GetFileStreamInfo(i));
    EXPECT_TRUE(c.holds(i));
  }
}

TEST_F(AVProbeTest, UnknownDurationIsMinusOne) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(ProbeFilePath(ProbeFile::UnknownDuration).string()));
  TFileStreamInfo file;
  ASSERT_TRUE(probe.GetFileStreamInfo(file));
  EXPECT_EQ(file.Duration, -1);
  TVideoStreamInfo v;
  ASSERT_TRUE(probe.GetVideoStreamInfo(-1, v));
  // StreamDuration passes the raw unknown value through, while Duration converts it to -1.
  EXPECT_EQ(v.StreamDuration, AV_NOPTS_VALUE);
  EXPECT_EQ(v.Duration, -1);
  EXPECT_EQ(v.Width, 160);
}

TEST_F(AVProbeTest, StreamLanguage) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(ProbeFilePath(ProbeFile::LanguageOnly).string()));
  TAudioStreamInfo a;
  ASSERT_TRUE(probe.GetAudioStreamInfo(-1, a));
  EXPECT_EQ(a.Language, "eng");
  EXPECT_EQ(a.SampleRate, 48000);
}

TEST_F(AVProbeTest, AttachedContextIsDescribedButNeverClosed) {
  const fs::path& path = FixturePath(Fixture::MovMpeg4Pcm);
  auto context = OpenContext(path);
  ASSERT_TRUE(context);
  {
    TAVProbe probe;
    // An attached context is described like a loaded one but is not owned.
    probe.AttachContext(context.get());
    EXPECT_FALSE(probe.OwnsContext());
    EXPECT_EQ(probe.FormatContext(), context.get());
    EXPECT_EQ(probe.StreamCount(), 2);
    EXPECT_EQ(probe.FileName(), path.string());
    EXPECT_EQ(probe.FileSize(), static_cast<int64_t>(fs::file_size(path)));
    // Close on an attached probe empties it without closing the context, so it can be attached
    // again.
    probe.Close();
    EXPECT_EQ(Summary(probe), kEmptySummary);
    probe.AttachContext(context.get());
  }  // destroyed while attached
  // The context is still open and readable.
  qv::PacketPtr packet(ff::av_packet_alloc());
  // Reading a packet succeeds only because neither Close nor the destructor closed the attached
  // context.
  EXPECT_EQ(ff::av_read_frame(context.get(), packet.get()), 0);

  // Attaching a probe's own context to itself keeps it loaded and owned.
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(path.string()));
  // Attaching a probe's own context must not drop it: the probe still owns it and stays loaded.
  probe.AttachContext(probe.FormatContext());
  EXPECT_TRUE(probe.OwnsContext());
  EXPECT_EQ(probe.StreamCount(), 2);
}

// Another component's context is only read: the time-base guard works on a copy.
TEST_F(AVProbeTest, TimeBaseGuardLeavesTheContextAlone) {
  auto context = OpenContext(FixturePath(Fixture::MovMpeg4Pcm));
  ASSERT_TRUE(context);
  AVStream* audio = context->streams[1];
  const AVRational original = audio->time_base;
  const int64_t ticks = audio->duration;
  const struct {
    AVRational timeBase;
    int64_t durationUs;
  } cases[] = {{{44100, 0}, ticks * 1000000}, {{0, 0}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeBase.num);
    audio->time_base = c.timeBase;
    TAVProbe probe;
    probe.AttachContext(context.get());
    TAudioStreamInfo a;
    ASSERT_TRUE(probe.GetAudioStreamInfo(1, a));
    EXPECT_EQ(a.StreamDuration, ticks);
    EXPECT_EQ(a.Duration, c.durationUs);
    EXPECT_FALSE(probe.FormatInfoText().empty());
    // The probe must leave the stream's time base as it found it, denominator still 0, even after
    // building the description text.
    EXPECT_EQ(audio->time_base.num, c.timeBase.num);
    EXPECT_EQ(audio->time_base.den, 0);
  }
  // Restores the time base so the context is left as it was opened.
  audio->time_base = original;
}

TEST_F(AVProbeTest, DisplayAspectRatioFromTheCodecSampleAspectRatio) {
  auto context = OpenContext(FixturePath(Fixture::MovMpeg4Pcm));  // 320x240
  ASSERT_TRUE(context);
  AVCodecParameters* par = context->streams[0]->codecpar;
  const struct {
    AVRational sar;
    float dar;
  } cases[] = {{{1, 1}, 320.0f / 240}, {{4, 3}, 16.0f / 9}, {{0, 1}, 0.0f}, {{1, 0}, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sar.num << ":" << c.sar.den);
    par->sample_aspect_ratio = c.sar;
    TAVProbe probe;
    probe.AttachContext(context.get());
    TVideoStreamInfo v;
    ASSERT_TRUE(probe.GetVideoStreamInfo(0, v));
    EXPECT_FLOAT_EQ(v.DisplayAspectRatio, c.dar);
  }
}

TEST_F(AVProbeTest, MissingLibrariesRaiseInOrderAndKeepTheState) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(FixturePath(Fixture::MovMpeg4Pcm).string()));
  const struct {
    std::vector<TLibraryKind> unload;
    const char* message;
  } cases[] = {
      {{lkSwScale}, "LibSwScale not loaded."},
      {{lkAVUtil}, "LibAVUtil not loaded."},
      {{lkAVFormat, lkSwScale}, "LibAVFormat not loaded."},
      {{lkAVCodec, lkAVFormat}, "LibAVCodec not loaded."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Unloads one or two libraries; in the two-library cases the message names only one, which
    // shows the order the checks run in.
    for (TLibraryKind k : c.unload) FFLoader().UnloadLibrary(k);
    for (int attach = 0; attach < 2; ++attach) {
      // LoadFile and AttachContext must both throw with the same message; ADD_FAILURE is reached
      // only if no exception is thrown.
      try {
        if (attach)
          probe.AttachContext(nullptr);
        else
          probe.LoadFile(FixturePath(Fixture::WavAudio).string());
        ADD_FAILURE() << "no exception";
      } catch (const FFmpegException& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
    // Reloads the set before the next case, so each case starts with every library present.
    ASSERT_TRUE(FFLoader().LoadLibraries(ConversionLibrarySet)) << FFLoader().LastErrorMessage();
    // The throw leaves the first load intact, owned and with its two streams.
    EXPECT_EQ(probe.StreamCount(), 2);
    EXPECT_TRUE(probe.OwnsContext());
  }
  EXPECT_EQ(probe.FormatName(), "mov,mp4,m4a,3gp,3g2,mj2");
}

}  // namespace
}  // namespace qv::test
