// The fixture table and where the files are found or made.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace qv::test {
namespace {

// Fills only the container and the two codecs; every other field keeps MediaSpec's defaults of
// 320x240 pictures at 25 fps, 44100 Hz stereo and 3 s of content.
MediaSpec Media(std::string container, std::string video, std::string audio) {
  MediaSpec s;
  s.container = std::move(container);
  s.videoCodec = std::move(video);
  s.audioCodec = std::move(audio);
  return s;
}

std::vector<FixtureInfo> MakeTable() {
  std::vector<FixtureInfo> t;
  // The last three strings are what probing must report, and they can differ from the encoder
  // named in the spec: "libx264" writes a stream that probes as "h264", and "libmp3lame" one that
  // probes as "mp3".
  auto add = [&](Fixture id, const char* name, MediaSpec s, const char* demuxer, const char* v, const char* a) {
    t.push_back(FixtureInfo{id, name, std::move(s), demuxer, v, a});
  };

  add(Fixture::MovMpeg4Pcm, "clip.mov", Media("mov", "mpeg4", "pcm_s16le"), kMov, "mpeg4", "pcm_s16le");
  // MOV and MP4 files both probe as the one demuxer kMov, so only the container given to the
  // writer tells them apart.
  add(Fixture::Mp4H264Aac, "clip.mp4", Media("mp4", "libx264", "aac"), kMov, "h264", "aac");
  {
    // Two seconds of content, the second one presented 12 s later.
    MediaSpec s = Media("mpegts", "mpeg2video", "mp2");
    s.sampleRate = 48000;
    s.durationSec = 2.0;
    // With 2 s of content, the first second is presented at 0 to 1 s and the second at 13 to 14 s.
    s.jumpAtSec = 1.0;
    s.jumpBySec = 12.0;
    add(Fixture::TsTimestampJump, "jump.ts", s, "mpegts", "mpeg2video", "mp2");
  }
  // No video codec, so the loop at the end zeroes this row's picture size.
  add(Fixture::WavAudio, "tone.wav", Media("wav", "", "pcm_s16le"), "wav", "", "pcm_s16le");
  {
    MediaSpec s = Media("mp3", "", "libmp3lame");
    s.audioBitRate = 128000;
    add(Fixture::Mp3Audio, "tone.mp3", s, "mp3", "", "mp3");
  }
  add(Fixture::VideoOnly, "video-only.mp4", Media("mp4", "mpeg4", ""), kMov, "mpeg4", "");
  {
    MediaSpec s = Media("mp4", "mpeg4", "aac");
    // 639 is not a multiple of 2, unlike every other size in the table except the MJPEG row.
    s.width = 639;
    s.height = 480;
    add(Fixture::OddWidth, "odd-width.mp4", s, kMov, "mpeg4", "aac");
  }
  {
    MediaSpec s = Media("mp4", "mpeg4", "aac");
    s.sampleRate = 48000;
    // Six channels at 48000 Hz; per the header, an LFE channel carries kLfeToneHz instead of
    // kToneHz.
    s.channels = 6;
    add(Fixture::Surround51, "surround-51.mp4", s, kMov, "mpeg4", "aac");
  }
  {
    MediaSpec s = Media("mp4", "libx264", "aac");
    s.width = 1920;
    s.height = 1080;
    s.durationSec = 1.0;
    add(Fixture::FullHd, "fullhd.mp4", s, kMov, "h264", "aac");
  }
  {
    MediaSpec s = Media("mp4", "mpeg4", "aac");
    s.fpsNum = 30000;
    // 30000/1001 is about 29.97 pictures per second, a rate that no integer fps can express.
    s.fpsDen = 1001;
    add(Fixture::Ntsc30000, "ntsc-29.97.mp4", s, kMov, "mpeg4", "aac");
  }
  {
    MediaSpec s = Media("mp4", "mpeg4", "aac");
    s.durationSec = 1.0;
    // The artist holds a non-ASCII letter, so the tags also test UTF-8 round trips.
    s.metadata = {{"title", "Quorvex Test Clip"}, {"artist", "Zoë Tester"}, {"album", "Fixtures"},
                  {"genre", "Test Tones"}, {"date", "2024"}, {"track", "7"}};
    add(Fixture::Metadata, "tagged.mp4", s, kMov, "mpeg4", "aac");
  }
  {
    MediaSpec s = Media("mov", "mpeg4", "pcm_s16le");
    s.durationSec = 1.0;
    add(Fixture::NonAsciiName, "clip-äöü-日本.mov", s, kMov, "mpeg4", "pcm_s16le");
  }
  {
    // The index sits at the front, so the file opens and promises 3 s, but
    // the data ends early.
    MediaSpec s = Media("mp4", "mpeg4", "aac");
    s.fastStart = true;
    // Half of the bytes of a default 3 s file are kept, while the index written at the front still
    // describes all of it.
    s.keepFraction = 0.5;
    add(Fixture::Truncated, "truncated.mp4", s, kMov, "mpeg4", "aac");
  }
  {
    // Default-constructed, so the container is empty and only `text` is written; the empty demuxer
    // and codecs mean that nothing is expected to probe.
    MediaSpec s;
    s.text = "These are notes, not a movie.\nQuorvex should refuse this file politely.\n";
    s.durationSec = 0;
    s.width = s.height = 0;
    s.sampleRate = s.channels = 0;
    add(Fixture::NotMedia, "not-media.mov", s, "", "", "");
  }
  {
    MediaSpec s = Media("mpegts", "libx264", "mp2");
    s.sampleRate = 48000;
    // From 1.5 s on, the pictures change from the default 320x240 to 352x288 within the one
    // stream.
    s.sizeChangeAtSec = 1.5;
    s.width2 = 352;
    s.height2 = 288;
    add(Fixture::SizeChange, "size-change.ts", s, "mpegts", "h264", "mp2");
  }
  {
    MediaSpec s = Media("wav", "", "pcm_s16le");
    s.channels = 1;
    s.durationSec = 1.5;
    add(Fixture::MonoVoice, "mono.wav", s, "wav", "", "pcm_s16le");
  }
  {
    // A camera file whose sound starts half a second after the picture.
    MediaSpec s = Media("mov", "mpeg4", "pcm_s16le");
    s.sampleRate = 48000;
    s.durationSec = 2.0;
    s.audioStartSec = 0.5;
    add(Fixture::LateAudio, "late-audio.mov", s, kMov, "mpeg4", "pcm_s16le");
  }
  {
    MediaSpec s = Media("mov", "mpeg4", "pcm_s16le");
    s.sampleRate = 48000;
    s.durationSec = 2.0;
    // The picture runs for 2.0 s and the sound stops at 1.7 s, leaving 0.3 s of picture without
    // sound.
    s.audioEndSec = 1.7;
    add(Fixture::ShortAudio, "short-audio.mov", s, kMov, "mpeg4", "pcm_s16le");
  }
  {
    // Opus begins with pre-skip samples that decoders drop.
    MediaSpec s = Media("matroska", "mpeg4", "libopus");
    s.sampleRate = 48000;
    s.durationSec = 2.0;
    add(Fixture::OpusMatroska, "opus.mkv", s, "matroska,webm", "mpeg4", "opus");
  }
  {
    MediaSpec s = Media("matroska", "mpeg4", "mp2");
    // 32000 Hz differs from both 44100 and 48000.
    s.sampleRate = 32000;
    s.durationSec = 2.0;
    add(Fixture::Audio32k, "audio-32k.mkv", s, "matroska,webm", "mpeg4", "mp2");
  }
  {
    MediaSpec s = Media("mp4", "mpeg4", "aac");
    // fpsDen keeps its default of 1, so this is exactly 30 fps.
    s.fpsNum = 30;
    s.sampleRate = 48000;
    s.durationSec = 2.0;
    add(Fixture::Video30Fps, "30fps.mp4", s, kMov, "mpeg4", "aac");
  }
  {
    MediaSpec s = Media("avi", "mjpeg", "pcm_s16le");
    // Both sides are odd.
    s.width = 353;
    s.height = 287;
    s.durationSec = 1.0;
    add(Fixture::OddSizeMjpeg, "odd-size.avi", s, "avi", "mjpeg", "pcm_s16le");
  }
  {
    // A wide picture between black bars, the bars off the codec's block grid.
    MediaSpec s = Media("mp4", "mpeg4", "");
    // Of the default 240 rows, 240 - 30 - 34 = 176 are left for the pattern and its marker.
    s.barTop = 30;
    s.barBottom = 34;
    s.durationSec = 1.0;
    add(Fixture::Letterbox, "letterbox.mp4", s, kMov, "mpeg4", "");
  }
  {
    MediaSpec s = Media("mp4", "mpeg4", "");
    s.dark = true;
    s.durationSec = 1.0;
    add(Fixture::DarkScene, "dark-scene.mp4", s, kMov, "mpeg4", "");
  }
  // Zeroes the picture size of rows without video and the sample rate and channel count of rows
  // without audio, so a row's numbers match ProbedMedia, whose fields stay 0 for a missing stream.
  for (FixtureInfo& f : t) {
    if (f.media.videoCodec.empty()) f.media.width = f.media.height = 0;
    if (f.media.audioCodec.empty()) f.media.sampleRate = f.media.channels = 0;
  }
  return t;
}

// The error_code overloads keep a missing folder or file from throwing; any file that is absent,
// not a regular file or empty makes the whole set count as missing.
bool AllPresent(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const FixtureInfo& f : FixtureTable()) {
    const auto p = dir / std::filesystem::path(f.fileName);
    if (!std::filesystem::is_regular_file(p, ec) || std::filesystem::file_size(p, ec) == 0) return false;
  }
  return true;
}

}  // namespace

void PrintTo(const FixtureInfo& f, std::ostream* os) { *os << f.fileName; }

// A function-local static is built once even when several threads ask at the same time, and its
// rows and their string pointers stay valid until the program ends.
const std::vector<FixtureInfo>& FixtureTable() {
  static const std::vector<FixtureInfo> table = MakeTable();
  return table;
}

// Linear search over the table; a Fixture value without a row throws std::out_of_range.
const FixtureInfo& FixtureFacts(Fixture f) {
  for (const FixtureInfo& i : FixtureTable())
    if (i.id == f) return i;
  throw std::out_of_range("fixture not in the table");
}

// Threads take rows from a shared atomic counter, so each row is written by exactly one thread. A
// failure does not stop the other rows: only the first exception is kept, and it is rethrown after
// every thread has finished.
void WriteAllFixtures(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const auto& table = FixtureTable();
  std::atomic<size_t> next{0};
  std::mutex lock;
  std::exception_ptr failure;
  auto work = [&] {
    // The post-increment hands each thread a distinct index; a thread stops once the counter
    // passes the table size.
    for (size_t i; (i = next++) < table.size();) {
      try {
        WriteTestMedia(table[i].media, dir / std::filesystem::path(table[i].fileName));
      } catch (...) {
        std::lock_guard g(lock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  // hardware_concurrency may report 0, hence the lower bound of 1; on 8 cores, n is 4, which means
  // 3 extra threads plus the calling one.
  const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < n; ++i) threads.emplace_back(work);
  // The calling thread works too, which is why the loop above starts at 1.
  work();
  for (auto& th : threads) th.join();
  // Rethrown only after every join, because destroying a joinable std::thread would call
  // std::terminate.
  if (failure) std::rethrow_exception(failure);
}

// The folder choice and the map are made once per process; the statics keep the generated folder
// and the paths alive until exit. If generation throws inside call_once, the flag stays unset and
// the next call tries again.
const std::filesystem::path& FixturePath(Fixture f) {
  static std::once_flag once;
  static std::unique_ptr<TempDir> generated;
  static std::map<Fixture, std::filesystem::path> paths;
  std::call_once(once, [] {
    std::filesystem::path dir;
    const char* env = std::getenv("QUORVEX_FIXTURES_DIR");
    // A set, non-empty variable is used only when every file of the table is present there;
    // otherwise the whole set is generated.
    if (env && *env && AllPresent(env)) {
      dir = env;
    } else {
      generated = std::make_unique<TempDir>("qvfixtures");
      WriteAllFixtures(generated->path());
      dir = generated->path();
    }
    for (const FixtureInfo& i : FixtureTable()) paths[i.id] = dir / std::filesystem::path(i.fileName);
  });
  // at() throws std::out_of_range for a Fixture that has no row.
  return paths.at(f);
}

}  // namespace qv::test
