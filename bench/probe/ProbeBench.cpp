// Cost of probing: TAVProbe loading and describing every media fixture,
// against a bare open + avformat_find_stream_info + close of the same files
// through the same bound libraries. Prints the time per file of each and
// their ratio.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/runtime/FFApi.h"
#include "probe/AVProbe.h"
#include "support/BenchSupport.h"
#include "support/Fixtures.h"

namespace {

const std::vector<std::string>& MediaFiles() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> list;
    for (const auto& f : qv::test::FixtureTable())
      if (!f.media.container.empty()) list.push_back(qv::test::FixturePath(f.id).string());
    return list;
  }();
  return files;
}

void BM_BareOpenAndStreamInfo(benchmark::State& state) {
  const auto& files = MediaFiles();
  for (auto _ : state) {
    for (const std::string& file : files) {
      AVFormatContext* context = nullptr;
      if (ff::avformat_open_input(&context, file.c_str(), nullptr, nullptr) < 0)
        state.SkipWithError("open failed");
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

// The median times per file of each. The ratio is taken of CPU time, which
// other work on a shared machine disturbs less than wall time.
void PrintRatio(const qv::bench::TMedianReporter& reporter) {
  const qv::bench::TMedian* bare = reporter.Median("BM_BareOpenAndStreamInfo");
  const qv::bench::TMedian* probe = reporter.Median("BM_ProbeLoadAndDescribe");
  if (!bare || !probe || bare->cpu <= 0) return;
  const double files = static_cast<double>(MediaFiles().size());
  std::printf(
      "\n%zu files, median per file (CPU / wall):\n"
      "  bare open + stream info  %.3f / %.3f ms\n"
      "  probe load + describe    %.3f / %.3f ms\n"
      "  ratio probe / bare       %.3f (CPU), %.3f (wall)\n",
      MediaFiles().size(), bare->cpu / files, bare->real / files, probe->cpu / files, probe->real / files,
      probe->cpu / bare->cpu, probe->real / bare->real);
}

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunBenchMain(
      argc, argv,
      {.prepare = [] { MediaFiles(); },  // writes the fixtures now when they are not there yet
       .summary = PrintRatio,
       .output = benchmark::ConsoleReporter::OO_Tabular});
}
