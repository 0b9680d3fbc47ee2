// Cost of probing: TAVProbe loading and describing every media fixture,
// against a bare open + avformat_find_stream_info + close of the same files
// through the same bound libraries. Prints the time per file of each and
// their ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/runtime/FFApi.h"
#include "engine/runtime/FFmpegLoader.h"
#include "probe/AVProbe.h"
#include "support/Fixtures.h"

namespace {

const std::vector<std::string>& MediaFiles() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> list;
    for (const auto& f : qv::test::FixtureTable())
      if (!f.spec.container.empty()) list.push_back(qv::test::FixturePath(f.id).string());
    return list;
  }();
  return files;
}

void BM_BareOpenAndStreamInfo(benchmark::State& state) {
  const auto& files = MediaFiles();
  for (auto _ : state) {
    for (const std::string& file : files) {
      AVFormatContext* context = nullptr;
      if (ff::avformat_open_input(&context, file.c_str(), nullptr, nullptr) < 0) state.SkipWithError("open failed");
      benchmark::DoNotOptimize(ff::avformat_find_stream_info(context, nullptr));
      ff::avformat_close_input(&context);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}

// What the file information window asks of a probe.
void BM_ProbeLoadAndDescribe(benchmark::State& state) {
  const auto& files = MediaFiles();
  TAVProbe probe;
  for (auto _ : state) {
    for (const std::string& file : files) {
      if (!probe.LoadFile(file)) state.SkipWithError("load failed");
      TFileStreamInfo info;
      TAudioStreamInfo audio;
      TVideoStreamInfo video;
      probe.GetFileStreamInfo(info);
      if (probe.AudioStreamCount() > 0) probe.GetAudioStreamInfo(-1, audio);
      if (probe.VideoStreamCount() > 0) probe.GetVideoStreamInfo(-1, video);
      benchmark::DoNotOptimize(probe.FormatInfoText());
      probe.Close();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}

BENCHMARK(BM_BareOpenAndStreamInfo)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_ProbeLoadAndDescribe)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);

// Keeps the median times per round of each benchmark. The ratio is taken of
// CPU time, which other work on a shared machine disturbs less than wall time.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  TRatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
  }
  void PrintRatio() const {
    const auto bare = medians_.find("BM_BareOpenAndStreamInfo");
    const auto probe = medians_.find("BM_ProbeLoadAndDescribe");
    if (bare == medians_.end() || probe == medians_.end() || bare->second.cpu <= 0) return;
    const double files = static_cast<double>(MediaFiles().size());
    std::printf(
        "\n%zu files, median per file (CPU / wall):\n"
        "  bare open + stream info  %.3f / %.3f ms\n"
        "  probe load + describe    %.3f / %.3f ms\n"
        "  ratio probe / bare       %.3f (CPU), %.3f (wall)\n",
        MediaFiles().size(), bare->second.cpu / files, bare->second.real / files, probe->second.cpu / files,
        probe->second.real / files, probe->second.cpu / bare->second.cpu, probe->second.real / bare->second.real);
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
  MediaFiles();  // writes the fixtures now when they are not there yet
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  benchmark::Shutdown();
  FreeFFLogger();
  FFLoader().UnloadLibraries(ConversionLibrarySet);
  return 0;
}
