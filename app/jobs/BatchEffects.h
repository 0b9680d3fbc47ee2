// The conversion frame hook of a batch: one renderer per engine task, each
// made from a copy of its row's adjustments and watermarks taken at Start,
// so the rows may be edited while the batch converts. The main window's
// VxEngineCustomHook and the command line both hand the engine's hook calls
// to Render.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/jobs/JobRecord.h"
#include "editing/FrameRenderer.h"
#include "engine/options/EngineRecords.h"

namespace qv {

// A record's picture adjustments and watermark items as the renderer takes them.
TFrameEffects FrameEffectsOf(const TlvFilesRecord& record);

class TBatchEffects {
 public:
  TBatchEffects() = default;
  TBatchEffects(const TBatchEffects&) = delete;
  TBatchEffects& operator=(const TBatchEffects&) = delete;

  // Renders `record`'s effects on the frames of `task` (nothing for a record
  // that needs no hook). Call while no batch runs.
  void Add(int task, const TlvFilesRecord& record);
  void Clear() { renderers_.clear(); }
  bool Empty() const { return renderers_.empty(); }

  // The engine's OnCustomHook: paints the task's effects onto the frame
  // (the engine holds the frame's canvas lock). Tasks without effects are
  // left alone. Runs on the task's worker thread.
  void Render(const THookInfo& info);

  // A watermark that cannot be drawn, once per watermark and task, on the
  // worker thread.
  std::function<void(int task, const std::string& message)> OnMessage;

 private:
  std::map<int, std::unique_ptr<TFrameRenderer>> renderers_;
};

}  // namespace qv
