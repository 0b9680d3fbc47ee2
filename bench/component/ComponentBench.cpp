// Throughput of the component with two tasks: two 10-second 1280x720
// conversions (MPEG-4 video and AAC audio in MP4, the same size) run with
// StartTask(2), side by side on worker threads, and with StartTask(0), one
// after the other on the calling thread. Prints seconds of media converted
// per second of each and their ratio.
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "engine/component/ConvertEngine.h"
#include "support/BenchSupport.h"

namespace {

using qv::bench::BenchFolder;

constexpr double kSourceSeconds = 10.0;
constexpr int kTasks = 2;

const std::filesystem::path& Source() {
  static const std::filesystem::path file =
      qv::bench::WriteClip720p("source-720p.mp4", "mpeg4", "aac", kSourceSeconds, 4000000);
  return file;
}

// Converts the source kTasks times with StartTask(parallel).
void ConvertTwice(benchmark::State& state, int parallel) {
  for (auto _ : state) {
    TConvertEngine engine;
    TOutputOptions o;
    o.VideoCodec = "mpeg4";
    o.VideoBitrate = 3000000;
    o.AudioCodec = "aac";
    o.AudioBitrate = 128000;
    for (int i = 0; i < kTasks; ++i) {
      const int task = engine.AddTask(Source().string());
      const std::string out = (BenchFolder() / ("out" + std::to_string(i) + ".mp4")).string();
      if (task < 0 || !engine.SetOutputFile(task, out, &o)) {
        state.SkipWithError(engine.LastErrorMessage().c_str());
        return;
      }
    }
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false, failed = false;
    engine.OnTerminate = [&](TCustomConvertEngine*, const TTerminateInfo& info) {
      std::lock_guard lock(mutex);
      if (info.TaskIndex >= 0 && !info.Finished) failed = true;
      if (info.TaskIndex == -1) done = true;
      ended.notify_all();
    };
    engine.StartTask(parallel);
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return done; });
    if (failed) state.SkipWithError("a conversion failed");
  }
  state.counters["media_s_per_s"] = benchmark::Counter(
      kSourceSeconds * kTasks * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TwoTasksParallel(benchmark::State& state) {
  ConvertTwice(state, 2);
}
void BM_TwoTasksOneAfterTheOther(benchmark::State& state) {
  ConvertTwice(state, 0);
}

BENCHMARK(BM_TwoTasksOneAfterTheOther)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_TwoTasksParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// The median wall time of each, and their ratio.
void PrintRatio(const qv::bench::TMedianReporter& reporter) {
  const qv::bench::TMedian* serial = reporter.Median("BM_TwoTasksOneAfterTheOther");
  const qv::bench::TMedian* parallel = reporter.Median("BM_TwoTasksParallel");
  if (!serial || !parallel || parallel->real <= 0) return;
  const double media = kSourceSeconds * kTasks;
  std::printf(
      "\n%d conversions of %.0f s of 1280x720, median wall time:\n"
      "  StartTask(0)  %.0f ms  (%.2f s of media per s)\n"
      "  StartTask(2)  %.0f ms  (%.2f s of media per s)\n"
      "  throughput ratio StartTask(2) / StartTask(0): %.2f\n",
      kTasks, kSourceSeconds, serial->real, media / (serial->real / 1000), parallel->real,
      media / (parallel->real / 1000), serial->real / parallel->real);
}

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunBenchMain(argc, argv,
                                 {.prepare = [] { Source(); },  // written before any timing starts
                                  .summary = PrintRatio,
                                  .output = benchmark::ConsoleReporter::OO_Tabular});
}
