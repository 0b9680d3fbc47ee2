// The video path: decoded pictures of one input stream on their way into the
// encoder of one output stream. The packet loop calls PreProcessPicture once
// per decoded picture, then TVideoOut::Process for every output stream fed by
// that input; at the end of input TVideoOut::Flush, and then it drains the
// encoder.
#pragma once

#include <cstdint>

#include "engine/RunTables.h"
#include "engine/TranscodeHost.h"

namespace qv {

// Before any output stream sees a decoded picture: counts it and runs the
// pre-processing (deinterlacing, the drawing hook, the video hook plug-ins).
void PreProcessPicture(ITranscodeHost& host, TInputStream& ist, AVFrame& picture);

class TVideoOut {
 public:
  TVideoOut(ITranscodeHost& host, TOutputStream& ost);
  ~TVideoOut();
  TVideoOut(const TVideoOut&) = delete;
  TVideoOut& operator=(const TVideoOut&) = delete;

  // The encode set-up, before the encoder is opened. Raises FFmpegException.
  void Prepare(const TInputStream& ist);
  // One decoded picture of `ist` (VideoOut): frame-rate synchronisation,
  // scaling to the encoder's size and format, encoding. The picture's
  // timestamp, type and quality may be changed on the way.
  void Process(TInputStream& ist, AVFrame& picture);
  // End of input (pictures still held by the path go to the encoder).
  void Flush();

 private:
  ITranscodeHost& host_;
  TOutputStream& ost_;
  SwsPtr scaler_;
  // What the scaler was made for.
  int inWidth_ = 0, inHeight_ = 0, inFormat_ = -1;
  FramePtr scaled_;  // the scaler's output, reused
  FramePtr out_;     // the frame handed to the encoder (a reference)
};

}  // namespace qv
