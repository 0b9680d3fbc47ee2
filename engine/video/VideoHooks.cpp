// Pre-processing of decoded pictures: deinterlacing, the application's
// drawing hook and the video hook plug-ins.
#include "engine/options/OptionText.h"
#include "engine/runtime/FrameHook.h"
#include "engine/video/VideoPath.h"

namespace qv {
namespace {

// Replaces the planes of `picture` by those of `replacement` (which is left
// empty), keeping the picture's properties.
void ReplacePicture(AVFrame& picture, AVFrame* replacement) {
  ff::av_frame_copy_props(replacement, &picture);
  ff::av_frame_unref(&picture);
  ff::av_frame_move_ref(&picture, replacement);
}

// A writable picture of the same format and size from the task's pool, or
// null when none can be had.
AVFrame* HookPicture(TVideoTaskState& task, const AVFrame& like) {
  if (!task.scratch) task.scratch.reset(ff::av_frame_alloc());
  AVFrame* frame = task.scratch.get();
  if (!frame) return nullptr;
  if (task.hookPool.Get(frame, static_cast<AVPixelFormat>(like.format), like.width, like.height) < 0) {
    ff::av_frame_unref(frame);
    return nullptr;
  }
  return frame;
}

TVideoTaskState::TDeinterlacer& DeinterlacerFor(TVideoTaskState& task, const TInputStream& ist) {
  for (auto& d : task.deinterlacers)
    if (d->stream == &ist) return *d;
  task.deinterlacers.push_back(std::make_unique<TVideoTaskState::TDeinterlacer>());
  task.deinterlacers.back()->stream = &ist;
  return *task.deinterlacers.back();
}

// Deinterlaces the picture in place with libpostproc's five-tap filter ("fd").
// On failure the picture stays as it is; the failure is logged once per
// picture size and format.
void Deinterlace(ITranscodeHost& host, TVideoTaskState& task, const TInputStream& ist, AVFrame& picture) {
  TVideoTaskState::TDeinterlacer& d = DeinterlacerFor(task, ist);
  const bool sameInput = d.graph.Input().width == picture.width && d.graph.Input().height == picture.height &&
                         d.graph.Input().format == picture.format;
  if (d.failed && sameInput) return;
  if (!d.graph.Configured() || !sameInput) {
    d.failed = false;
    const AVRational timeBase = ist.st ? ist.st->time_base : AVRational{1, AV_TIME_BASE};
    const auto format = static_cast<AVPixelFormat>(picture.format);
    std::string error;
    if (d.graph.Configure({picture.width, picture.height, format, timeBase, picture.sample_aspect_ratio},
                          {{"pp", "subfilters=fd"}}, "", {format}, host.Options().swsFlags, error) < 0) {
      d.failed = true;
      host.LogMessage(llError, "Deinterlacing failed.");
      if (!error.empty()) host.LogMessage(llVerbose, error);
      return;
    }
  }
  if (!task.scratch) task.scratch.reset(ff::av_frame_alloc());
  AVFrame* out = task.scratch.get();
  int rc = out ? d.graph.Push(&picture) : AVERROR(ENOMEM);
  if (rc >= 0) rc = d.graph.Pull(out);
  if (rc <= 0) {
    if (out) ff::av_frame_unref(out);
    d.graph.Clear();
    d.failed = true;
    host.LogMessage(llError, "Deinterlacing failed.");
    return;
  }
  const int64_t pts = picture.pts;
  ff::av_frame_unref(&picture);
  ff::av_frame_move_ref(&picture, out);
  picture.pts = pts;
  picture.interlaced_frame = 0;
}

}  // namespace

void PreProcessPicture(ITranscodeHost& host, TInputStream& ist, AVFrame& picture) {
  TVideoTaskState& task = host.VideoTask();
  ++host.Counters().decodedVideoFrames;
  const int64_t pts = ist.pts;
  const bool hook = host.CustomHookActive();
  TFrameHookChain* chain = hook ? nullptr : host.VideoHooks();
  if (host.Options().deinterlace) Deinterlace(host, task, ist, picture);
  if (hook) {
    RunCustomHook(host, picture, pts);
    return;
  }
  if (!chain) return;

  // The decoder may still use its picture (a reference for the next ones):
  // the plug-ins draw on a copy of their own.
  if (!ff::av_frame_is_writable(&picture)) {
    AVFrame* copy = HookPicture(task, picture);
    if (!copy) {
      host.LogMessage(llError, "hook buf malloc error.");
      return;
    }
    ff::av_image_copy(copy->data, copy->linesize, const_cast<const uint8_t**>(picture.data), picture.linesize,
                      static_cast<AVPixelFormat>(picture.format), picture.width, picture.height);
    ReplacePicture(picture, copy);
  }
  QvHookPicture planes{};
  for (int i = 0; i < 4; ++i) {
    planes.data[i] = picture.data[i];
    planes.linesize[i] = picture.linesize[i];
  }
  ProcessFrameHooks(*chain, &planes, picture.format, picture.width, picture.height, pts);
}

void RunCustomHook(ITranscodeHost& host, AVFrame& picture, int64_t pts) {
  TVideoTaskState& task = host.VideoTask();
  TPictureConverter& converter = task.hookConverter;
  const auto format = static_cast<AVPixelFormat>(picture.format);
  if (!PictureToBitmap(converter, picture, format, picture.height, picture.width)) {
    host.LogMessage(llError, "Cannot initialize the toRGB conversion context");
    host.StopCustomHook();
    return;
  }
  THookInfo info;
  info.Bitmap = &converter.Bitmap();
  info.FrameNumber = host.Counters().decodedVideoFrames;
  info.PTS = pts;
  info.UpdateBitmap = true;
  info.StopHook = false;
  try {
    host.CallCustomHook(info);
  } catch (const std::exception& e) {
    host.LogMessage(llError, std::string("Error occurs OnCustomHook: ") + e.what());
    info.UpdateBitmap = false;
  } catch (...) {
    host.LogMessage(llError, "Error occurs OnCustomHook: unknown exception");
    info.UpdateBitmap = false;
  }
  if (info.UpdateBitmap) {
    // The bitmap covers every pixel: a picture the decoder still uses is
    // not copied first, the bitmap goes into a new one.
    AVFrame* target = ff::av_frame_is_writable(&picture) ? &picture : HookPicture(task, picture);
    if (!target) {
      host.LogMessage(llError, "hook buf malloc error.");
    } else if (!BitmapToPicture(converter, *target, format, picture.height, picture.width)) {
      host.LogMessage(llError, "Cannot initialize the fromRGB conversion context");
      info.StopHook = true;
      if (target != &picture) ff::av_frame_unref(target);
    } else if (target != &picture) {
      ReplacePicture(picture, target);
    }
  }
  if (info.StopHook) host.StopCustomHook();
}

}  // namespace qv
