// Cost of the transcoder: TFFmpeg converting a 10-second 1280x720 clip
// (H.264 + AAC) four ways, against a minimal decode-scale-encode loop with
// the same libraries and settings (MinimalLoop.cpp). Prints the time of each
// and their ratio; targets: the transcoder at most 1.10 times the minimal
// loop, stream copy at most 1.2 times.
#include <cstdio>
#include <filesystem>
#include <string>

#include "MinimalLoop.h"
#include "engine/transcode/FFmpeg.h"
#include "support/BenchSupport.h"

namespace {

using qv::bench::BenchFolder;
using qv::bench::TMinimalJob;

// One conversion that both benchmarks run with the same settings. A width of 0 keeps the source
// size, and copy makes both paths ignore the codec fields.
struct TCase {
  const char* name;
  const char* output;  // file name; the extension chooses the muxer
  const char* video;   // encoder; empty: no video
  const char* audio;
  int width, height;
  bool copy;
};
// Each name is appended to both benchmarks' registered names, and PrintRatios uses those names to
// pair the two medians of one case.
constexpr TCase kCases[] = {
    {"Mpeg4Aac320x240", "out.mp4", "mpeg4", "aac", 320, 240, false},
    {"H264Aac640x360", "out.mp4", "libx264", "aac", 640, 360, false},
    {"AudioOnlyMp3", "out.mp3", "", "libmp3lame", 0, 0, false},
    {"StreamCopy", "copy.mp4", "", "", 0, 0, true},
};
// Both paths are given this preset, so libx264 encodes at the same speed setting in each.
constexpr const char* kX264Preset = "veryfast";

// The clip is written once, on the first call; main makes that call in prepare, so its cost never
// falls inside a timed run.
const std::string& Source() {
  static const std::string path =
      qv::bench::WriteClip720p("source-720p.mp4", "libx264", "aac", 10.0).string();
  return path;
}

// Each iteration builds a new TFFmpeg, so setting up and opening the files count in the time, as
// they do in the minimal loop. The "engine-" prefix keeps this output apart from the minimal
// loop's.
void BM_Transcoder(benchmark::State& state, const TCase& c) {
  const std::string output = (BenchFolder() / (std::string("engine-") + c.output)).string();
  for (auto _ : state) {
    TFFmpeg task;
    TOutputOptions o;
    if (c.copy) {
      o.VideoCodec = o.AudioCodec = "copy";
    } else {
      o.VideoCodec = c.video;
      o.AudioCodec = c.audio;
      // The frame size is given as width x height, for example 640x360; it stays unset when the
      // width is 0.
      if (c.width) o.FrameSize = std::to_string(c.width) + "x" + std::to_string(c.height);
      if (std::string(c.video) == "libx264") o.ExtOptions = std::string("preset=") + kX264Preset;
      // An empty video encoder disables video, as in the MP3 case.
      if (!*c.video) o.DisableVideo = true;
    }
    // A setup failure marks the benchmark as skipped, so no median is kept and PrintRatios leaves
    // the case out.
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
  // The size of the last output is reported so that the two paths' files can be compared.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(output));
}

void BM_MinimalLoop(benchmark::State& state, const TCase& c) {
  TMinimalJob job;
  job.input = Source();
  job.output = (BenchFolder() / (std::string("minimal-") + c.output)).string();
  job.videoEncoder = c.video;
  job.audioEncoder = c.audio;
  job.width = c.width;
  job.height = c.height;
  job.copy = c.copy;
  // The preset is set only for libx264, as in BM_Transcoder.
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

void PrintRatios(const qv::bench::TMedianReporter& reporter) {
  std::printf("\nmedian per conversion, ms (wall / process CPU); ratio transcoder / minimal loop\n");
  for (const TCase& c : kCases) {
    const qv::bench::TMedian* engine = reporter.Median(std::string("BM_Transcoder/") + c.name);
    const qv::bench::TMedian* minimal = reporter.Median(std::string("BM_MinimalLoop/") + c.name);
    // Cases with a missing median, whether skipped or filtered out, are not printed. The target is
    // 1.2 for stream copy and 1.10 for the others.
    if (!engine || !minimal || minimal->real <= 0) continue;
    std::printf(
        "  %-16s transcoder %8.1f / %8.1f   minimal %8.1f / %8.1f   ratio %.3f (wall) %.3f (CPU)  target "
        "%.2f\n",
        c.name, engine->real, engine->cpu, minimal->real, minimal->cpu, engine->real / minimal->real,
        engine->cpu / minimal->cpu, c.copy ? 1.2 : 1.10);
  }
}

// Alternating, so that drifts of a shared machine hit both alike.
void RegisterBenchmarks() {
  // Each case gets a minimal-loop benchmark and a transcoder benchmark, registered in that order.
  // Each repetition is one conversion, timed by wall time and by process CPU time, so the codecs'
  // own threads count too.
  for (const TCase& c : kCases)
    for (benchmark::internal::Benchmark* b :
         {benchmark::RegisterBenchmark((std::string("BM_MinimalLoop/") + c.name).c_str(), BM_MinimalLoop, c),
          benchmark::RegisterBenchmark((std::string("BM_Transcoder/") + c.name).c_str(), BM_Transcoder, c)})
      b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime()->MeasureProcessCPUTime();
}

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunBenchMain(argc, argv,
                                 {.prepare =
                                      [] {
                                        Source();  // written before any timing starts
                                        // Registration happens here, after the libraries are
                                        // loaded and before RunSpecifiedBenchmarks, so the names
                                        // can be built from kCases at run time.
                                        RegisterBenchmarks();
                                      },
                                  .summary = PrintRatios});
}
