/*
 * Turns a record's adjustments and watermarks into one frame renderer per engine task, and sends
 * each hook call to the renderer of that call's task.
 */
#include "app/jobs/BatchEffects.h"

namespace qv {

TFrameEffects FrameEffectsOf(const TlvFilesRecord& record) {
  TFrameEffects effects;
  effects.Brightness = record.Brightness;
  effects.Contrast = record.Contrast;
  effects.Saturation = record.Saturation;
  effects.Exposure = record.Exposure;
  // Null watermark entries are left out.
  for (const auto& item : record.WaterMarks)
    if (item) effects.WaterMarks.push_back(*item);
  return effects;
}

void TBatchEffects::Add(int task, const TlvFilesRecord& record) {
  // A failed task (negative index) or a record that needs no hook gets no renderer.
  if (task < 0 || !record.NeedsCustomHook()) return;
  auto renderer = std::make_unique<TFrameRenderer>(FrameEffectsOf(record));
  renderer->OnProblem = [this, task](const std::string& message) {
    if (OnMessage) OnMessage(task, message);
  };
  // Adding the same task again replaces its earlier renderer.
  renderers_[task] = std::move(renderer);
}

void TBatchEffects::Render(const THookInfo& info) {
  const auto found = renderers_.find(info.TaskIndex);
  // Calls for tasks without a renderer, or without a bitmap, leave the frame alone.
  if (found == renderers_.end() || !info.Bitmap) return;
  found->second->Render(*info.Bitmap, info.PTS);
}

}  // namespace qv
