// The subtitle decoder thread and the subpicture queue (4 entries).
#include <chrono>

#include "engine/runtime/FFApi.h"
#include "player/PlayContext.h"
#include "player/SubtitleBlend.h"

namespace qv {

void TPlayContext::SubtitleThreadMain() {
  for (;;) {
    // While paused the thread idles, unless the queue is aborted or a seek made during the pause
    // needs decoding.
    while (Paused && !subtitleq_.Aborted() && !SeekWhilePaused)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TQueuedPacket entry;
    // A negative result from the blocking Get (the queue was aborted) ends the thread.
    if (subtitleq_.Get(entry, true) < 0) break;
    if (entry.kind == TQueuedKind::Flush) {
      ff::avcodec_flush_buffers(subtitleDec_.get());
      continue;
    }
    if (entry.kind != TQueuedKind::Packet) continue;
    {
      std::unique_lock lock(subpqMutex_);
      // Decoding waits while four subpictures are queued. SubtitleUpkeep notifies after it removes
      // some.
      subpqCond_.wait(lock, [this] { return subpq_.size() < 4 || subtitleq_.Aborted(); });
      if (subtitleq_.Aborted()) break;
    }
    const AVPacket* packet = entry.packet.get();
    // A packet without a pts is given time 0.
    const double pts = packet->pts != AV_NOPTS_VALUE ? packet->pts * av_q2d(subtitleSt_->time_base) : 0;
    std::shared_ptr<AVSubtitle> sub(new AVSubtitle{}, [](AVSubtitle* s) {
      ff::avsubtitle_free(s);
      delete s;
    });
    int got = 0;
    const int ret =
        ff::avcodec_decode_subtitle2(subtitleDec_.get(), sub.get(), &got, const_cast<AVPacket*>(packet));
    // Only format 0 (graphics) subtitles are queued; anything else is dropped when sub is
    // released.
    if (ret >= 0 && got && sub->format == 0) {
      std::lock_guard lock(subpqMutex_);
      subpq_.push_back(TSubPicture{pts, std::move(sub)});
    }
  }
}

void TPlayContext::SubtitleUpkeep() {
  if (subtitleStream_ < 0) return;
  double current;
  {
    std::lock_guard lock(pictqMutex_);
    current = VideoCurrentPts;
  }
  std::lock_guard lock(subpqMutex_);
  // A stream change discards every queued subpicture at once.
  if (SubtitleStreamChanged.exchange(false)) {
    subpq_.clear();
  } else {
    while (!subpq_.empty()) {
      const TSubPicture& first = subpq_.front();
      // Example: Pts 10 with end_display_time 2000 ms expires once the video clock passes 12 s.
      // The front subpicture also expires once the next one's start time has passed.
      bool expired = current > first.Pts + first.sub->end_display_time / 1000.0;
      if (!expired && subpq_.size() > 1)
        expired = current > subpq_[1].Pts + subpq_[1].sub->start_display_time / 1000.0;
      if (!expired) break;
      subpq_.pop_front();
    }
  }
  subpqCond_.notify_all();
}

const TFrameBitmap& TPlayContext::WithSubtitles(const TFrameBitmap& picture, double pts) {
  if (subtitleStream_ < 0) return picture;
  std::lock_guard lock(subpqMutex_);
  if (subpq_.empty()) return picture;
  const TSubPicture& sp = subpq_.front();
  // Drawn only once the front subpicture's start time is reached. Blending happens on the copy in
  // subtitled_, so the returned reference stays valid until the next call.
  if (sp.Pts + sp.sub->start_display_time / 1000.0 > pts) return picture;
  subtitled_ = picture;
  for (unsigned i = 0; i < sp.sub->num_rects; ++i) BlendSubtitleRect(subtitled_, *sp.sub->rects[i]);
  return subtitled_;
}

}  // namespace qv
