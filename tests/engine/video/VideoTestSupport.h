// Shared set-up of the video path tests: the engine test fixture, a host
// that stands in for the transcoder (it records what reaches the encoder
// instead of encoding), and pictures to feed it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/runtime/FFPtr.h"
#include "engine/video/VideoPath.h"
#include "support/Fixtures.h"
#include "support/LibraryTest.h"

namespace qv::test {

using TBgr = std::array<uint8_t, 3>;  // blue, green, red
using TPainter = std::function<TBgr(int x, int y)>;

// A writable picture of the format and size painted by `paint` (through a
// BGR picture and an exact conversion).
FramePtr MakePicture(AVPixelFormat format, int width, int height, const TPainter& paint);
// A copy of `picture` converted to BGR at its own size.
FramePtr ToBgr(const AVFrame& picture);
// Mean colour of a rectangle of a picture of any format.
std::array<double, 3> MeanBgr(const AVFrame& picture, int x, int y, int width, int height);
// The frame marker of a picture of any format (-1 when unreadable).
int PictureMarker(const AVFrame& picture);
// A picture carrying frame marker `index` above a flat grey body.
FramePtr MarkedPicture(AVPixelFormat format, int width, int height, int index);

// Decodes the first video stream of a file and calls `see` with each picture
// in BGR, in presentation order, with its index.
void ForEachPicture(const std::filesystem::path& file,
                    const std::function<void(const AVFrame& bgr, int index)>& see);

// What the fake host saw of one picture sent to the encoder.
struct TEncoded {
  int64_t pts = 0;
  FramePtr picture;  // a reference to the picture itself
};

class TFakeHost : public ITranscodeHost {
 public:
  TFakeHost();
  ~TFakeHost() override;

  TOptionState options;
  TRunCounters counters;
  std::vector<TEncoded> encoded;
  std::vector<std::unique_ptr<TInputStream>> inputs;
  bool stop = false;

  // The drawing hook (none: no hook), whether it was stopped.
  std::function<void(THookInfo&)> hook;
  bool hookStopped = false;
  std::vector<THookInfo> hookCalls;
  TFrameHookChain* plugins = nullptr;  // the video hook plug-ins (none: null)

  // Preview bitmaps (none: no handler connected).
  std::function<void(const TPreviewInfo&)> previewHandler;

  // An output stream feeding this host, with an encoder context of the size,
  // format and time base (not opened) in a muxer of `muxerName`.
  TOutputStream& AddOutput(int width, int height, AVPixelFormat format, AVRational timeBase,
                           const char* muxerName = "mp4");
  TInputStream& AddInput();
  std::vector<int64_t> EncodedPts() const;
  std::vector<std::string> Lines(TLogLevel level) const;
  bool Logged(const std::string& part) const;

  // ITranscodeHost
  const TOptionState& Options() const override { return options; }
  void LogMessage(TLogLevel level, const std::string& message) const override;
  bool StopRequested() const override { return stop; }
  TRunCounters& Counters() override { return counters; }
  const TInputStream& InputStream(int index) const override { return *inputs.at(index); }
  int64_t EncodeFrame(TOutputStream& ost, const AVFrame* frame) override;
  bool CustomHookActive() const override { return hook && !hookStopped; }
  void CallCustomHook(THookInfo& info) override;
  void StopCustomHook() override { hookStopped = true; }
  TFrameHookChain* VideoHooks() override { return hookStopped ? nullptr : plugins; }
  int PreviewFlags() const override { return VideoTask().PreviewFlags(); }
  void SetPreviewFlags(int flags) override { VideoTask().SetPreviewFlags(flags); }
  bool DeliverPreviewBitmap(const TPreviewInfo& info) override;

 private:
  mutable std::mutex mutex_;
  mutable std::vector<std::pair<TLogLevel, std::string>> lines_;
  std::vector<std::unique_ptr<TOutputStream>> outputs_;
  std::vector<OutputContextPtr> muxers_;
};

class VideoTest : public EngineTest {};

}  // namespace qv::test
