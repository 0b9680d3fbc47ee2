// The video path: frame-rate synchronisation (dropping and duplicating
// pictures against the encoder's clock), cropping by the crop bands, scaling
// to the encoder's size and pixel format, and encoding through the task's
// encoder loop.
#include "engine/VideoPath.h"

#include <cmath>

#include "engine/OptionText.h"
#include "engine/runtime/FFmpegException.h"

namespace qv {

// Only counts the decoded picture; the stream and the picture are left unchanged.
void PreProcessPicture(ITranscodeHost& host, TInputStream&, AVFrame&) {
  ++host.Counters().decodedVideoFrames;
}

TVideoOut::TVideoOut(ITranscodeHost& host, TOutputStream& ost) : host_(host), ost_(ost) {}

TVideoOut::~TVideoOut() = default;

// Rejects an encoder without a pixel format; video filters are reported as not applied and never
// run.
void TVideoOut::Prepare(const TInputStream&) {
  const AVCodecContext* enc = ost_.encoder.get();
  if (enc->pix_fmt == AV_PIX_FMT_NONE) throw FFmpegException("Video pixel format is unknown, stream cannot be encoded");
  const TOptionState& s = host_.Options();
  if (!s.videoFilters.empty())
    host_.LogMessage(llWarning, "Video filters are not applied yet: " + s.videoFilters);
}

void TVideoOut::Process(TInputStream& ist, AVFrame& picture) {
  const TOptionState& s = host_.Options();
  AVCodecContext* enc = ost_.encoder.get();
  TRunCounters& counters = host_.Counters();

  // 1., 2. How many times this picture is written: 0 drops it, more than one
  // duplicates it to keep a fixed frame rate.
  const double syncTime = (ist.pts - s.startTime) / 1e6 / av_q2d(enc->time_base);
  int64_t frames = 1;
  // Method 0 passes timestamps through: the picture is stamped at its own rounded time and written
  // once. syncTime is the input time since the start in encoder ticks; e.g. a 1/25 time base 2.0 s
  // after the start gives 50.
  if (s.videoSyncMethod == 0) {
    ost_.syncOpts = std::llrint(syncTime);
  } else {
    // Drift is how far this picture is ahead of the next output slot (syncOpts), in ticks; below
    // -1.1 the picture is always dropped.
    const double drift = syncTime - static_cast<double>(ost_.syncOpts);
    // Variable rate means method 2, or a negative (automatic) method with a muxer that allows a
    // variable frame rate.
    const bool variableRate = s.videoSyncMethod == 2 ||
                              (s.videoSyncMethod < 0 && (ost_.muxer->oformat->flags & AVFMT_VARIABLE_FPS));
    if (drift < -1.1) {
      frames = 0;
    } else if (variableRate) {
      // Variable rate drops a lag of 0.6 or more and, for a lead over 0.6, moves the clock forward
      // instead of duplicating.
      if (drift <= -0.6)
        frames = 0;
      else if (drift > 0.6)
        ost_.syncOpts = std::llrint(syncTime);
    } else if (drift > 1.1) {
      // Constant rate writes a picture that leads by more than 1.1 round(drift) times; e.g. drift
      // 2.4 writes it twice, one of them a duplicate.
      frames = std::llrint(drift);
    }
  }
  // A dropped picture leaves syncOpts unchanged, so the next picture is measured against the same
  // slot.
  if (frames == 0) {
    ++counters.framesDropped;
    counters.dupDropNotice = true;
    if (s.verbose > 2) host_.LogMessage(llVerbose, "*** drop!");
    return;
  }
  if (frames > 1) {
    counters.framesDuplicated += static_cast<int>(frames - 1);
    counters.dupDropNotice = true;
    if (s.verbose > 2) host_.LogMessage(llVerbose, FormatText("*** %d dup!", static_cast<int>(frames - 1)));
  }
  // 3. Never past "vframes".
  frames = std::min<int64_t>(frames, s.maxVideoFrames - ost_.frameNumber);
  // E.g. a limit of 100 with 98 written and 3 wanted writes 2; at or past the limit nothing is
  // written.
  if (frames <= 0) return;

  // 4. Crop bands, 6. scaling to the encoder's size and format.
  if (!out_) out_.reset(ff::av_frame_alloc());
  // out_ is allocated once and reused; it holds only a reference to the decoded picture and is
  // unreferenced after each use.
  if (!out_) throw FFmpegException("Out of memory");
  AVFrame* src = &picture;
  if (s.cropTop || s.cropBottom || s.cropLeft || s.cropRight) {
    // Cropping works on a new reference and moves data pointers and sizes without copying pixels,
    // so the decoded frame is left intact; the unaligned flag keeps the crop exact.
    int rc = ff::av_frame_ref(out_.get(), &picture);
    if (rc >= 0) {
      out_->crop_top = s.cropTop;
      out_->crop_bottom = s.cropBottom;
      out_->crop_left = s.cropLeft;
      out_->crop_right = s.cropRight;
      rc = ff::av_frame_apply_cropping(out_.get(), AV_FRAME_CROP_UNALIGNED);
    }
    // On failure the reference is dropped; with exitOnError the run stops, otherwise the picture
    // is logged and skipped.
    if (rc < 0) {
      ff::av_frame_unref(out_.get());
      if (s.exitOnError) throw FFmpegException("error cropping picture", rc);
      host_.LogMessage(llError, "error cropping picture");
      return;
    }
    src = out_.get();
  }
  // Scaling runs only when the size or format differs from the encoder's; otherwise the picture,
  // cropped or not, goes straight to the encoder.
  if (src->width != enc->width || src->height != enc->height || src->format != enc->pix_fmt) {
    // The scaler is rebuilt whenever the incoming size or format changes; the message is logged
    // only for rebuilds after the first, that is, for changes during the stream.
    if (src->width != inWidth_ || src->height != inHeight_ || src->format != inFormat_) {
      if (scaler_) {
        const TInputStream& in = ist;
        host_.LogMessage(llQuiet, FormatText("Input Stream #%d.%d frame size changed to %dx%d, %s", in.fileIndex,
                                             in.streamIndex, src->width, src->height,
                                             ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(src->format))));
      }
      scaler_.reset(ff::sws_getContext(src->width, src->height, static_cast<AVPixelFormat>(src->format), enc->width,
                                       enc->height, enc->pix_fmt, s.swsFlags, nullptr, nullptr, nullptr));
      if (!scaler_) throw FFmpegException("Cannot get resampling context");
      inWidth_ = src->width;
      inHeight_ = src->height;
      inFormat_ = src->format;
    }
    // The scaled frame has the encoder's fixed size and format, so one allocation serves every
    // picture.
    if (!scaled_) {
      scaled_.reset(ff::av_frame_alloc());
      if (!scaled_) throw FFmpegException("Cannot allocate temp picture, check pix fmt");
      scaled_->format = enc->pix_fmt;
      scaled_->width = enc->width;
      scaled_->height = enc->height;
      if (ff::av_frame_get_buffer(scaled_.get(), 0) < 0)
        throw FFmpegException("Cannot allocate temp picture, check pix fmt");
    }
    // The encoder may still hold the previous picture.
    if (ff::av_frame_make_writable(scaled_.get()) < 0) throw FFmpegException("Cannot allocate temp picture, check pix fmt");
    ff::sws_scale(scaler_.get(), src->data, src->linesize, 0, src->height, scaled_->data, scaled_->linesize);
    // The scaled copy takes the source's properties; the cropped reference is released since the
    // pixels now live in scaled_.
    ff::av_frame_copy_props(scaled_.get(), src);
    if (src == out_.get()) ff::av_frame_unref(out_.get());
    src = scaled_.get();
  }

  // 7. Encode, one picture per count. The encoder takes the picture type
  // and quality from the frame: the decoder's must not force them.
  src->pict_type = AV_PICTURE_TYPE_NONE;
  // With sameQuality the input picture's quality is kept, otherwise the encoder's global quality
  // is used.
  src->quality = s.sameQuality ? ist.quality : enc->global_quality;
  // Field order matters only for interlaced encoding; a negative topFieldFirst keeps the decoded
  // picture's.
  if (enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME))
    src->top_field_first = s.topFieldFirst >= 0 ? s.topFieldFirst : picture.top_field_first;
  // Each copy takes the next output slot; e.g. syncOpts 50 with 3 copies stamps 50, 51 and 52 and
  // leaves 53. A stop request ends duplication, but the first copy is always written.
  for (int64_t i = 0; i < frames; ++i) {
    if (i > 0 && host_.StopRequested()) break;
    src->pts = ost_.syncOpts;
    host_.EncodeFrame(ost_, src);
    ++ost_.syncOpts;
    ++ost_.frameNumber;
  }
  // Releases the cropped reference when no scaling took the picture over.
  if (src == out_.get()) ff::av_frame_unref(out_.get());
}

// Nothing is buffered here, so there is nothing to drain.
void TVideoOut::Flush() {}

}  // namespace qv
