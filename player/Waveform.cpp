/*
 * Picks where a waveform trace starts in the sample ring and draws it as one band of white bars
 * per channel on black, with separator lines between bands. Every index goes through Wrap, so any
 * start, even a negative one, reads inside the ring.
 */
#include "player/Waveform.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace qv {
namespace {

constexpr int kN = kWaveformRingSamples;
int Wrap(int i) {
  // Also wraps negative indices; for example, Wrap(-1) gives kN - 1.
  return ((i % kN) + kN) % kN;
}

void SetWhite(TFrameBitmap& bitmap, int x, int y) {
  if (x < 0 || y < 0 || x >= bitmap.Width() || y >= bitmap.Height()) return;
  uint8_t* p = bitmap.ScanLine(y) + x * 3;
  p[0] = p[1] = p[2] = 255;
}

}  // namespace

int FindWaveformStart(const int16_t* ring, int start, int channels) {
  if (channels < 1) channels = 1;
  int best = INT_MIN;
  int chosen = start;
  // Steps back one frame (channels samples) at a time across 1000 samples. A candidate needs a
  // sign change between the samples 4 and 5 frames on, and is scored by itself minus the sample 9
  // frames on.
  for (int i = 0; i < 1000; i += channels) {
    const int idx = Wrap(start - i);
    const int a = ring[idx];
    const int b = ring[Wrap(idx + 4 * channels)];
    const int d2 = ring[Wrap(idx + 5 * channels)];
    const int d9 = ring[Wrap(idx + 9 * channels)];
    const int score = a - d9;
    if (score > best && ((b < 0 && d2 >= 0) || (b >= 0 && d2 < 0))) {
      best = score;
      chosen = idx;
    }
  }
  return chosen;
}

void DrawWaveform(TFrameBitmap& bitmap, const int16_t* ring, int start, int channels) {
  for (int y = 0; y < bitmap.Height(); ++y)
    std::memset(bitmap.ScanLine(y), 0, static_cast<size_t>(bitmap.Width()) * 3);
  if (channels < 1) return;
  const int w = bitmap.Width(), hTotal = bitmap.Height();
  const int h = hTotal / channels;
  // Bars reach at most 9/20 of the band height. Example: h 100 gives h2 45, and a full-scale 32767
  // gives v 44.
  const int h2 = h * 9 / 20;
  for (int k = 0; k < channels; ++k) {
    // Channel k's first sample is start + k, because samples are interleaved; each column then
    // advances one frame.
    int idx = Wrap(start + k);
    const int y1 = k * h + h / 2;
    for (int x = 0; x < w; ++x) {
      const int v = (ring[idx] * h2) >> 15;
      const int top = v >= 0 ? y1 : y1 + v;
      for (int y = top; y < top + std::abs(v); ++y) SetWhite(bitmap, x, y);
      idx = Wrap(idx + channels);
    }
  }
  // Separator lines sit at each band boundary, so one channel draws none.
  for (int k = 1; k < channels; ++k)
    for (int x = 0; x < w; ++x) SetWhite(bitmap, x, k * h);
}

}  // namespace qv
