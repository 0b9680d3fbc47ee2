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

namespace {

// The exposure curve of AdjustExposure.
std::array<uint8_t, 256> ExposureCurve(float exposure) {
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
  return curve;
}

// The tables of AdjustColors: a channel c of a pixel whose channels sum to
// s becomes out[greyAt[s] + scaled[c]].
struct TColourTables {
  std::array<int32_t, 768> greyAt{};
  std::array<int32_t, 256> scaled{};
  std::vector<uint8_t> out;
};

TColourTables ColourTables(int brightness, int contrast, int saturation) {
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
  // Saturation scale, and the grey term of a pixel's sum of channels:
  // (s div 3) - scaled[s div 3]. Saturations far beyond the dialog's range
  // are limited so that the tables stay small; within it nothing changes.
  const int64_t sat = std::clamp(saturation, -65536, 65536);
  std::array<int64_t, 256> scaled{};
  for (int i = 0; i < 256; ++i) scaled[i] = (int64_t{i + 1} * sat) >> 8;
  std::array<int64_t, 768> grey{};
  for (int s = 0; s < 768; ++s) grey[s] = s / 3 - scaled[static_cast<size_t>(s / 3)];

  // levels[clamp(g + scaled[c])] as one table indexed from the lowest sum.
  const auto [gMin, gMax] = std::minmax_element(grey.begin(), grey.end());
  const auto [sMin, sMax] = std::minmax_element(scaled.begin(), scaled.end());
  const int64_t lowest = *gMin + *sMin, highest = *gMax + *sMax;
  TColourTables t;
  t.out.resize(static_cast<size_t>(highest - lowest + 1));
  for (int64_t v = lowest; v <= highest; ++v)
    t.out[static_cast<size_t>(v - lowest)] = levels[static_cast<size_t>(std::clamp<int64_t>(v, 0, 255))];
  for (int s = 0; s < 768; ++s) t.greyAt[s] = static_cast<int32_t>(grey[s] - lowest);
  for (int i = 0; i < 256; ++i) t.scaled[i] = static_cast<int32_t>(scaled[i]);
  return t;
}

// Per pixel one lookup for the grey term and two per channel.
void MapColours(TFrameBitmap& frame, const TColourTables& t) {
  const int32_t* greyAt = t.greyAt.data();
  const int32_t* scaled = t.scaled.data();
  const uint8_t* out = t.out.data();
  const int width = frame.Width();
  for (int y = 0; y < frame.Height(); ++y) {
    uint8_t* p = frame.ScanLine(y);
    uint8_t* const end = p + static_cast<ptrdiff_t>(width) * 3;
    for (; p != end; p += 3) {
      const uint8_t b = p[0], g = p[1], r = p[2];
      const uint8_t* m = out + greyAt[b + g + r];
      p[0] = m[scaled[b]];
      p[1] = m[scaled[g]];
      p[2] = m[scaled[r]];
    }
  }
}

}  // namespace

void AdjustColors(TFrameBitmap& frame, int brightness, int contrast, int saturation) {
  if (frame.Empty()) return;
  MapColours(frame, ColourTables(brightness, contrast, saturation));
}

void AdjustExposure(TFrameBitmap& frame, float exposure) {
  if (frame.Empty() || std::isnan(exposure)) return;
  MapBytes(frame, ExposureCurve(exposure));
}

namespace qv {

void AdjustColorsAndExposure(TFrameBitmap& frame, int brightness, int contrast, int saturation, float exposure) {
  if (frame.Empty()) return;
  if (std::isnan(exposure)) return AdjustColors(frame, brightness, contrast, saturation);
  TColourTables t = ColourTables(brightness, contrast, saturation);
  const std::array<uint8_t, 256> curve = ExposureCurve(exposure);
  for (uint8_t& v : t.out) v = curve[v];
  MapColours(frame, t);
}

}  // namespace qv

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
