// Shared pieces of the audio path tests: a host that records what reaches the
// encoder instead of encoding it, opened encoders, and generated sample blocks.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/audio/AudioPath.h"
#include "engine/transcode/TranscodeHost.h"
#include "support/LibraryTest.h"

namespace qv::test {

// Stands in for the transcoder: keeps the options and log lines, and records
// every frame sent to the encoder.
class TRecordingHost : public ITranscodeHost {
 public:
  struct TSentFrame {
    int samples = 0;
    int64_t pts = 0;
    const uint8_t* data = nullptr;  // the frame's first plane, to see buffer reuse
  };

  TOptionState options;
  mutable std::vector<std::string> log;
  std::vector<TSentFrame> sent;
  // All samples sent, interleaved, each as a value in -1..1 (u8 and s16 are
  // exact: 128 and 0 give 0.0).
  std::vector<double> samples;
  int channels = 0;  // of the last frame sent

  const TOptionState& Options() const override { return options; }
  void LogMessage(TLogLevel, const std::string& message) const override { log.push_back(message); }
  bool StopRequested() const override { return false; }
  TRunCounters& Counters() override { return counters_; }
  const TInputStream& InputStream(int) const override { return input_; }
  int64_t EncodeFrame(TOutputStream& ost, const AVFrame* frame) override;
  bool CustomHookActive() const override { return false; }
  void CallCustomHook(THookInfo&) override {}
  void StopCustomHook() override {}
  TFrameHookChain* VideoHooks() override { return nullptr; }
  int PreviewFlags() const override { return 0; }
  void SetPreviewFlags(int) override {}
  bool DeliverPreviewBitmap(const TPreviewInfo&) override { return false; }

  // Log lines that contain `part`.
  std::vector<std::string> Logged(const std::string& part) const;
  // Samples per channel sent so far.
  int64_t SampleCount() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }

 private:
  TRunCounters counters_;
  TInputStream input_;
};

// An opened encoder with the given sample format, rate and channel count
// (the usual layout of that many channels).
CodecContextPtr OpenEncoder(const char* name, AVSampleFormat format, int rate, int channels);

// A block of `samples` samples; value(i, c) in -1..1 gives sample i of
// channel c, stored in the format's own representation.
FramePtr MakeBlock(AVSampleFormat format, int rate, int channels, int samples,
                   const std::function<double(int64_t, int)>& value);

// The value of a sample as MakeBlock stores it and TRecordingHost reads it
// back (rounded to the format's resolution).
double Quantised(AVSampleFormat format, double value);

// Reads one sample of a frame as a value in -1..1.
double SampleValue(const AVFrame& frame, int index, int channel);

class AudioPathTest : public LibraryTest {};

}  // namespace qv::test
