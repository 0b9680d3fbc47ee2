// What the audio and video paths may use of the running task. The
// transcoder implements it; a test may give a path a host of its own.
#pragma once

#include <memory>
#include <string>

#include "engine/options/EngineRecords.h"
#include "engine/options/OptionState.h"
#include "engine/runtime/FFLogger.h"
#include "engine/transcode/RunTables.h"

class TFrameHookChain;

namespace qv {

class TVideoTaskState;

class ITranscodeHost {
 public:
  ITranscodeHost();
  virtual ~ITranscodeHost();

  virtual const TOptionState& Options() const = 0;
  virtual void LogMessage(TLogLevel level, const std::string& message) const = 0;
  // A stop was requested: duplication loops end early.
  virtual bool StopRequested() const = 0;
  virtual TRunCounters& Counters() = 0;
  // The input stream table entry `index` (for messages naming its file).
  virtual const TInputStream& InputStream(int index) const = 0;

  // The one encoder loop of the task: sends `frame` (null drains the
  // encoder) to the encoder of `ost` and writes every packet it gives back.
  // Returns the bytes written. Raises FFmpegException "Audio encoding
  // failed" / "Video encoding failed" and write errors.
  virtual int64_t EncodeFrame(TOutputStream& ost, const AVFrame* frame) = 0;

  // Pre-processing of decoded pictures: the application's drawing hook
  // (false when none is active) and the video hook plug-ins (null when none).
  virtual bool CustomHookActive() const = 0;
  // Calls the hook; the handler's exceptions reach the caller.
  virtual void CallCustomHook(THookInfo& info) = 0;
  virtual void StopCustomHook() = 0;
  virtual TFrameHookChain* VideoHooks() = 0;

  // Previews: bit 0 a preview window, bit 1 preview bitmaps.
  virtual int PreviewFlags() const = 0;
  virtual void SetPreviewFlags(int flags) = 0;
  // Hands a preview bitmap to the application (false when no one listens).
  virtual bool DeliverPreviewBitmap(const TPreviewInfo& info) = 0;
  // The task's video hook and preview state (VideoPath.h); every host has one.
  TVideoTaskState& VideoTask() { return *videoTask_; }
  const TVideoTaskState& VideoTask() const { return *videoTask_; }

 private:
  std::unique_ptr<TVideoTaskState> videoTask_;
};

}  // namespace qv
