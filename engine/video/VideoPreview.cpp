// Previews of the pictures a task encodes: preview bitmaps for the
// application, or the task's preview window, at most one per 100 ms.
#include "engine/video/VideoPath.h"

namespace qv {
namespace {

constexpr int64_t kPreviewInterval = 100000;  // µs

}  // namespace

void DeliverPreview(ITranscodeHost& host, const AVFrame& picture, const AVCodecContext& encoder,
                    int64_t pts) {
  TVideoTaskState& task = host.VideoTask();
  int flags = 0;
  std::unique_ptr<TPreviewer> stale;
  {
    // Only the flags and the time are read under the lock: delivering a
    // bitmap or drawing the window waits for the main thread, which may want
    // the lock to change the flags.
    std::lock_guard lock(PreviewLock());
    flags = task.previewFlags;
    if (!(flags & kPreviewWindow)) stale = std::move(task.previewer);
    if (flags & (kPreviewWindow | kPreviewBitmaps)) {
      const int64_t now = ff::av_gettime_relative();
      if (task.lastPreview != INT64_MIN && now - task.lastPreview <= kPreviewInterval) {
        flags = 0;
      } else {
        task.lastPreview = now;
      }
    }
  }
  stale.reset();
  if (!(flags & (kPreviewWindow | kPreviewBitmaps))) return;

  TPictureConverter& converter = task.previewConverter;
  int off = 0;
  if (!PictureToBitmap(converter, picture, encoder.pix_fmt, encoder.height, encoder.width)) {
    host.LogMessage(llError, "Cannot initialize the toRGB conversion context");
    off = flags;
  } else {
    const int frameNumber = host.Counters().decodedVideoFrames;
    bool delivered = false;
    // Bitmaps take precedence: the window shows only what no bitmap handler took.
    if (flags & kPreviewBitmaps) {
      TPreviewInfo info;
      info.Bitmap = &converter.Bitmap();
      info.FrameNumber = frameNumber;
      info.PTS = pts;
      delivered = host.DeliverPreviewBitmap(info);
    }
    if (!delivered && (flags & kPreviewWindow)) {
      TPreviewer* previewer = nullptr;
      {
        std::lock_guard lock(PreviewLock());
        if (task.previewFlags & kPreviewWindow) {
          if (!task.previewer) task.previewer = std::make_unique<TPreviewer>();
          previewer = task.previewer.get();
        }
      }
      // The previewer is freed only by this thread, so it outlives the call;
      // the main thread may close its window meanwhile.
      if (previewer && !previewer->Show(converter.Bitmap(), frameNumber, pts)) off = kPreviewWindow;
    }
  }
  if (!off) return;
  {
    std::lock_guard lock(PreviewLock());
    task.previewFlags &= ~off;
    if (off & kPreviewWindow) stale = std::move(task.previewer);
  }
  stale.reset();
}

}  // namespace qv
