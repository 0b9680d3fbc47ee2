// Cost of the transcoder: TFFmpeg converting a 10-second 1280x720 clip
// (H.264 + AAC) four ways, against a minimal decode-scale-encode loop with
// the same libraries and settings (MinimalLoop.cpp). Prints the time of each
// and their ratio; targets: the transcoder at most 1.10 times the minimal
// loop, stream copy at most 1.2 times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "MinimalLoop.h"
#include "engine/FFmpeg.h"
#include "engine/runtime/FFmpegLoader.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace {

using qv::bench::TMinimalJob;

struct TCase {
  const char* name;
  const char* output;  // file name; the extension chooses the muxer
  const char* video;   // encoder; empty: no video
  const char* audio;
  int width, height;
  bool copy;
};
constexpr TCase kCases[] = {
    {"Mpeg4Aac320x240", "out.mp4", "mpeg4", "aac", 320, 240, false},
    {"H264Aac640x360", "out.mp4", "libx264", "aac", 640, 360, false},
    {"AudioOnlyMp3", "out.mp3", "", "libmp3lame", 0, 0, false},
    {"StreamCopy", "copy.mp4", "", "", 0, 0, true},
};
constexpr const char* kX264Preset = "veryfast";

qv::test::TempDir& Folder() {
  static qv::test::TempDir dir("qvtranscodebench");
  return dir;
}

const std::string& Source() {
  static const std::string path = [] {
    qv::test::MediaSpec s;
    s.container = "mp4";
    s.videoCodec = "libx264";
    s.audioCodec = "aac";
    s.width = 1280;
    s.height = 720;
    s.durationSec = 10.0;
    const auto file = Folder() / "source-720p.mp4";
    qv::test::WriteTestMedia(s, file);
    return file.string();
  }();
  return path;
}

void BM_Transcoder(benchmark::State& state, const TCase& c) {
  const std::string output = (Folder() / (std::string("engine-") + c.output)).string();
  for (auto _ : state) {
    TFFmpeg task;
    TOutputOptions o;
    if (c.copy) {
      o.VideoCodec = o.AudioCodec = "copy";
    } else {
      o.VideoCodec = c.video;
      o.AudioCodec = c.audio;
      if (c.width) o.FrameSize = std::to_string(c.width) + "x" + std::to_string(c.height);
      if (std::string(c.video) == "libx264") o.ExtOptions = std::string("preset=") + kX264Preset;
      if (!*c.video) o.DisableVideo = true;
    }
    if (!task.OpenInputFile(Source(), nullptr) || !task.AddOutputFile(output, &o)) {
      state.SkipWithError(task.LastErrorMessage().c_str());
      return;
    }
    task.Run();
    if (task.Failed()) {
      state.SkipWithError(task.ErrorMessage().c_str());
      return;
    }
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(output));
}

void BM_MinimalLoop(benchmark::State& state, const TCase& c) {
  TMinimalJob job;
  job.input = Source();
  job.output = (Folder() / (std::string("minimal-") + c.output)).string();
  job.videoEncoder = c.video;
  job.audioEncoder = c.audio;
  job.width = c.width;
  job.height = c.height;
  job.copy = c.copy;
  if (job.videoEncoder == "libx264") job.x264Preset = kX264Preset;
  for (auto _ : state) {
    try {
      qv::bench::RunMinimalLoop(job);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(job.output));
}

// Medians of each benchmark, by name.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
  }
  void PrintRatios() const {
    std::printf("\nmedian per conversion, ms (wall / process CPU); ratio transcoder / minimal loop\n");
    for (const TCase& c : kCases) {
      const auto engine = medians_.find(std::string("BM_Transcoder/") + c.name);
      const auto minimal = medians_.find(std::string("BM_MinimalLoop/") + c.name);
      if (engine == medians_.end() || minimal == medians_.end() || minimal->second.real <= 0) continue;
      std::printf("  %-16s transcoder %8.1f / %8.1f   minimal %8.1f / %8.1f   ratio %.3f (wall) %.3f (CPU)  target %.2f\n",
                  c.name, engine->second.real, engine->second.cpu, minimal->second.real, minimal->second.cpu,
                  engine->second.real / minimal->second.real, engine->second.cpu / minimal->second.cpu,
                  c.copy ? 1.2 : 1.10);
    }
  }

 private:
  struct TTimes {
    double real = 0, cpu = 0;
  };
  std::map<std::string, TTimes> medians_;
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
  // Alternating, so that drifts of a shared machine hit both alike.
  for (const TCase& c : kCases) {
    benchmark::RegisterBenchmark((std::string("BM_MinimalLoop/") + c.name).c_str(), BM_MinimalLoop, c)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
        ->UseRealTime()
        ->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark((std::string("BM_Transcoder/") + c.name).c_str(), BM_Transcoder, c)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
        ->UseRealTime()
        ->MeasureProcessCPUTime();
  }
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  FreeFFLogger();
  return 0;
}
