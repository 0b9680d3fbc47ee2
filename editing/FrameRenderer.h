// The conversion renderer: paints a job's picture adjustments and watermarks
// onto each decoded frame, before the engine crops, scales and encodes it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editing/WaterMarkItem.h"
#include "engine/runtime/FrameBitmap.h"

namespace qv {

// What a conversion draws: the job's four adjustments and its watermark
// items in drawing order (a copy, so the job may be edited meanwhile).
struct TFrameEffects {
  int32_t Brightness = 255;  // 0..512, neutral 255
  int32_t Contrast = 0;      // -100..100, neutral 0
  int32_t Saturation = 255;  // 0..512, neutral 255
  int32_t Exposure = 0;      // -255..512, neutral 0
  std::vector<TWmRec> WaterMarks;

  bool AdjustsColors() const { return Brightness != 255 || Contrast != 0 || Saturation != 255; }
  bool AdjustsExposure() const { return Exposure != 0; }
  // Whether rendering can change a frame at all.
  bool Any() const;
};

class TFrameRenderer {
 public:
  explicit TFrameRenderer(TFrameEffects effects);

  // Paints the effects onto a frame presented at `pts` (µs): AdjustColors
  // when its values are not neutral, then AdjustExposure when exposure is
  // not 0, then every watermark item shown at that whole second, in order,
  // each later one over the earlier ones. The caller holds the frame's
  // canvas lock (the engine does for its hook). Never raises: a watermark
  // that cannot be drawn (a picture file that cannot be read, no text
  // renderer) is left out of this and every later frame, and reported once
  // through OnProblem.
  void Render(TFrameBitmap& frame, int64_t pts);

  // Called on the rendering thread, at most once per watermark item.
  std::function<void(const std::string& message)> OnProblem;

  const TFrameEffects& Effects() const { return effects_; }

 private:
  void DrawText(TFrameBitmap& frame, size_t index);
  void DrawPicture(TFrameBitmap& frame, size_t index);
  void Fail(size_t index, const std::string& message);

  TFrameEffects effects_;
  std::vector<bool> failed_;  // per watermark item
  TFrameBitmap textBox_;      // reused between frames for its memory only
};

}  // namespace qv
