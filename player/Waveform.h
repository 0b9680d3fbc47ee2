// The waveform shown for files without video: a ring of the last decoded
// signed 16-bit samples (interleaved) and its drawing.
#pragma once

#include <cstdint>

#include "engine/runtime/FrameBitmap.h"

namespace qv {

inline constexpr int kWaveformRingSamples = 0x20000;

// From `start` (an index into the ring of kWaveformRingSamples samples with
// `channels` interleaved), looks back up to 1000 samples for a rising zero
// crossing with the largest swing, so the trace stands still on a steady
// tone. Returns the chosen start index.
int FindWaveformStart(const int16_t* ring, int start, int channels);

// Black picture; per channel a band of height / channels with a white bar
// per column for one sample (from the band's centre line, up for negative
// values, down for positive), and white lines between the bands. The
// samples are read from `start` on, wrapping.
void DrawWaveform(TFrameBitmap& bitmap, const int16_t* ring, int start, int channels);

}  // namespace qv
