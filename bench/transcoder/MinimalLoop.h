// The least a conversion needs, written straight against the libraries:
// demux, decode, scale or resample, encode, mux (or copy packets). The
// transcoder benchmark measures the engine against it.
#pragma once

#include <string>

namespace qv::bench {

struct TMinimalJob {
  std::string input, output;
  std::string videoEncoder, audioEncoder;  // empty: no such stream
  int width = 0, height = 0;
  std::string x264Preset;  // for libx264
  bool copy = false;       // copy every stream instead
};

// Throws std::runtime_error on failure.
void RunMinimalLoop(const TMinimalJob& job);

}  // namespace qv::bench
