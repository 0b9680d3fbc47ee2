// The audio path: decoded samples of one input stream on their way into the
// encoder of one output stream (resampling, sample format, framing to the
// encoder's frame size). The packet loop calls ApplyVolume once per decoded
// block, then TAudioOut::Process for every output stream fed by that input;
// at the end of input TAudioOut::Flush, and then it drains the encoder.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/RunTables.h"
#include "engine/TranscodeHost.h"

namespace qv {

// Scales the samples by volume / 256 ("vol"; 256 leaves them unchanged),
// clipping to the sample format's range. Makes the frame writable first.
void ApplyVolume(AVFrame& frame, int volume);

class TAudioOut {
 public:
  TAudioOut(ITranscodeHost& host, TOutputStream& ost);
  ~TAudioOut();
  TAudioOut(const TAudioOut&) = delete;
  TAudioOut& operator=(const TAudioOut&) = delete;

  // The encode set-up, before the encoder is opened.
  void Prepare(const TInputStream& ist);
  // One decoded block of `ist` (AudioOut).
  void Process(TInputStream& ist, const AVFrame& samples);
  // End of input: the samples still held go to the encoder as a last frame
  // (shorter when the encoder accepts it, else padded with silence).
  void Flush();

 private:
  void Configure(const AVFrame& samples);
  void Encode(int sampleCount);

  ITranscodeHost& host_;
  TOutputStream& ost_;
  SwrPtr resampler_;
  // What the resampler was made for.
  AVChannelLayout inLayout_{};
  int inFormat_ = -1;
  int inRate_ = 0;
  AudioFifoPtr fifo_;
  FramePtr frame_;  // one encoder frame, reused
  int frameSize_ = 0;  // samples per encoder frame; 0 when the encoder takes any count
  // Converted samples before they enter the FIFO, grown on demand.
  std::vector<uint8_t*> planes_;
  AVMemPtr<uint8_t> buffer_;
  int bufferSamples_ = 0;
  int64_t nextPts_ = AV_NOPTS_VALUE;  // in samples at the encoder's rate
};

}  // namespace qv
