// Finds black borders (letterbox bars above and below, pillar bars at the
// sides) from several frames of a video. A row or column counts as border
// only when it is black in every frame looked at, so a dark scene, or a
// frame that is dark for a moment, never makes picture content a border;
// frames that are black as a whole (fades) tell nothing and are skipped.
#pragma once

#include <optional>
#include <vector>

#include "editing/CropGeometry.h"
#include "engine/runtime/FrameBitmap.h"

namespace qv {

class TBorderDetector {
 public:
  // A pixel is black when its luma (0..255) is at most kBlackLuma; a row or
  // column is black when no more than 1 in 200 of its pixels (at least 1)
  // are brighter, which lets compression noise inside a bar pass.
  static constexpr int kBlackLuma = 32;

  // Looks at one frame (24-bit, any size; a frame of another size than the
  // first is ignored).
  void AddFrame(const TFrameBitmap& frame);
  // The same with the black lines BlackLinesOf found in a frame of that size.
  void AddLines(int width, int height, const TCropMargins& lines);

  // Frames that had picture content and were used.
  int FramesUsed() const { return framesUsed_; }
  // The borders in source pixels, all 0 before a frame with content was
  // seen. What is left is never empty: when the margins would meet, no
  // border is reported.
  TCropMargins Borders() const;

 private:
  int width_ = 0, height_ = 0;
  int framesUsed_ = 0;
  // Per side, the smallest run of black lines from that edge seen so far.
  TCropMargins runs_;
};

// The runs of black lines from each edge of one frame; nothing for an empty
// frame or one that is black as a whole.
std::optional<TCropMargins> BlackLinesOf(const TFrameBitmap& frame);

// The same over a list of frames.
TCropMargins DetectBlackBorders(const std::vector<TFrameBitmap>& frames);

}  // namespace qv
