#include "editing/FrameEffects.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Round half to even of a value that is then limited to 0..255.
uint8_t RoundClamp8(double v) { return static_cast<uint8_t>(std::nearbyint(std::clamp(v, 0.0, 255.0))); }

// Maps every byte of the frame's pixels through a table.
void MapBytes(TFrameBitmap& frame, const std::array<uint8_t, 256>& table) {
  const int bytes = frame.Width() * 3;
  for (int y = 0; y < frame.Height(); ++y) {
    uint8_t* p = frame.ScanLine(y);
    for (int i = 0; i < bytes; ++i) p[i] = table[p[i]];
  }
}

}  // namespace

namespace qv {

TOverlap OverlapOf(int frameWidth, int frameHeight, int x, int y, int width, int height) {
  // 64-bit: placements may lie anywhere in the 32-bit range.
  const int64_t left = std::max<int64_t>(0, x), top = std::max<int64_t>(0, y);
  const int64_t right = std::min<int64_t>(frameWidth, int64_t{x} + width);
  const int64_t bottom = std::min<int64_t>(frameHeight, int64_t{y} + height);
  if (right <= left || bottom <= top) return {};
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
          static_cast<int>(bottom - top)};
}

}  // namespace qv

void AdjustColors(TFrameBitmap& frame, int brightness, int contrast, int saturation) {
  if (frame.Empty()) return;
  // Contrast curve around 170.
  if (contrast == 100) contrast = 99;
  const double factor = contrast > 0 ? 1.0 / std::cos(contrast * 0.015707963267948966)
                                     : std::cos(contrast * 0.015708);
  std::array<uint8_t, 256> contrastCurve{};
  for (int i = 0; i < 256; ++i) contrastCurve[i] = RoundClamp8((i - 170) * factor + 170);
  // Brightness, then contrast.
  std::array<uint8_t, 256> levels{};
  for (int j = 0; j < 256; ++j) {
    const int64_t q = (256 + int64_t{brightness} * (j - 1)) / 256;  // truncates toward zero
    levels[j] = contrastCurve[static_cast<size_t>(std::clamp<int64_t>(q, 0, 255))];
  }
  // Saturation scale and the grey term of a pixel's sum of channels.
  std::array<int64_t, 256> scaled{};
  for (int i = 0; i < 256; ++i) scaled[i] = (int64_t{i + 1} * saturation) >> 8;
  std::array<int64_t, 768> grey{};
  for (int s = 0; s < 768; ++s) grey[s] = s / 3 - scaled[static_cast<size_t>(s / 3)];

  // levels[clamp(g + scaled[c])] as one table indexed by g + scaled[c] - lowest.
  const auto [gMin, gMax] = std::minmax_element(grey.begin(), grey.end());
  const auto [sMin, sMax] = std::minmax_element(scaled.begin(), scaled.end());
  const int64_t lowest = *gMin + *sMin, highest = *gMax + *sMax;
  std::vector<uint8_t> out(static_cast<size_t>(highest - lowest + 1));
  for (int64_t v = lowest; v <= highest; ++v)
    out[static_cast<size_t>(v - lowest)] = levels[static_cast<size_t>(std::clamp<int64_t>(v, 0, 255))];
  // Offsets into `out`, so each channel costs two lookups and an add.
  std::array<int64_t, 768> greyAt{};
  for (int s = 0; s < 768; ++s) greyAt[s] = grey[s] - lowest;
  const uint8_t* map = out.data();

  const int width = frame.Width();
  for (int y = 0; y < frame.Height(); ++y) {
    uint8_t* p = frame.ScanLine(y);
    for (int x = 0; x < width; ++x, p += 3) {
      const int64_t m = greyAt[p[0] + p[1] + p[2]];
      p[0] = map[m + scaled[p[0]]];
      p[1] = map[m + scaled[p[1]]];
      p[2] = map[m + scaled[p[2]]];
    }
  }
}

void AdjustExposure(TFrameBitmap& frame, float exposure) {
  if (frame.Empty() || std::isnan(exposure)) return;
  const double x = exposure;
  std::array<uint8_t, 256> curve{};
  for (int i = 0; i < 256; ++i) {
    const double e = std::nearbyint(256.0 * (1.0 - std::exp((i / -128.0) * (x / 128.0))));
    // Beyond 64 bits the curve is flat anyway: e only grows where exp does.
    const int64_t step = static_cast<int64_t>(std::clamp(std::fabs(e), 0.0, 4.0e15));
    const int64_t moved = (step * (255 - i)) >> 8;
    const int64_t v = x >= 0 ? i + moved : i - moved;
    curve[i] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
  }
  MapBytes(frame, curve);
}

void BlendBitmap(TFrameBitmap& frame, const TFrameBitmap& overlay, int x, int y, int opacity) {
  static const std::vector<uint8_t> opaque;
  BlendBitmap(frame, overlay, opaque, x, y, opacity);
}

void BlendBitmap(TFrameBitmap& frame, const TFrameBitmap& overlay, const std::vector<uint8_t>& alpha, int x,
                 int y, int opacity) {
  const qv::TOverlap part = qv::OverlapOf(frame.Width(), frame.Height(), x, y, overlay.Width(), overlay.Height());
  if (part.Empty()) return;
  const int a = std::clamp(opacity, 0, 255);
  const int sourceLeft = part.left - x, sourceTop = part.top - y;  // x, y may be negative
  const bool perPixel = !alpha.empty() && alpha.size() >= static_cast<size_t>(overlay.Width()) * overlay.Height();
  // Per pixel alpha: opacity * alpha / 255, rounded, so alpha 255 gives the opacity itself.
  std::array<uint8_t, 256> scaledOpacity{};
  for (int k = 0; k < 256; ++k) scaledOpacity[k] = static_cast<uint8_t>((a * k + 127) / 255);

  for (int r = 0; r < part.height; ++r) {
    uint8_t* d = frame.ScanLine(part.top + r) + static_cast<ptrdiff_t>(part.left) * 3;
    const uint8_t* s = overlay.ScanLine(sourceTop + r) + static_cast<ptrdiff_t>(sourceLeft) * 3;
    if (!perPixel) {
      const int keep = 256 - a;
      for (int i = 0; i < part.width * 3; ++i) d[i] = static_cast<uint8_t>((d[i] * keep + s[i] * a) >> 8);
      continue;
    }
    const uint8_t* alphaRow =
        alpha.data() + static_cast<size_t>(sourceTop + r) * overlay.Width() + static_cast<size_t>(sourceLeft);
    for (int k = 0; k < part.width; ++k, d += 3, s += 3) {
      const int pa = scaledOpacity[alphaRow[k]];
      const int keep = 256 - pa;
      d[0] = static_cast<uint8_t>((d[0] * keep + s[0] * pa) >> 8);
      d[1] = static_cast<uint8_t>((d[1] * keep + s[1] * pa) >> 8);
      d[2] = static_cast<uint8_t>((d[2] * keep + s[2] * pa) >> 8);
    }
  }
}
