/*
 * Implements what the benchmark programs share. RunBenchMain appends extra flags to the command
 * line, loads the conversion libraries and quiets the logger, then calls prepare. It runs every
 * benchmark through a TMedianReporter, whose ReportRuns prints each run and also keeps its median,
 * so that summary can read the medians through Median before the libraries are unloaded.
 * BenchFolder and WriteClip720p give every program one folder and a way to write 720p clips into
 * it.
 */
#include "support/BenchSupport.h"

#include <cstdio>

#include "engine/runtime/FFLogger.h"
#include "engine/runtime/FFmpegLoader.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace qv::bench {

void TMedianReporter::ReportRuns(const std::vector<Run>& runs) {
  // The runs are printed first, as the console reporter prints them. Only median aggregates are
  // kept, so the summary sees one value per benchmark, and a later median under the same name
  // replaces the earlier one.
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
    std::string name = run.run_name.function_name;
    if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
    medians_[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
  }
}

const TMedian* TMedianReporter::Median(const std::string& name) const {
  const auto found = medians_.find(name);
  return found == medians_.end() ? nullptr : &found->second;
}

int RunBenchMain(int argc, char** argv, const TBenchMain& main) {
  std::vector<std::string> flags = main.flags;
  std::vector<char*> args(argv, argv + argc);
  // The flags are copied into a local vector so that the pointers pushed here stay valid through
  // Initialize, which removes the flags it recognizes from the array and lowers count.
  for (std::string& flag : flags) args.push_back(flag.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (!FFLoader().LoadLibraries(ConversionLibrarySet)) {
    std::fprintf(stderr, "%s\n", FFLoader().LastErrorMessage().c_str());
    return 1;
  }
  // Nothing but errors, delivered on the thread that logs: a benchmark has
  // no main-thread dispatcher.
  FFLogger()->SetLogLevel(llError);
  FFLogger()->SetTriggerEventInMainThread(false);
  if (main.prepare) main.prepare();
  {
    // The reporter lives only in this block: the summary reads its medians before it is destroyed,
    // and it is gone before Shutdown.
    TMedianReporter reporter(main.output);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (main.summary) main.summary(reporter);
  }
  benchmark::Shutdown();
  FreeFFLogger();
  FFLoader().UnloadLibraries(ConversionLibrarySet);
  return 0;
}

const std::filesystem::path& BenchFolder() {
  static const qv::test::TempDir dir("qvbench");
  return dir.path();
}

std::filesystem::path WriteClip720p(const std::string& fileName, const std::string& videoCodec,
                                    const std::string& audioCodec, double seconds, int64_t videoBitRate) {
  qv::test::MediaSpec media;
  media.container = "mp4";
  media.videoCodec = videoCodec;
  media.audioCodec = audioCodec;
  media.width = 1280;
  media.height = 720;
  media.videoBitRate = videoBitRate;
  media.durationSec = seconds;
  const std::filesystem::path file = BenchFolder() / fileName;
  qv::test::WriteTestMedia(media, file);
  return file;
}

}  // namespace qv::bench
