/*
 * Measures black borders. TFrameLines counts the bright pixels in every row and column of one
 * 24-bit frame. BlackLinesOf walks inward from each edge while lines stay black. TBorderDetector
 * keeps the smallest run per side over frames of one size, and Borders drops any pair of margins
 * that would meet.
 */
#include "editing/BorderDetector.h"

#include <algorithm>
#include <cstdint>

namespace qv {
namespace {

// The weights sum to 256, so the shift keeps the result in 0..255: white (255, 255, 255) gives
// 255. Bytes are read as blue, green, red.
int Luma(const uint8_t* bgr) {
  return (bgr[0] * 29 + bgr[1] * 150 + bgr[2] * 77) >> 8;
}

// Black rows and columns of one frame, as the share of bright pixels each
// line may hold.
class TFrameLines {
 public:
  explicit TFrameLines(const TFrameBitmap& f) : w_(f.Width()), h_(f.Height()) {
    rowBright_.assign(h_, 0);
    colBright_.assign(w_, 0);
    for (int y = 0; y < h_; ++y) {
      const uint8_t* p = f.ScanLine(y);
      for (int x = 0; x < w_; ++x, p += 3) {
        if (Luma(p) > TBorderDetector::kBlackLuma) {
          ++rowBright_[y];
          ++colBright_[x];
        }
      }
    }
  }
  bool RowBlack(int y) const { return rowBright_[y] <= Allowed(w_); }
  bool ColumnBlack(int x) const { return colBright_[x] <= Allowed(h_); }
  int Height() const { return h_; }
  int Width() const { return w_; }

 private:
  // A 1920-pixel row may hold 9 bright pixels and still count as black; any line shorter than 400
  // pixels may hold 1.
  static int Allowed(int length) { return std::max(1, length / 200); }
  int w_, h_;
  std::vector<int> rowBright_, colBright_;
};

}  // namespace

std::optional<TCropMargins> BlackLinesOf(const TFrameBitmap& frame) {
  if (frame.Empty()) return std::nullopt;
  const TFrameLines lines(frame);
  const int w = lines.Width(), h = lines.Height();
  TCropMargins runs;
  while (runs.top < h && lines.RowBlack(runs.top)) ++runs.top;
  if (runs.top == h) return std::nullopt;  // black as a whole: nothing to learn
  while (lines.RowBlack(h - 1 - runs.bottom)) ++runs.bottom;
  while (runs.left < w && lines.ColumnBlack(runs.left)) ++runs.left;
  while (runs.right < w && lines.ColumnBlack(w - 1 - runs.right)) ++runs.right;
  // The bottom walk needs no bound, because the row at runs.top is not black. Columns tolerate a
  // few bright pixels, so left and right may each reach the width; Borders discards that case.
  return runs;
}

void TBorderDetector::AddFrame(const TFrameBitmap& frame) {
  if (frame.Empty()) return;
  if (framesUsed_ > 0 && (frame.Width() != width_ || frame.Height() != height_)) return;
  if (const auto lines = BlackLinesOf(frame)) AddLines(frame.Width(), frame.Height(), *lines);
}

void TBorderDetector::AddLines(int width, int height, const TCropMargins& runs) {
  if (width <= 0 || height <= 0) return;
  // The first usable frame fixes the size. Later runs shrink by minimum: tops of 140 and 138 leave
  // 138.
  if (framesUsed_ == 0) {
    width_ = width;
    height_ = height;
    runs_ = runs;
  } else {
    if (width != width_ || height != height_) return;
    runs_.top = std::min(runs_.top, runs.top);
    runs_.bottom = std::min(runs_.bottom, runs.bottom);
    runs_.left = std::min(runs_.left, runs.left);
    runs_.right = std::min(runs_.right, runs.right);
  }
  ++framesUsed_;
}

TCropMargins TBorderDetector::Borders() const {
  if (framesUsed_ == 0) return {};
  TCropMargins b = runs_;
  // Margins that would meet belong to no picture worth cropping.
  if (b.top + b.bottom >= height_) b.top = b.bottom = 0;
  if (b.left + b.right >= width_) b.left = b.right = 0;
  return b;
}

TCropMargins DetectBlackBorders(const std::vector<TFrameBitmap>& frames) {
  TBorderDetector detector;
  for (const TFrameBitmap& f : frames) detector.AddFrame(f);
  return detector.Borders();
}

}  // namespace qv
