// Plays a 1920x1080 H.264 clip with AAC sound for 10 s through the play
// context with a sink that only counts and SDL's dummy audio driver, then
// prints one line: pictures shown, pictures late or dropped, and the
// process's CPU time as a share of one core.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/runtime/FFLogger.h"
#include "engine/runtime/FFmpegLoader.h"
#include "player/PlayContext.h"
#include "support/BenchSupport.h"
#include "support/Fixtures.h"

namespace {

class TCountingSink : public qv::IVideoSink {
 public:
  void Present(const TFrameBitmap&, const qv::TPresentation& where) override {
    if (!where.repeat) ++presented;
  }
  std::atomic<int64_t> presented{0};
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

}  // namespace

int main() {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (!FFLoader().LoadLibraries(PlaybackLibrarySet)) {
    std::fprintf(stderr, "%s\n", FFLoader().LastErrorMessage().c_str());
    return 1;
  }
  FFLogger()->SetLogLevel(llError);
  constexpr double kSeconds = 10;
  qv::test::MediaSpec media;
  media.container = "mp4";
  media.videoCodec = "libx264";
  media.audioCodec = "aac";
  media.width = 1920;
  media.height = 1080;
  media.durationSec = kSeconds + 2;
  const auto file = qv::bench::BenchFolder() / "fullhd-12s.mp4";
  qv::test::WriteTestMedia(media, file);

  TCountingSink sink;
  qv::TPlayerEventQueue events;
  std::string error;
  const double cpuBefore = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  auto player = qv::TPlayContext::Create(file.string(), {}, &sink, &events, false, error);
  if (!player) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
  const int64_t shown = player->PicturesShown(), late = player->PicturesLate();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds() - cpuBefore;
  player.reset();
  std::printf("player: %lld pictures shown, %lld late or dropped, CPU %.0f%% of one core\n",
              static_cast<long long>(shown), static_cast<long long>(late), 100 * cpu / wall);
  return 0;
}
