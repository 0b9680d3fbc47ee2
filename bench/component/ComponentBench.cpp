// Throughput of the component with two tasks: two 10-second 1280x720
// conversions (MPEG-4 video and AAC audio in MP4, the same size) run with
// StartTask(2), side by side on worker threads, and with StartTask(0), one
// after the other on the calling thread. Prints seconds of media converted
// per second of each and their ratio.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "engine/ConvertEngine.h"
#include "engine/runtime/FFLogger.h"
#include "engine/runtime/FFmpegLoader.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace {

constexpr double kSourceSeconds = 10.0;
constexpr int kTasks = 2;

qv::test::TempDir& Folder() {
  static qv::test::TempDir dir("qvcomponentbench");
  return dir;
}

const std::filesystem::path& Source() {
  static const std::filesystem::path file = [] {
    qv::test::MediaSpec spec;
    spec.container = "mp4";
    spec.videoCodec = "mpeg4";
    spec.audioCodec = "aac";
    spec.width = 1280;
    spec.height = 720;
    spec.videoBitRate = 4000000;
    spec.durationSec = kSourceSeconds;
    const std::filesystem::path path = Folder() / "source-720p.mp4";
    qv::test::WriteTestMedia(spec, path);
    return path;
  }();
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
      const std::string out = (Folder() / ("out" + std::to_string(i) + ".mp4")).string();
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

// Keeps the median wall time of each benchmark and prints the ratio.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  TRatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  void PrintRatio() const {
    const auto serial = medians_.find("BM_TwoTasksOneAfterTheOther");
    const auto parallel = medians_.find("BM_TwoTasksParallel");
    if (serial == medians_.end() || parallel == medians_.end() || parallel->second <= 0) return;
    const double media = kSourceSeconds * kTasks;
    std::printf(
        "\n%d conversions of %.0f s of 1280x720, median wall time:\n"
        "  StartTask(0)  %.0f ms  (%.2f s of media per s)\n"
        "  StartTask(2)  %.0f ms  (%.2f s of media per s)\n"
        "  throughput ratio StartTask(2) / StartTask(0): %.2f\n",
        kTasks, kSourceSeconds, serial->second, media / (serial->second / 1000), parallel->second,
        media / (parallel->second / 1000), serial->second / parallel->second);
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!FFLoader().LoadLibraries(ConversionLibrarySet)) {
    std::fprintf(stderr, "%s\n", FFLoader().LastErrorMessage().c_str());
    return 1;
  }
  FFLogger()->SetLogLevel(llError);
  FFLogger()->SetTriggerEventInMainThread(false);
  Source();  // written before any timing starts
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  benchmark::Shutdown();
  FreeFFLogger();
  FFLoader().UnloadLibraries(ConversionLibrarySet);
  return 0;
}
