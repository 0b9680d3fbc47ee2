// What the benchmark programs share: their main (libraries loaded around
// the runs, a quiet logger), a temporary folder, the 1280x720 clips they
// convert, and a reporter that keeps each benchmark's median for the
// summary printed after the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qv::bench {

// Median times of one benchmark's repetitions, in the benchmark's unit:
// wall time and CPU time (the process's with MeasureProcessCPUTime).
struct TMedian {
  double real = 0, cpu = 0;
};

// The console output, and the median of every benchmark run with repetitions.
class TMedianReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;
  void ReportRuns(const std::vector<Run>& runs) override;
  // The median of a benchmark by its registered name, with "/<args>" for one
  // run with arguments ("BM_Convert/1"); null when it has not run.
  const TMedian* Median(const std::string& name) const;

 private:
  std::map<std::string, TMedian> medians_;
};

struct TBenchMain {
  // After the libraries are loaded, before any timing: write the clips,
  // register benchmarks made at run time.
  std::function<void()> prepare;
  // After the runs: print the ratios the benchmark is about.
  std::function<void(const TMedianReporter&)> summary;
  // Benchmark flags added after the command line's, so they win.
  std::vector<std::string> flags;
  benchmark::ConsoleReporter::OutputOptions output = benchmark::ConsoleReporter::OO_Defaults;
};

// The whole main of a benchmark program; returns its exit code (1 when the
// conversion libraries cannot be loaded).
int RunBenchMain(int argc, char** argv, const TBenchMain& main);

// A temporary folder for the program's files, removed at exit.
const std::filesystem::path& BenchFolder();

// Writes a 1280x720 MP4 clip at 25 fps into BenchFolder() and returns its
// path. Codec names as the fixture generator takes them; no audio codec, no
// audio stream; a bit rate of 0 leaves it to the encoder.
std::filesystem::path WriteClip720p(const std::string& fileName, const std::string& videoCodec,
                                    const std::string& audioCodec, double seconds, int64_t videoBitRate = 0);

}  // namespace qv::bench
