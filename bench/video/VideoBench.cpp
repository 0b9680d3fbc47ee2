// Cost of the drawing hook.
//
// BM_HookRoundTrip: one 1280x720 picture to the hook's 24-bit bitmap and back
// (YUV 4:2:0 through the cached scalers; BGR by row copies).
// BM_Convert: a whole conversion of a 1280x720 MPEG-4 clip into MPEG-4 at the
// same size, without a hook (0) and with a hook that draws nothing (1); the
// repetitions of both are interleaved, and the ratio of their throughputs is
// printed at the end (the target: at least 0.60 with the hook).
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/transcode/FFmpeg.h"
#include "engine/video/PictureConverter.h"
#include "support/BenchSupport.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr double kClipSeconds = 4.0;
constexpr int kClipFrames = 100;  // 4 s at 25 fps

const std::filesystem::path& Clip() {
  static const std::filesystem::path clip =
      qv::bench::WriteClip720p("clip720p.mp4", "mpeg4", "", kClipSeconds, 4000000);
  return clip;
}

void BM_HookRoundTrip(benchmark::State& state) {
  const auto format = static_cast<AVPixelFormat>(state.range(0));
  qv::FramePtr picture(ff::av_frame_alloc());
  picture->format = format;
  picture->width = kWidth;
  picture->height = kHeight;
  if (ff::av_frame_get_buffer(picture.get(), 0) < 0) return state.SkipWithError("no picture");
  const ptrdiff_t lines[4] = {picture->linesize[0], picture->linesize[1], picture->linesize[2],
                              picture->linesize[3]};
  ff::av_image_fill_black(picture->data, lines, format, AVCOL_RANGE_MPEG, kWidth, kHeight);
  qv::TPictureConverter converter;
  for (auto _ : state) {
    if (!qv::PictureToBitmap(converter, *picture, format, kHeight, kWidth) ||
        !qv::BitmapToPicture(converter, *picture, format, kHeight, kWidth))
      return state.SkipWithError("conversion failed");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(ff::av_get_pix_fmt_name(format));
}

void BM_Convert(benchmark::State& state) {
  const bool hook = state.range(0) != 0;
  const std::string output = (qv::bench::BenchFolder() / (hook ? "hook.mp4" : "plain.mp4")).string();
  for (auto _ : state) {
    TFFmpeg task;
    TOutputOptions options;
    options.VideoCodec = "mpeg4";
    options.VideoBitrate = 4000000;
    options.FrameSize = "1280x720";
    options.CustomHook = hook;
    if (!task.OpenInputFile(Clip().string(), nullptr) || !task.AddOutputFile(output, &options))
      return state.SkipWithError(task.LastErrorMessage().c_str());
    int hooked = 0;
    task.OnCustomHook = [&](THookInfo&) { ++hooked; };
    bool failed = false;
    task.OnTerminate = [&](TCustomFFmpeg& t) { failed = t.Failed() || !t.Finished(); };
    task.Run();
    if (failed || (hook && hooked != kClipFrames)) return state.SkipWithError("conversion failed");
  }
  state.SetItemsProcessed(state.iterations() * kClipFrames);
  // The round trip through 24 bits changes pixels a little, which the encoder sees.
  state.counters["out_kB"] = static_cast<double>(std::filesystem::file_size(output)) / 1024.0;
  state.SetLabel(hook ? "no-op hook" : "no hook");
}

BENCHMARK(BM_HookRoundTrip)
    ->Arg(AV_PIX_FMT_YUV420P)
    ->Arg(AV_PIX_FMT_BGR24)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Convert)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(2)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The ratio of the conversions' throughputs: by wall time (what a user
// waits), and by the process's CPU time (the codecs run threads of their
// own), which other work on a shared machine disturbs less.
void PrintRatio(const qv::bench::TMedianReporter& reporter) {
  if (const qv::bench::TMedian* trip =
          reporter.Median("BM_HookRoundTrip/" + std::to_string(AV_PIX_FMT_YUV420P)))
    std::printf("\nhook round trip per 1280x720 YUV 4:2:0 picture: %.3f ms\n", trip->real);
  const qv::bench::TMedian* plain = reporter.Median("BM_Convert/0");
  const qv::bench::TMedian* hook = reporter.Median("BM_Convert/1");
  if (!plain || !hook || hook->real <= 0 || hook->cpu <= 0) return;
  const double wall = plain->real / hook->real;
  std::printf(
      "conversion of %d pictures 1280x720 MPEG-4 (median, pictures/s by wall time; CPU ms per picture):\n"
      "  no hook        %.1f /s   %.2f ms CPU\n"
      "  no-op hook     %.1f /s   %.2f ms CPU\n"
      "  ratio          %.3f by wall time (target >= 0.60: %s), %.3f by CPU time\n",
      kClipFrames, kClipFrames / (plain->real / 1000.0), plain->cpu / kClipFrames,
      kClipFrames / (hook->real / 1000.0), hook->cpu / kClipFrames, wall, wall >= 0.6 ? "met" : "NOT met",
      plain->cpu / hook->cpu);
}

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunBenchMain(argc, argv,
                                 {.prepare = [] { Clip(); },
                                  .summary = PrintRatio,
                                  // Repetitions of the two conversions alternate, so that a busy
                                  // machine slows both alike.
                                  .flags = {"--benchmark_enable_random_interleaving=true"}});
}
