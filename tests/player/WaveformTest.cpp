#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/Waveform.h"

namespace qv {
namespace {

// A stereo ring with a sine of `period` samples per channel.
std::vector<int16_t> SineRing(int period, int channels, double peak = 0.5) {
  std::vector<int16_t> ring(kWaveformRingSamples);
  for (int i = 0; i < kWaveformRingSamples / channels; ++i)
    for (int c = 0; c < channels; ++c)
      ring[i * channels + c] =
          static_cast<int16_t>(std::lround(peak * 32767 * std::sin(2 * M_PI * i / period)));
  return ring;
}

bool White(const TFrameBitmap& b, int x, int y) {
  return b.ScanLine(y)[x * 3] == 255;
}

TEST(Waveform, StartLandsOnTheSamePhaseOfASteadyTone) {
  const int channels = 2, period = 100;
  const auto ring = SineRing(period, channels);
  // Wherever the search begins, the chosen start has the same phase.
  std::vector<int> phases;
  for (int from : {5000, 5038, 5074, 9000}) {
    const int start = FindWaveformStart(ring.data(), from * channels, channels);
    EXPECT_EQ(start % channels, 0);
    EXPECT_LE(from * channels - start, 1000);
    phases.push_back((start / channels) % period);
  }
  for (int p : phases) EXPECT_EQ(p, phases.front());
}

TEST(Waveform, DrawsOneBandPerChannelWithSeparators) {
  const auto ring = SineRing(64, 2);
  TFrameBitmap b(200, 100);
  DrawWaveform(b, ring.data(), 0, 2);
  // Separator between the two bands.
  for (int x = 0; x < 200; ++x) EXPECT_TRUE(White(b, x, 50));
  // Each band has bars, reaching at most 9/20 of its height from its centre.
  for (int band = 0; band < 2; ++band) {
    int lit = 0;
    for (int y = band * 50; y < band * 50 + 50; ++y)
      for (int x = 0; x < 200; ++x)
        if (White(b, x, y) && y != 50) {
          ++lit;
          EXPECT_LE(std::abs(y - (band * 50 + 25)), 23);
        }
    EXPECT_GT(lit, 200);
  }
  // Silence draws nothing but the separator.
  std::vector<int16_t> silent(kWaveformRingSamples, 0);
  DrawWaveform(b, silent.data(), 0, 2);
  int lit = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) lit += White(b, x, y) && y != 50;
  EXPECT_EQ(lit, 0);
}

}  // namespace
}  // namespace qv
