// The audio path: decoded samples of one input stream on their way into the
// encoder of one output stream. The packet loop calls ApplyVolume once per
// decoded block, then TAudioOut::Process for every output stream fed by that
// input; at the end of input TAudioOut::Flush, and then it drains the encoder.
//
// Per block: the resampler (rate, channel count, drift compensation) or a
// plain sample-format converter, the timing correction of "async" (silence
// insertion, sample dropping, soft compensation), then framing through a FIFO
// to the encoder's frame size (encoders that take any size get whole blocks).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/transcode/RunTables.h"
#include "engine/transcode/TranscodeHost.h"

namespace qv {

// Scales the samples by volume / 256 ("vol"; 256 leaves them bit-identical)
// in the frame's own sample format: integers round as (s x volume + 128) >> 8
// and clip to the format's range (unsigned 8-bit around its middle, 128),
// floating point clips to -1..1. Makes the frame writable first.
void ApplyVolume(AVFrame& frame, int volume);

class TAudioOut {
 public:
  TAudioOut(ITranscodeHost& host, TOutputStream& ost);
  ~TAudioOut();
  TAudioOut(const TAudioOut&) = delete;
  TAudioOut& operator=(const TAudioOut&) = delete;

  // The encode set-up, before the encoder is opened: whether the stream
  // resamples (rates differ, or "async" above 1 needs the compensation), and
  // the FIFO.
  void Prepare(const TInputStream& ist);
  // One decoded block of `ist`; `ist.pts` is the block's time (µs). May clear
  // `ist.isStart` (the first silence insertion or sample drop does).
  void Process(TInputStream& ist, const AVFrame& samples);
  // End of input: what the resampler and the FIFO still hold goes to the
  // encoder, the last frame shorter when the encoder accepts one, else padded
  // with silence to a full frame. The caller drains the encoder afterwards.
  void Flush();

  // The samples pass the resampler (rates or channel counts differ, or drift
  // compensation), rather than only a format conversion or nothing.
  bool Resampling() const { return resample_; }

 private:
  // Samples in one buffer that only grows: one plane per channel for planar
  // formats, one for packed ones.
  struct TSampleBuffer {
    AVMemPtr<uint8_t> memory;
    std::vector<uint8_t*> planes;
    int capacity = 0;  // samples per channel
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    int channels = 0;
  };
  // A run of samples being processed; `planes` is valid until the next step.
  struct TBlock {
    const uint8_t* const* planes = nullptr;
    int samples = 0;
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    int channels = 0;
  };

  void Start();
  // "async" as it applies to this stream.
  int SyncMethod() const;
  // At the end of sound that covers the pictures: silence up to their end,
  // nothing beyond it.
  void FitToPictures();
  void MakeResampler(const AVFrame& samples);
  void MakeConverter(AVSampleFormat input);
  // Timing with "async"; false when nothing of the block is left.
  bool Synchronise(TInputStream& ist, TBlock& block, int inputRate);
  void InsertSilence(TBlock& block, int64_t count, int inputRate);
  // Leaves out the first `count` samples; the plane pointers of what
  // remains are kept in `planesAfter`.
  void Skip(TBlock& block, int count, std::vector<const uint8_t*>& planesAfter);
  // Samples put into the output stream but not yet encoded: the FIFO and
  // what the resampler holds back.
  int64_t Pending() const;
  // Room for the output of `samples` input samples at `inputRate`; raises
  // "Buffer sizes too large in do_audio_out".
  int SampleRoom(int64_t samples, int inputRate) const;
  void Grow(TSampleBuffer& buffer, int64_t samples, AVSampleFormat format, int channels);
  // Resamples or converts `block` into the sample buffer.
  void Resample(TBlock& block, int inputRate);
  bool Convert(TBlock& block);
  void DrainResampler();
  // Into the encoder: whole frames, the rest waits in the FIFO.
  void Deliver(const TBlock& block);
  void PrepareFrame(int samples);
  void SendFrame(int count, int taken);

  ITranscodeHost& host_;
  TOutputStream& ost_;
  bool resample_ = false;

  SwrPtr resampler_;
  // What the resampler was made for.
  AVChannelLayout inLayout_{};
  AVSampleFormat inFormat_ = AV_SAMPLE_FMT_NONE;
  int inRate_ = 0;

  SwrPtr converter_;
  int converterPair_ = -1;  // output format + AV_SAMPLE_FMT_NB x input format

  AudioFifoPtr fifo_;
  FramePtr frame_;         // one encoder frame, reused
  int frameCapacity_ = 0;  // samples frame_'s buffer holds
  int frameSize_ = 0;      // samples per encoder frame; 0: the encoder takes whole blocks
  bool smallLastFrame_ = false;
  bool started_ = false;

  TSampleBuffer sampleBuffer_;                 // resampled or converted samples
  TSampleBuffer workBuffer_;                   // silence followed by a block
  std::vector<const uint8_t*> blockPlanes_;    // plane pointers of the current block
  std::vector<const uint8_t*> droppedPlanes_;  // ... after samples were dropped
  std::vector<const uint8_t*> tailPlanes_;     // ... of the part that goes into the FIFO

  int64_t nextPts_ = AV_NOPTS_VALUE;  // of the next encoder frame, in samples at the encoder's rate
};

}  // namespace qv
