// The output side of the video path: frame-rate synchronisation (dropping
// and duplicating pictures against the encoder's clock), cropping and
// scaling (by a filter graph, or by the scaler directly), previews and
// encoding through the task's encoder loop.
#include "engine/video/VideoPath.h"

#include <cmath>

#include "engine/options/OptionText.h"
#include "engine/runtime/FFmpegException.h"
#include "engine/runtime/TextFunctions.h"

namespace qv {
namespace {

constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

FramePtr NewFrame() {
  FramePtr frame(ff::av_frame_alloc());
  if (!frame) throw FFmpegException("Out of memory");
  return frame;
}

AVRational FrameRate(const TInputStream& ist) {
  if (!ist.st) return {0, 1};
  if (ist.st->avg_frame_rate.num > 0 && ist.st->avg_frame_rate.den > 0) return ist.st->avg_frame_rate;
  if (ist.st->r_frame_rate.num > 0 && ist.st->r_frame_rate.den > 0) return ist.st->r_frame_rate;
  return {0, 1};
}

std::string PixelFormatName(int format) {
  const char* name = ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
  return name ? name : "none";
}

}  // namespace

// ---- task state -----------------------------------------------------------

ITranscodeHost::ITranscodeHost() : videoTask_(std::make_unique<TVideoTaskState>()) {}

ITranscodeHost::~ITranscodeHost() = default;

TVideoTaskState::TVideoTaskState() = default;

TVideoTaskState::~TVideoTaskState() {
  Release();
}

void TVideoTaskState::Release() {
  hookConverter.Reset();
  previewConverter.Reset();
  hookPool.Reset();
  scratch.reset();
  deinterlacers.clear();
  std::unique_ptr<TPreviewer> window;
  {
    std::lock_guard lock(PreviewLock());
    window = std::move(previewer);
    lastPreview = INT64_MIN;
  }
  // Destroying the window waits for the main thread: not under the lock.
  window.reset();
}

int TVideoTaskState::PreviewFlags() const {
  std::lock_guard lock(PreviewLock());
  return previewFlags;
}

void TVideoTaskState::SetPreviewFlags(int flags) {
  std::lock_guard lock(PreviewLock());
  previewFlags = flags;
  // The task's thread frees the previewer at its next picture or at the end
  // of the run; closing it here makes the window go at once when this is
  // the main thread.
  if (!(flags & kPreviewWindow) && previewer) previewer->Close();
}

// ---- set-up ---------------------------------------------------------------

TVideoOut::TVideoOut(ITranscodeHost& host, TOutputStream& ost) : host_(host), ost_(ost) {}

TVideoOut::~TVideoOut() = default;

void TVideoOut::Prepare(const TInputStream& ist) {
  AVCodecContext* enc = ost_.encoder.get();
  if (enc->pix_fmt == AV_PIX_FMT_NONE)
    throw FFmpegException("Video pixel format is unknown, stream cannot be encoded");
  const TOptionState& s = host_.Options();
  bands_ = {s.cropTop, s.cropBottom, s.cropLeft, s.cropRight};
  initialBands_ = bands_;
  crop_ = bands_.top || bands_.bottom || bands_.left || bands_.right;
  useGraph_ = !s.videoFilters.empty();
  userFilters_ = s.videoFilters;
  targetWidth_ = enc->width;
  targetHeight_ = enc->height;
  scaled_ = NewFrame();
  cropped_ = NewFrame();
  filtered_ = NewFrame();
  lastOut_ = NewFrame();

  // What the decoder will give, as far as it is known before decoding.
  int width = 0, height = 0, format = AV_PIX_FMT_NONE;
  AVRational sar{0, 1};
  if (const AVCodecContext* dec = ist.decoder.get()) {
    width = dec->width;
    height = dec->height;
    format = dec->pix_fmt;
    sar = dec->sample_aspect_ratio;
  }
  if ((width <= 0 || height <= 0 || format == AV_PIX_FMT_NONE) && ist.st) {
    width = ist.st->codecpar->width;
    height = ist.st->codecpar->height;
    format = ist.st->codecpar->format;
    sar = ist.st->codecpar->sample_aspect_ratio;
  }
  if (ist.st && ist.st->sample_aspect_ratio.num > 0) sar = ist.st->sample_aspect_ratio;
  const bool known = width > 0 && height > 0 && format != AV_PIX_FMT_NONE;
  if (!known) return;  // set up by the first picture

  if (useGraph_) {
    std::string error;
    if (ConfigureFilters(
            {width, height, static_cast<AVPixelFormat>(format), kMicroseconds, sar, FrameRate(ist)}, error) <
        0)
      throw FFmpegException(error.empty() ? "Error opening filters!" : "Error opening filters: " + error);
    // The encoder takes whatever size the user's filters give, and their
    // pixel aspect when none was asked for.
    enc->width = graph_.OutputWidth();
    enc->height = graph_.OutputHeight();
    const AVRational outSar = graph_.OutputSampleAspect();
    if (enc->sample_aspect_ratio.num <= 0 && outSar.num > 0 && outSar.den > 0)
      enc->sample_aspect_ratio = outSar;
  } else {
    SetInputSize(width, height, format);
  }
}

void TVideoOut::SetInputSize(int width, int height, int format) {
  const AVCodecContext* enc = ost_.encoder.get();
  initialWidth_ = width;
  initialHeight_ = height;
  resampleWidth_ = width - bands_.left - bands_.right;
  resampleHeight_ = height - bands_.top - bands_.bottom;
  resampleFormat_ = format;
  resample_ = resampleWidth_ != enc->width || resampleHeight_ != enc->height || format != enc->pix_fmt;
  if (resample_) MakeScaler();
}

void TVideoOut::MakeScaler() {
  const AVCodecContext* enc = ost_.encoder.get();
  scaler_.reset(ff::sws_getContext(resampleWidth_, resampleHeight_,
                                   static_cast<AVPixelFormat>(resampleFormat_), enc->width, enc->height,
                                   enc->pix_fmt, host_.Options().swsFlags, nullptr, nullptr, nullptr));
  if (!scaler_) throw FFmpegException("Cannot get resampling context");
}

void TVideoOut::RescaleBands(int width, int height) {
  if (!crop_ || initialWidth_ <= 0 || initialHeight_ <= 0) return;
  // Same share of the picture as at the start, on even lines and columns.
  auto scale = [](int band, int size, int initial) {
    return static_cast<int>(int64_t{size} * band / initial) & ~1;
  };
  bands_.top = scale(initialBands_.top, height, initialHeight_);
  bands_.bottom = scale(initialBands_.bottom, height, initialHeight_);
  bands_.left = scale(initialBands_.left, width, initialWidth_);
  bands_.right = scale(initialBands_.right, width, initialWidth_);
}

// ---- filter graph ---------------------------------------------------------

int TVideoOut::ConfigureFilters(const TFilterInput& input, std::string& error) {
  const AVCodecContext* enc = ost_.encoder.get();
  std::vector<TFilterStep> steps;
  const int width = input.width - bands_.left - bands_.right;
  const int height = input.height - bands_.top - bands_.bottom;
  if (width <= 0 || height <= 0) {
    error = FormatText("the crop bands leave nothing of a %dx%d picture", input.width, input.height);
    return -1;
  }
  // Cut the bands off, then scale what is left to the encoder's size.
  if (crop_)
    steps.push_back({"crop", FormatText("w=%d:h=%d:x=%d:y=%d", width, height, bands_.left, bands_.top)});
  if (targetWidth_ != width || targetHeight_ != height)
    steps.push_back(
        {"scale", FormatText("w=%d:h=%d:flags=%d", targetWidth_, targetHeight_, host_.Options().swsFlags)});
  if (graph_.Configure(input, steps, userFilters_, {enc->pix_fmt}, host_.Options().swsFlags, error) < 0)
    return -1;
  initialWidth_ = initialWidth_ > 0 ? initialWidth_ : input.width;
  initialHeight_ = initialHeight_ > 0 ? initialHeight_ : input.height;
  return 0;
}

void TVideoOut::RebuildGraph(const TInputStream& ist, const AVFrame& picture) {
  const bool changed = graph_.Configured();
  if (changed) {
    // What the old graph still holds goes out first.
    graph_.Push(nullptr);
    PullFiltered(ist);
    host_.LogMessage(llQuiet, FormatText("Input Stream #%d.%d frame size changed to %dx%d, %s", ist.fileIndex,
                                         ist.streamIndex, picture.width, picture.height,
                                         PixelFormatName(picture.format).c_str()));
    RescaleBands(picture.width, picture.height);
  }
  AVRational sar = picture.sample_aspect_ratio;
  if (sar.num <= 0 && ist.st) sar = ist.st->sample_aspect_ratio;
  std::string error;
  if (ConfigureFilters({picture.width, picture.height, static_cast<AVPixelFormat>(picture.format),
                        kMicroseconds, sar, FrameRate(ist)},
                       error) < 0)
    throw FFmpegException(error.empty() ? "Error opening filters!" : "Error opening filters: " + error);
  const AVCodecContext* enc = ost_.encoder.get();
  if (graph_.OutputWidth() != enc->width || graph_.OutputHeight() != enc->height)
    throw FFmpegException(
        FormatText("Error opening filters: the filters give %dx%d pictures, the encoder takes %dx%d",
                   graph_.OutputWidth(), graph_.OutputHeight(), enc->width, enc->height));
}

void TVideoOut::PullFiltered(const TInputStream& ist) {
  AVFrame* frame = filtered_.get();
  for (;;) {
    const int rc = graph_.Pull(frame);
    if (rc == 0 || rc == AVERROR_EOF) return;
    if (rc < 0) throw FFmpegException(ErrorText("Error while filtering the video", rc), rc);
    FrameUnrefGuard guard(frame);
    const int64_t pts = frame->pts != AV_NOPTS_VALUE
                            ? ff::av_rescale_q(frame->pts, graph_.OutputTimeBase(), kMicroseconds)
                            : ist.pts;
    Output(ist, *frame, pts);
  }
}

// ---- per picture ----------------------------------------------------------

void TVideoOut::Process(TInputStream& ist, AVFrame& picture) {
  if (!useGraph_) {
    Output(ist, picture, ist.pts);
    return;
  }
  if (!graph_.Accepts(picture)) RebuildGraph(ist, picture);
  // The graph counts in µs; the picture keeps its sample aspect ratio.
  picture.pts = ist.pts;
  if (picture.sample_aspect_ratio.num <= 0) picture.sample_aspect_ratio = graph_.Input().sampleAspect;
  const int rc = graph_.Push(&picture);
  if (rc < 0) throw FFmpegException(ErrorText("Error while filtering the video", rc), rc);
  PullFiltered(ist);
}

void TVideoOut::Flush() {
  if (!useGraph_ || !graph_.Configured()) return;
  graph_.Push(nullptr);
  PullFiltered(host_.InputStream(ost_.sourceIndex));
}

void TVideoOut::Output(const TInputStream& ist, AVFrame& picture, int64_t pts) {
  const TOptionState& s = host_.Options();
  AVCodecContext* enc = ost_.encoder.get();
  TRunCounters& counters = host_.Counters();

  // How many times this picture is written (0 drops it), and how many empty
  // slots before it are filled with the previous picture to keep a fixed rate.
  const double syncTime = (pts - s.startTime) / 1e6 / av_q2d(enc->time_base);
  int64_t frames = 1;
  int64_t fill = 0;
  const bool variableRate = s.videoSyncMethod == 0 || s.videoSyncMethod == 2 ||
                            (s.videoSyncMethod < 0 && (ost_.muxer->oformat->flags & AVFMT_VARIABLE_FPS));
  if (s.videoSyncMethod == 0) {
    ost_.syncOpts = std::llrint(syncTime);
  } else {
    const double drift = syncTime - static_cast<double>(ost_.syncOpts);
    if (drift < -1.1) {
      frames = 0;
    } else if (variableRate) {
      if (drift <= -0.6)
        frames = 0;
      else if (drift > 0.6)
        ost_.syncOpts = std::llrint(syncTime);
    } else if (drift > 0.6) {
      // The picture belongs round(drift) slots further on: the slots up to
      // it show the previous picture (or this one when it is the first).
      const int64_t hole = std::llrint(drift);
      if (lastOut_->buf[0])
        fill = hole;
      else
        frames += hole;
    }
  }
  if (frames == 0) {
    ++counters.framesDropped;
    counters.dupDropNotice = true;
    if (s.verbose > 2) host_.LogMessage(llVerbose, "*** drop!");
    return;
  }
  if (const int64_t dups = fill + frames - 1; dups > 0) {
    counters.framesDuplicated += static_cast<int>(dups);
    counters.dupDropNotice = true;
    if (s.verbose > 2) host_.LogMessage(llVerbose, FormatText("*** %d dup!", static_cast<int>(dups)));
  }
  // Never past "vframes".
  const int64_t room = s.maxVideoFrames - ost_.frameNumber;
  if (room <= 0) return;
  fill = std::min(fill, room);
  frames = std::min(frames, room - fill);

  for (int64_t i = 0; i < fill; ++i) {
    if (i > 0 && host_.StopRequested()) return;
    Encode(*lastOut_);
  }
  if (frames <= 0) return;

  FrameUnrefGuard croppedGuard(cropped_.get());
  FrameUnrefGuard scaledGuard(scaled_.get());
  AVFrame* out = &picture;
  if (!useGraph_) {
    out = CropAndScale(ist, picture);
    if (!out) return;
  }

  // The encoder decides picture types and takes the quality asked for.
  if (!s.meThreshold) out->pict_type = AV_PICTURE_TYPE_NONE;
  out->quality = s.sameQuality ? ist.quality : enc->global_quality;
  if (enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME))
    out->top_field_first = s.topFieldFirst >= 0 ? s.topFieldFirst : picture.top_field_first;
  for (int64_t i = 0; i < frames; ++i) {
    if ((i > 0 || fill > 0) && host_.StopRequested()) break;
    Encode(*out);
  }
  // Kept for filling the next hole of a fixed-rate output.
  ff::av_frame_unref(lastOut_.get());
  if (!variableRate && ff::av_frame_ref(lastOut_.get(), out) < 0) ff::av_frame_unref(lastOut_.get());
}

void TVideoOut::Encode(AVFrame& picture) {
  AVCodecContext* enc = ost_.encoder.get();
  picture.pts = ost_.syncOpts;
  DeliverPreview(host_, picture, *enc, ff::av_rescale_q(ost_.syncOpts, enc->time_base, kMicroseconds));
  host_.EncodeFrame(ost_, &picture);
  ++ost_.syncOpts;
  ++ost_.frameNumber;
}

AVFrame* TVideoOut::CropAndScale(const TInputStream& ist, AVFrame& picture) {
  const TOptionState& s = host_.Options();
  const AVCodecContext* enc = ost_.encoder.get();

  auto cropFailed = [&](int code) -> AVFrame* {
    if (s.exitOnError) throw FFmpegException("error cropping picture", code);
    host_.LogMessage(llError, "error cropping picture");
    return nullptr;
  };
  if (picture.width - bands_.left - bands_.right <= 0 || picture.height - bands_.top - bands_.bottom <= 0)
    return cropFailed(AVERROR(ERANGE));

  // A new size or format: the first picture of a stream whose size was not
  // known at set-up, or a change in mid-stream.
  if (resampleFormat_ < 0) {
    SetInputSize(picture.width, picture.height, picture.format);
  } else if (picture.width - bands_.left - bands_.right != resampleWidth_ ||
             picture.height - bands_.top - bands_.bottom != resampleHeight_ ||
             picture.format != resampleFormat_) {
    host_.LogMessage(llQuiet, FormatText("Input Stream #%d.%d frame size changed to %dx%d, %s", ist.fileIndex,
                                         ist.streamIndex, picture.width, picture.height,
                                         PixelFormatName(picture.format).c_str()));
    if (!resample_)
      throw FFmpegException(
          FormatText("Input stream #%d.%d changed its pictures to %dx%d %s, but the output stream "
                     "is not scaled and cannot follow",
                     ist.fileIndex, ist.streamIndex, picture.width, picture.height,
                     PixelFormatName(picture.format).c_str()));
    RescaleBands(picture.width, picture.height);
    resampleWidth_ = picture.width - bands_.left - bands_.right;
    resampleHeight_ = picture.height - bands_.top - bands_.bottom;
    resampleFormat_ = picture.format;
    scaler_.reset();
    MakeScaler();
  }

  AVFrame* src = &picture;
  if (crop_) {
    AVFrame* view = cropped_.get();
    int rc = ff::av_frame_ref(view, &picture);
    if (rc >= 0) {
      view->crop_top = bands_.top;
      view->crop_bottom = bands_.bottom;
      view->crop_left = bands_.left;
      view->crop_right = bands_.right;
      rc = ff::av_frame_apply_cropping(view, AV_FRAME_CROP_UNALIGNED);
    }
    if (rc < 0) {
      ff::av_frame_unref(view);
      return cropFailed(rc);
    }
    src = view;
  }
  if (!resample_) return src;

  // A recycled picture: the encoder may still hold the previous ones.
  AVFrame* scaled = scaled_.get();
  ff::av_frame_unref(scaled);
  if (scaledPool_.Get(scaled, enc->pix_fmt, enc->width, enc->height) < 0)
    throw FFmpegException("Cannot allocate temp picture, check pix fmt");
  ff::sws_scale(scaler_.get(), src->data, src->linesize, 0, src->height, scaled->data, scaled->linesize);
  ff::av_frame_copy_props(scaled, src);
  if (src == cropped_.get()) ff::av_frame_unref(src);
  return scaled;
}

}  // namespace qv
