// The video path: decoded pictures of one input stream on their way into the
// encoder of one output stream. The packet loop calls PreProcessPicture once
// per decoded picture, then TVideoOut::Process for every output stream fed by
// that input; at the end of input TVideoOut::Flush, and then it drains the
// encoder.
//
// Pre-processing: deinterlacing (libpostproc's five-tap "fd" filter), the
// application's drawing hook on a 24-bit bitmap, or the video hook plug-ins.
// Per output stream: frame-rate synchronisation (drops and duplicates), then
// either a filter graph (crop, scale, the user's filter text) or cropping and
// scaling by the scaler directly, previews, and encoding.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/transcode/RunTables.h"
#include "engine/transcode/TranscodeHost.h"
#include "engine/video/FilterGraph.h"
#include "engine/video/FramePool.h"
#include "engine/video/PictureConverter.h"
#include "engine/video/Previewer.h"

namespace qv {

// The task's share of the video path: hook and preview state that outlives a
// single output stream. The task owns one; Release frees what a run made.
class TVideoTaskState {
 public:
  TVideoTaskState();
  ~TVideoTaskState();
  TVideoTaskState(const TVideoTaskState&) = delete;
  TVideoTaskState& operator=(const TVideoTaskState&) = delete;

  // After a run: converters, hook pictures, deinterlacers and the preview
  // window go. The preview flags stay.
  void Release();

  // Preview flags (kPreviewWindow | kPreviewBitmaps). Both take the preview
  // lock; turning the window off closes it.
  int PreviewFlags() const;
  void SetPreviewFlags(int flags);

  TPictureConverter hookConverter;
  TPictureConverter previewConverter;
  TFramePool hookPool;  // writable copies of decoded pictures for the hooks
  FramePtr scratch;     // a frame to build a replacement picture in

  struct TDeinterlacer {
    const TInputStream* stream = nullptr;
    TVideoFilterGraph graph;
    bool failed = false;  // for the graph's current input: reported once
  };
  std::vector<std::unique_ptr<TDeinterlacer>> deinterlacers;

  // Under PreviewLock().
  int previewFlags = 0;
  int64_t lastPreview = INT64_MIN;  // µs of the clock, when the last preview was due
  std::unique_ptr<TPreviewer> previewer;
};

// Before any output stream sees a decoded picture: counts it and runs the
// pre-processing (deinterlacing, the drawing hook, the video hook plug-ins).
// The picture's planes may be replaced by a processed copy.
void PreProcessPicture(ITranscodeHost& host, TInputStream& ist, AVFrame& picture);

// Hands `picture` to the application's drawing hook as a bitmap and, when
// the handler leaves its update flag set, writes the bitmap back (into new
// planes when the picture is not writable). A handler that raises leaves the
// picture as it was; its stop flag ends the hooks of the task.
void RunCustomHook(ITranscodeHost& host, AVFrame& picture, int64_t pts);

// Previews of an output picture (the encoder's size and format; pts in µs),
// at most one per 100 ms per task: a preview bitmap to the application, or
// else the task's preview window.
void DeliverPreview(ITranscodeHost& host, const AVFrame& picture, const AVCodecContext& encoder, int64_t pts);

class TVideoOut {
 public:
  TVideoOut(ITranscodeHost& host, TOutputStream& ost);
  ~TVideoOut();
  TVideoOut(const TVideoOut&) = delete;
  TVideoOut& operator=(const TVideoOut&) = delete;

  // The encode set-up, before the encoder is opened: crop bands, scaler or
  // filter graph. With a graph the encoder takes the graph's output size.
  // Raises FFmpegException.
  void Prepare(const TInputStream& ist);
  // One decoded picture of `ist` (VideoOut): through the graph when there is
  // one, then frame-rate synchronisation, cropping and scaling, encoding. The
  // picture's timestamp, type and quality may be changed on the way.
  void Process(TInputStream& ist, AVFrame& picture);
  // End of input: pictures still held by the graph go to the encoder.
  void Flush();

  // Builds the filter graph for pictures of `input`: crop (to the input
  // size less the bands), scale to the encoder's size, the user's filter
  // text, and a sink that takes only the encoder's pixel format. 0, or -1
  // with `error` set.
  int ConfigureFilters(const TFilterInput& input, std::string& error);

 private:
  struct TBands {
    int top = 0, bottom = 0, left = 0, right = 0;
  };

  void SetInputSize(int width, int height, int format);
  void MakeScaler();
  // The bands for a new input size, in proportion to the initial ones.
  void RescaleBands(int width, int height);
  void RebuildGraph(const TInputStream& ist, const AVFrame& picture);
  void PullFiltered(const TInputStream& ist);
  // VideoOut proper: `pts` is the picture's time in µs.
  void Output(const TInputStream& ist, AVFrame& picture, int64_t pts);
  // Cropping and scaling without a graph: the picture to encode, or null
  // when cropping failed (logged).
  AVFrame* CropAndScale(const TInputStream& ist, AVFrame& picture);
  // Sends one picture to the encoder at the sync counter's time.
  void Encode(AVFrame& picture);

  ITranscodeHost& host_;
  TOutputStream& ost_;

  bool crop_ = false;
  TBands bands_, initialBands_;
  int initialWidth_ = 0, initialHeight_ = 0;  // input size the initial bands belong to
  bool resample_ = false;
  // The cropped input size and format the path was set up for (-1: not yet known).
  int resampleWidth_ = 0, resampleHeight_ = 0, resampleFormat_ = -1;
  SwsPtr scaler_;
  TFramePool scaledPool_;
  FramePtr scaled_;   // the scaler's output of the current picture
  FramePtr cropped_;  // the current picture less the bands (a reference)
  FramePtr lastOut_;  // the last picture encoded (a reference), for fixed-rate holes

  int targetWidth_ = 0, targetHeight_ = 0;  // the size asked of the scaler or the graph

  bool useGraph_ = false;
  std::string userFilters_;
  TVideoFilterGraph graph_;
  FramePtr filtered_;
};

}  // namespace qv
