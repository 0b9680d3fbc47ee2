// Cost of the frame effects.
//
// BM_ColourSteps: AdjustColors + AdjustExposure on one 1280x720 picture, as
// two calls and as the renderer's single pass.
// BM_TextWatermark: one 200x50 text watermark (transparent background) drawn
// by the conversion renderer onto a 1280x720 picture.
// BM_Convert: a whole conversion of a 1280x720 MPEG-4 clip into MPEG-4 at the
// same size: without a hook (0), with a hook that draws nothing (1), and with
// the effects of both benchmarks above (2). Repetitions are interleaved; the
// throughput ratios are printed at the end (the target: the effects cost at
// most 25% of the throughput of the conversion that runs the hook anyway).
#include <cstdio>
#include <filesystem>
#include <string>

#include "editing/FrameEffects.h"
#include "editing/FrameRenderer.h"
#include "editing/qt/QtWatermarkDrawing.h"
#include "engine/transcode/FFmpeg.h"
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

TFrameBitmap Picture() {
  TFrameBitmap frame(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth * 3; ++x) frame.ScanLine(y)[x] = static_cast<uint8_t>((x + 3 * y) & 255);
  return frame;
}

qv::TFrameEffects ColourEffects() {
  qv::TFrameEffects effects;
  effects.Brightness = 280;
  effects.Contrast = 20;
  effects.Saturation = 300;
  effects.Exposure = 40;
  return effects;
}

TWmRec TextWatermark() {
  TWmRec item = TWmRec::NewText(1000);
  item.Text = "Quorvex 2024";
  item.Font.Name = "DejaVu Sans";
  item.Font.Size = 22;
  item.Font.Color = 0xFFFFFF;
  item.HasBackColor = false;
  item.TextLeft = 1040;
  item.TextTop = 640;
  item.TextWidth = 200;
  item.TextHeight = 50;
  item.TextOpacity = 200;
  return item;
}

// 0: the two calls one after the other; 1: the renderer, which does both
// in one pass over the pixels.
void BM_ColourSteps(benchmark::State& state) {
  TFrameBitmap frame = Picture();
  const qv::TFrameEffects e = ColourEffects();
  qv::TFrameRenderer renderer(e);
  const bool fused = state.range(0) != 0;
  for (auto _ : state) {
    if (fused) {
      renderer.Render(frame, 0);
    } else {
      AdjustColors(frame, e.Brightness, e.Contrast, e.Saturation);
      AdjustExposure(frame, static_cast<float>(e.Exposure));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(fused ? "one pass" : "two calls");
}

void BM_TextWatermark(benchmark::State& state) {
  TFrameBitmap frame = Picture();
  qv::TFrameEffects effects;
  effects.WaterMarks.push_back(TextWatermark());
  qv::TFrameRenderer renderer(effects);
  bool failed = false;
  renderer.OnProblem = [&](const std::string&) { failed = true; };
  for (auto _ : state) {
    renderer.Render(frame, 0);
    benchmark::ClobberMemory();
  }
  if (failed) state.SkipWithError("the text could not be drawn");
  state.SetItemsProcessed(state.iterations());
}

void BM_Convert(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  static const char* const kNames[] = {"plain.mp4", "hook.mp4", "effects.mp4"};
  const std::string output = (qv::bench::BenchFolder() / kNames[mode]).string();
  qv::TFrameEffects effects = ColourEffects();
  effects.WaterMarks.push_back(TextWatermark());
  for (auto _ : state) {
    TFFmpeg task;
    TOutputOptions options;
    options.VideoCodec = "mpeg4";
    options.VideoBitrate = 4000000;
    options.FrameSize = "1280x720";
    options.CustomHook = mode > 0;
    if (!task.OpenInputFile(Clip().string(), nullptr) || !task.AddOutputFile(output, &options))
      return state.SkipWithError(task.LastErrorMessage().c_str());
    qv::TFrameRenderer renderer(effects);
    int hooked = 0;
    task.OnCustomHook = [&](THookInfo& info) {
      ++hooked;
      if (mode == 2) renderer.Render(*info.Bitmap, info.PTS);
    };
    bool failed = false;
    task.OnTerminate = [&](TCustomFFmpeg& t) { failed = t.Failed() || !t.Finished(); };
    task.Run();
    if (failed || (mode > 0 && hooked != kClipFrames)) return state.SkipWithError("conversion failed");
  }
  state.SetItemsProcessed(state.iterations() * kClipFrames);
  static const char* const kLabels[] = {"no hook", "no-op hook", "effects"};
  state.SetLabel(kLabels[mode]);
}

BENCHMARK(BM_ColourSteps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_TextWatermark)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_Convert)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(2)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

void PrintSummary(const qv::bench::TMedianReporter& reporter) {
  std::printf("\nper 1280x720 picture (median):\n");
  if (const qv::bench::TMedian* colours = reporter.Median("BM_ColourSteps/0"))
    std::printf("  AdjustColors + AdjustExposure   %.3f ms\n", colours->real);
  if (const qv::bench::TMedian* colours = reporter.Median("BM_ColourSteps/1"))
    std::printf("  the same in the renderer's pass %.3f ms\n", colours->real);
  if (const qv::bench::TMedian* text = reporter.Median("BM_TextWatermark"))
    std::printf("  one 200x50 text watermark       %.3f ms\n", text->real);
  const qv::bench::TMedian* plain = reporter.Median("BM_Convert/0");
  const qv::bench::TMedian* hook = reporter.Median("BM_Convert/1");
  const qv::bench::TMedian* effects = reporter.Median("BM_Convert/2");
  if (!plain || !hook || !effects || effects->real <= 0 || hook->real <= 0) return;
  auto rate = [](const qv::bench::TMedian* m) { return kClipFrames / (m->real / 1000.0); };
  const double ratio = hook->real / effects->real;
  std::printf(
      "conversion of %d pictures 1280x720 MPEG-4 (median, pictures/s by wall time; CPU ms per picture):\n"
      "  no hook        %.1f /s   %.2f ms CPU\n"
      "  no-op hook     %.1f /s   %.2f ms CPU\n"
      "  effects        %.1f /s   %.2f ms CPU\n"
      "  the effects' own cost (effects against the no-op hook): %.3f of the throughput (target >= 0.75: %s),\n"
      "    %.3f by CPU time\n"
      "  effects against no hook: %.3f of the throughput, %.3f by CPU time (the hook's round trip\n"
      "    through 24-bit pictures alone: %.3f, see video_bench)\n",
      kClipFrames, rate(plain), plain->cpu / kClipFrames, rate(hook), hook->cpu / kClipFrames, rate(effects),
      effects->cpu / kClipFrames, ratio, ratio >= 0.75 ? "met" : "NOT met", hook->cpu / effects->cpu,
      plain->real / effects->real, plain->cpu / effects->cpu, plain->real / hook->real);
}

}  // namespace

int main(int argc, char** argv) {
  // The text renderer needs a Qt application on the main thread.
  qv::TQtWatermarkDrawing drawing;
  std::string error;
  if (!drawing.Ready(error)) {
    std::fprintf(stderr, "text cannot be drawn: %s\n", error.c_str());
    return 1;
  }
  return qv::bench::RunBenchMain(argc, argv,
                                 {.prepare = [] { Clip(); },
                                  .summary = PrintSummary,
                                  .flags = {"--benchmark_enable_random_interleaving=true"}});
}
