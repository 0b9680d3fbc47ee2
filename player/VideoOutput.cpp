// The video decoder thread, the picture queue and its timing, and the
// display refresh of the play thread.
#include <chrono>
#include <cmath>
#include <utility>

#include "engine/runtime/FFApi.h"
#include "engine/runtime/MainThread.h"
#include "player/PlayContext.h"

namespace qv {
namespace {

// Sleeps only the calling thread; used to idle while paused.
void SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
// av_gettime gives microseconds; this returns seconds as a double.
double Now() {
  return ff::av_gettime() / 1e6;
}

}  // namespace

// Decode loop: fetch a picture, queue it with OutputPicture, then update the seek, start-up-step
// and step state.
void TPlayContext::VideoThreadMain() {
  TNoMainThreadWait noWait;  // the main thread may be waiting for this thread
  FramePtr frame(ff::av_frame_alloc());
  // Start-up pictures report psPause only after psPlay.
  while (!playStarted_.Wait(10))
    if (videoq_.Aborted()) return;
  for (;;) {
    // A pause holds decoding, except until a seek has shown its first
    // picture: a seek requested before the pause (as at the end of a file)
    // shows where it went too.
    while (Paused && !videoq_.Aborted() && !SeekWhilePaused && !DropAfterSeek && StartupSteps == 0)
      SleepMs(10);
    const int got = FetchPicture(frame.get());
    if (got < 0) break;
    if (got == 0) continue;
    FrameUnrefGuard clear(frame.get());
    // The first picture after the flush of the latest seek ends the drop phase and clears the
    // paused-seek exception.
    if (DropAfterSeek && FlushSeen) {
      DropAfterSeek = false;
      SeekWhilePaused = false;
    }
    // NaN: the picture carries no time stamp.
    const double pts = frame->pts != AV_NOPTS_VALUE ? frame->pts * av_q2d(videoSt_->time_base) : std::nan("");
    if (!OutputPicture(frame.get(), pts, frame->pkt_pos)) break;
    // FrameQueued is signalled only for pictures that will not be dropped by a seek.
    if (!DropAfterSeek) FrameQueued.Set();
    EndPosted = false;
    // Start-up stepping: 1 becomes 2 on the first picture. The second picture resets it to 0 and
    // posts psPause, so a start-up pause follows the second queued picture.
    if (const int steps = StartupSteps; steps != 0) {
      if (steps > 1) {
        StartupSteps = 0;
        SetState(psPause);
      } else {
        StartupSteps = steps + 1;
      }
    }
    if (Stepping) EndStep();
  }
}

// -1: the queue was aborted; 0: no picture this time; 1: a picture to show,
// its chosen time stamp in frame->pts (stream time base; AV_NOPTS_VALUE when
// neither the picture nor its packet has one).
int TPlayContext::FetchPicture(AVFrame* frame) {
  AVCodecContext* dec = videoDec_.get();
  // Pictures the decoder already holds are taken first. A queue entry is read only when the
  // decoder has none to give.
  const int ret = ff::avcodec_receive_frame(dec, frame);
  if (ret >= 0) {
    if (frame->pkt_dts != AV_NOPTS_VALUE) {
      // FaultyDts and FaultyPts count non-increasing time stamps. The source with fewer faults is
      // trusted below.
      if (frame->pkt_dts <= LastDtsForFaults) ++FaultyDts;
      LastDtsForFaults = frame->pkt_dts;
    }
    if (frame->pts != AV_NOPTS_VALUE) {
      if (frame->pts <= LastPtsForFaults) ++FaultyPts;
      LastPtsForFaults = frame->pts;
    }
    int64_t ts = AV_NOPTS_VALUE;
    // Example: pts and pkt_dts both set, with FaultyPts 3 and FaultyDts 1, so pkt_dts is used.
    if (frame->pts != AV_NOPTS_VALUE && (frame->pkt_dts == AV_NOPTS_VALUE || FaultyPts <= FaultyDts))
      ts = frame->pts;
    else if (frame->pkt_dts != AV_NOPTS_VALUE)
      ts = frame->pkt_dts;
    frame->pts = ts;
    {
      std::lock_guard lock(pictqMutex_);
      // Each picture adds 1, and the picture is shown once the index reaches SkipFrames, which
      // then subtracts at least 1. With SkipFrames 1.5 the pattern is skip, show, show, repeating,
      // so one picture in three is skipped.
      SkipFramesIndex += 1;
      if (SkipFramesIndex >= SkipFrames) {
        SkipFramesIndex -= std::max(SkipFrames, 1.0);
        return 1;
      }
    }
    ++picturesLate_;
    ff::av_frame_unref(frame);
    return 0;
  }
  // After EOF the queue is still read, so a flush can restart the decoder.
  if (ret == AVERROR_EOF) VideoDecoderEnded = true;

  TQueuedPacket entry;
  if (videoq_.Get(entry, true) < 0) return -1;
  switch (entry.kind) {
    case TQueuedKind::Flush: {
      ff::avcodec_flush_buffers(dec);
      std::unique_lock lock(pictqMutex_);
      // After a flush, both target clocks are cleared, then the code waits until the play thread
      // has emptied the picture queue. Only then does the timing state reset, so no old picture is
      // timed against the new clock.
      pictq_[0].TargetClock = pictq_[1].TargetClock = 0;
      pictqCond_.wait(lock, [this] { return pictqSize_ == 0 || videoq_.Aborted() || AbortRequest; });
      VideoCurrentPos = -1;
      FrameLastPts = static_cast<double>(AV_NOPTS_VALUE);
      FrameLastDelay = 0;
      FrameTimer = Now();
      SkipFrames = 1;
      SkipFramesIndex = 0;
      LastPtsForFaults = LastDtsForFaults = INT64_MIN;
      decoderDrained_ = false;
      VideoDecoderEnded = false;
      firstAfterFlush_ = true;
      // A marker left from before the latest seek does not end its dropping.
      FlushSeen = entry.serial == seekSerial_;
      return 0;
    }
    case TQueuedKind::End:
      if (!decoderDrained_) {
        // Drain once: the decoder hands out the pictures it still holds.
        ff::avcodec_send_packet(dec, nullptr);
        decoderDrained_ = true;
      }
      if (!EndPosted) PositionUpdate();
      return 0;
    case TQueuedKind::Packet:
      // Once the decoder is drained, packets are ignored until a flush clears decoderDrained_.
      if (!decoderDrained_) ff::avcodec_send_packet(dec, entry.packet.get());
      return 0;
  }
  return 0;
}

bool TPlayContext::OutputPicture(AVFrame* frame, double pts, int64_t pos) {
  {
    std::unique_lock lock(pictqMutex_);
    // A picture without a time stamp follows the one before it. A time
    // stamp of 0 is a real one: the first picture after a rewind must not
    // take the clock of where the file was before.
    if (!std::isnan(pts))
      VideoClock = pts;
    else
      pts = VideoClock;
    // Example: frameDuration_ 0.04 with repeat_pict 1 advances the clock by 0.06 s.
    VideoClock += frameDuration_ * (1 + frame->repeat_pict * 0.5);
    // A full queue with no refresh pending means decoding is ahead. SkipFrames shrinks by 5%, but
    // never below 0.95.
    if (pictqSize_ >= 2 && !RefreshPending) SkipFrames = std::max(SkipFrames * 0.95, 0.95);
    // The picture queue has two slots; this waits for a free slot or an abort.
    pictqCond_.wait(lock, [this] { return pictqSize_ < 2 || videoq_.Aborted() || AbortRequest; });
    if (videoq_.Aborted() || AbortRequest) return false;
  }
  TPictureSlot& slot = pictq_[pictqWindex_];
  {
    // A bitmap that is still the last shown picture is kept for
    // CurrentFrame; the slot takes another one.
    std::lock_guard lock(shownMutex_);
    // A use_count above 1 means lastShown_ or a caller still holds the bitmap. In that case spare_
    // is reused if nothing else holds it; otherwise the old bitmap is parked in spare_ and a new
    // one is made.
    if (!slot.bitmap || slot.bitmap.use_count() > 1) {
      if (spare_ && spare_.use_count() == 1)
        std::swap(slot.bitmap, spare_);
      else {
        spare_ = slot.bitmap;
        slot.bitmap = std::make_shared<TFrameBitmap>();
      }
    }
  }
  // Sizes are rounded down to even; for example, 721x481 becomes 720x480.
  slot.bitmap->SetSize(frame->width & ~1, frame->height & ~1);
  ConvertPicture(frame, *slot.bitmap);
  if (hookOn_) RunHook(frame, *slot.bitmap, pts);
  slot.Pts = pts;
  slot.Pos = pos;
  slot.sar = ff::av_guess_sample_aspect_ratio(ic_.get(), videoSt_, frame);
  // Only the first picture written after a flush carries firstAfterFlush.
  slot.firstAfterFlush = std::exchange(firstAfterFlush_, false);
  std::lock_guard lock(pictqMutex_);
  // The write index and size advance only after the slot is filled, under the lock. Refresh only
  // reads slots counted in pictqSize_.
  pictqWindex_ = (pictqWindex_ + 1) % 2;
  slot.TargetClock = ComputeTarget(pts);
  ++pictqSize_;
  return true;
}

bool TPlayContext::ConvertPicture(const AVFrame* frame, TFrameBitmap& bitmap) {
  if (bitmap.Empty()) return false;
  // sws_getCachedContext takes the released context and reuses it when the sizes and formats
  // match. Otherwise it frees it and returns a new one.
  toRgb_.reset(ff::sws_getCachedContext(
      toRgb_.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
      bitmap.Width(), bitmap.Height(), AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!toRgb_) {
    Report(llError, "Cannot initialize the toRGB conversion context");
    return false;
  }
  uint8_t* dst[4] = {bitmap.Bits(), nullptr, nullptr, nullptr};
  int dstStride[4] = {bitmap.Stride(), 0, 0, 0};
  ff::sws_scale(toRgb_.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride);
  return true;
}

void TPlayContext::RunHook(const AVFrame* frame, TFrameBitmap& bitmap, double pts) {
  std::lock_guard lock(hookMutex_);
  if (!hook_) return;
  // Hook time in µs from the file start; for example, pts 2.5 with ContainerStart 500000 gives
  // 2000000.
  const int64_t apts = std::llround(pts * 1e6) - ContainerStart;
  std::string error;
  try {
    std::lock_guard canvas(bitmap.CanvasLock());
    hook_(bitmap, apts);
    return;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown exception";
  }
  Report(llError, "Error occurs OnHook: " + error);
  // Converting again overwrites anything the hook drew before it threw.
  ConvertPicture(frame, bitmap);  // the plain picture is shown
}

void TPlayContext::SetHook(TPlayHook hook) {
  std::unique_lock lock(hookMutex_, std::defer_lock);
  // A hook call in progress may wait for the main thread: keep serving it.
  WaitPumping([&] { return lock.try_lock(); });
  hook_ = std::move(hook);
  hookOn_ = static_cast<bool>(hook_);
}

double TPlayContext::ComputeTarget(double pts) {
  // The delay is the pts step from the previous picture. A step of zero or less, or of 10 s or
  // more, falls back to the last good delay.
  double delay = pts - FrameLastPts;
  if (delay <= 0 || delay >= 10)
    delay = FrameLastDelay;
  else
    FrameLastDelay = delay;
  FrameLastPts = pts;
  // With audio, video follows the audio clock. When video is behind by at least the threshold (the
  // delay, but at least 10 ms), the delay becomes 0. When it is ahead by that much, the delay
  // doubles. Gaps of 10 s or more are ignored. Example: delay 0.04 with video 0.05 ahead gives
  // 0.08.
  if (audioStream_ >= 0) {
    const double diff = VideoClockLocked() - AudioClockNow();
    const double threshold = std::max(0.01, delay);
    if (std::fabs(diff) < 10) {
      if (diff <= -threshold)
        delay = 0;
      else if (diff >= threshold)
        delay = 2 * delay;
    }
  }
  // Targets add up on FrameTimer, which a flush resets to now.
  FrameTimer += delay;
  return FrameTimer;
}

double TPlayContext::VideoClockLocked() const {
  // Both zero means nothing has been shown yet, so the clock reads the container start.
  if (VideoCurrentPtsDrift == 0 && VideoCurrentPts == 0) return ContainerStart / 1e6;
  if (Paused) return VideoCurrentPts;
  // While running, the clock is wall time plus the drift recorded when the last picture was shown.
  return Now() + VideoCurrentPtsDrift;
}

double TPlayContext::VideoClockNow() const {
  std::lock_guard lock(pictqMutex_);
  return VideoClockLocked();
}

void TPlayContext::Refresh(bool consume) {
  if (videoStream_ >= 0) {
    // Without consume, the last shown picture is presented again as a repeat and the position is
    // reported.
    if (!consume) {
      Display(nullptr);
      PositionUpdate();
      return;
    }
    bool dropped = false;
    for (;;) {
      std::unique_lock lock(pictqMutex_);
      if (pictqSize_ == 0) break;
      TPictureSlot& slot = pictq_[pictqRindex_];
      const double now = Now();
      // Too early for the oldest picture: return without a position update and try again on a
      // later refresh.
      if (now < slot.TargetClock) return;
      VideoCurrentPts = slot.Pts;
      VideoCurrentPtsDrift = slot.Pts - now;
      VideoCurrentPos = slot.Pos;
      // next is the following picture's target. With only one picture queued, it is this target
      // plus how far the decoder clock has run past this picture.
      const double next = pictqSize_ == 2 ? pictq_[(pictqRindex_ + 1) % 2].TargetClock
                                          : slot.TargetClock + VideoClock - slot.Pts;
      const bool afterSeek = DropAfterSeek;
      // During a seek drop phase every picture is dropped. Otherwise a picture past next is late,
      // unless capturing or first after a flush. Lateness raises SkipFrames by 5%, but a late
      // picture that is alone in the queue and less than 0.5 s late is still shown.
      if (afterSeek || (now > next && !IsCapture && !slot.firstAfterFlush)) {
        SkipFrames *= 1.05;
        if (afterSeek || pictqSize_ == 2 || now > next + 0.5) {
          pictqRindex_ = (pictqRindex_ + 1) % 2;
          --pictqSize_;
          pictqCond_.notify_all();
          dropped = true;
          if (!afterSeek) ++picturesLate_;
          continue;
        }
      }
      // The lock is released for display because SubtitleUpkeep takes pictqMutex_. The slot stays
      // counted in pictqSize_, so the decoder writes only the other slot.
      lock.unlock();
      SubtitleUpkeep();
      Display(&slot);
      lock.lock();
      pictqRindex_ = (pictqRindex_ + 1) % 2;
      --pictqSize_;
      pictqCond_.notify_all();
      break;
    }
    if (!dropped) PositionUpdate();
  } else if (audioStream_ >= 0) {
    if (AudioDisplay == 1) DisplayWaveform();
    PositionUpdate();
  }
}

void TPlayContext::UpdateSurface(bool force, int pictureWidth, int pictureHeight) {
  if (pictureWidth > 0 && pictureHeight > 0) {
    pictureWidth_ = pictureWidth;
    pictureHeight_ = pictureHeight;
  }
  // Without force, nothing is recomputed when a surface size exists, no screen size is known and
  // no picture size was given.
  if (!force && surfaceWidth_ > 0 && screenWidth_ <= 0 && pictureWidth <= 0) return;
  ChooseSurfaceSize(screenWidth_, screenHeight_, pictureWidth_, pictureHeight_, surfaceWidth_,
                    surfaceHeight_);
}

void TPlayContext::Display(const TPictureSlot* slot) {
  if (videoStream_ < 0) {
    if (audioStream_ >= 0 && AudioDisplay == 1) DisplayWaveform();
    return;
  }
  if (slot) {
    {
      std::lock_guard lock(shownMutex_);
      // Kept for repeats and CurrentFrame. Holding the shared_ptr makes OutputPicture give this
      // slot a different bitmap.
      lastShown_ = slot->bitmap;
      lastShownSar_ = slot->sar;
      lastShownPts_ = slot->Pts;
    }
    PresentPicture(slot->bitmap, slot->sar, slot->Pts, false);
    ++picturesShown_;
    return;
  }
  std::shared_ptr<TFrameBitmap> bitmap;
  AVRational sar;
  double pts;
  {
    std::lock_guard lock(shownMutex_);
    bitmap = lastShown_;
    sar = lastShownSar_;
    pts = lastShownPts_;
  }
  if (bitmap) PresentPicture(bitmap, sar, pts, true);
}

void TPlayContext::PresentPicture(const std::shared_ptr<TFrameBitmap>& bitmap, AVRational sar, double pts,
                                  bool repeat) {
  UpdateSurface(false, bitmap->Width(), bitmap->Height());
  TPresentation where;
  where.surfaceWidth = surfaceWidth_;
  where.surfaceHeight = surfaceHeight_;
  where.rect =
      ComputeDisplayRect(aspectRatio_, sar, bitmap->Width(), bitmap->Height(), surfaceWidth_, surfaceHeight_);
  where.pts = std::llround(pts * 1e6) - ContainerStart;
  where.repeat = repeat;
  // Subtitles are blended at presentation, so repeats carry them too.
  const TFrameBitmap& shown = WithSubtitles(*bitmap, pts);
  if (sink_) sink_->Present(shown, where);
}

bool TPlayContext::CurrentFrame(TFrameBitmap& bitmap, int64_t* pts) const {
  if (videoStream_ < 0) {
    bitmap.SetSize(0, 0);
    if (pts) *pts = -1;
    return false;
  }
  std::lock_guard lock(shownMutex_);
  if (lastShown_) {
    // Copied under shownMutex_, which OutputPicture also takes before deciding whether a bitmap
    // can be reused.
    bitmap = *lastShown_;
    if (pts) *pts = std::llround(lastShownPts_ * 1e6) - ContainerStart;
  } else {
    // Nothing shown yet: a bitmap of the video size is returned, with pts -1.
    bitmap = TFrameBitmap(videoWidth_, videoHeight_);
    if (pts) *pts = -1;
  }
  return true;
}

}  // namespace qv
