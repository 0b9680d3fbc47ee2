// SDL's audio callback: decoding, conversion to signed 16-bit with at most
// two channels, mixing at the player's volume, the audio clock, and the
// waveform of files without video.
#include <cstring>

#include "engine/runtime/FFApi.h"
#include "player/PlayContext.h"
#include "player/Waveform.h"

namespace qv {

// AudioClock marks the end of the current chunk, so bytes not yet handed out are taken off: at
// 44100 Hz stereo (176400 bytes per second), 17640 unplayed bytes put the clock 0.1 s earlier. The
// caller holds audioClockMutex_.
double TPlayContext::AudioClockLocked() const {
  const int bytesPerSecond = audioRate_ * 2 * audioChannels_;
  // With no rate or channels set yet, it returns the raw clock instead of dividing by zero.
  if (bytesPerSecond <= 0) return AudioClock;
  // Silence handed out while nothing could be decoded is no part of the
  // stream's time.
  const int unplayed = audioBufSilence_ ? 0 : audioBufSize_ - audioBufIndex_;
  return AudioClock - static_cast<double>(unplayed) / bytesPerSecond;
}

double TPlayContext::AudioClockNow() const {
  std::lock_guard lock(audioClockMutex_);
  return AudioClockLocked();
}

void TPlayContext::FillAudio(uint8_t* stream, int len) {
  lastCallbackUs_ = ff::av_gettime();
  // SDL_MixAudioFormat adds onto the buffer, so it is zeroed first; when muted or at volume 0 it
  // stays silent.
  std::memset(stream, 0, static_cast<size_t>(len));  // SDL2 hands over an unfilled buffer
  while (len > 0) {
    int index, size;
    {
      std::lock_guard lock(audioClockMutex_);
      index = audioBufIndex_;
      size = audioBufSize_;
    }
    // An exhausted buffer is refilled with decoded samples or 1024 bytes of silence, so the loop
    // always moves on. An aborted queue leaves the rest of the stream zeroed.
    if (index >= size) {
      DecodeAudioChunk();
      if (audioq_.Aborted()) break;
      continue;
    }
    // For example, with len 4096 and 1000 bytes left, 1000 are mixed and the next pass refills.
    const int take = std::min(len, size - index);
    const int volume = audioVolume_;
    if (!mute_ && volume > 0)
      ff::SDL_MixAudioFormat(stream, audioBuf_.data() + index, AUDIO_S16SYS, static_cast<uint32_t>(take),
                             volume);
    stream += take;
    len -= take;
    std::lock_guard lock(audioClockMutex_);
    audioBufIndex_ += take;
  }
}

// Makes the next chunk the current buffer: decoded samples (answer: their
// bytes) or, when nothing can be decoded right now, 1024 bytes of silence
// (answer -1). Never blocks.
int TPlayContext::DecodeAudioChunk() {
  // Frames already in the decoder are drained before one more queued packet is sent.
  AVCodecContext* dec = audioDec_.get();
  AVFrame* frame = audioFrame_.get();
  for (;;) {
    int ret = ff::avcodec_receive_frame(dec, frame);
    if (ret >= 0) {
      FrameUnrefGuard clear(frame);
      // The resampler is rebuilt whenever the input's format, rate or layout changes mid-stream.
      // Its output is s16 at audioRate_ with the default layout for audioChannels_.
      if (!swr_ || frame->format != swrFormat_ || frame->sample_rate != swrRate_ ||
          ff::av_channel_layout_compare(&frame->ch_layout, &swrLayout_) != 0) {
        swr_.reset();
        AVChannelLayout out{};
        ff::av_channel_layout_default(&out, audioChannels_);
        SwrContext* s = nullptr;
        if (ff::swr_alloc_set_opts2(&s, &out, AV_SAMPLE_FMT_S16, audioRate_, &frame->ch_layout,
                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                    nullptr) < 0 ||
            ff::swr_init(s) < 0) {
          ff::swr_free(&s);
          const char* from = ff::av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
          Report(llError, std::string("Cannot convert ") + (from ? from : "?") +
                              " sample format to s16 sample format");
          // swr_ stays empty and this frame is dropped, so the next frame tries again.
          continue;
        }
        swr_.reset(s);
        swrFormat_ = frame->format;
        swrRate_ = frame->sample_rate;
        ff::av_channel_layout_uninit(&swrLayout_);
        ff::av_channel_layout_copy(&swrLayout_, &frame->ch_layout);
      }
      // The upper bound on output samples, plus a 256-sample margin, sizes the buffer, which only
      // ever grows.
      const int capacity = ff::swr_get_out_samples(swr_.get(), frame->nb_samples) + 256;
      const size_t bytes = static_cast<size_t>(capacity) * 2 * audioChannels_;
      if (audioBuf_.size() < bytes) audioBuf_.resize(bytes);
      uint8_t* out[1] = {audioBuf_.data()};
      const int samples = ff::swr_convert(
          swr_.get(), out, capacity, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      if (samples < 0) {
        Report(llError, "av_audio_convert() failed");
        continue;
      }
      // The resampler may keep all of the input for now; decoding goes on.
      if (samples == 0) continue;
      const int chunk = samples * 2 * audioChannels_;
      {
        std::lock_guard lock(audioClockMutex_);
        // A pts resets the clock to the frame's start, and its absence continues from the last
        // end. The chunk's length is then added: 4096 bytes of stereo at 44100 Hz is
        // 4096/(4·44100) ≈ 0.023 s.
        if (frame->pts != AV_NOPTS_VALUE) AudioClock = frame->pts * av_q2d(audioSt_->time_base);
        AudioClock += static_cast<double>(chunk) / (2.0 * audioChannels_ * audioRate_);
        audioBufSize_ = chunk;
        audioBufIndex_ = 0;
        audioBufSilence_ = false;
      }
      // The ring keeps interleaved samples and wraps at kRingSamples.
      if (AudioDisplay == 1) {
        const auto* s = reinterpret_cast<const int16_t*>(audioBuf_.data());
        const int n = chunk / 2;
        std::lock_guard lock(ringMutex_);
        for (int i = 0; i < n; ++i) {
          ring_[ringIndex_] = s[i];
          ringIndex_ = (ringIndex_ + 1) % kRingSamples;
        }
      }
      return chunk;
    }
    // EAGAIN (more input needed) and EOF are expected; other errors are only logged.
    if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) Report(llInfo, "avcodec_decode_audio2() failed");

    TQueuedPacket entry;
    // While paused, or when the non-blocking Get returns nothing, the answer is silence.
    if (Paused || audioq_.Get(entry, false) <= 0) break;
    // A flush entry drops the frames the decoder still holds.
    if (entry.kind == TQueuedKind::Flush) {
      ff::avcodec_flush_buffers(dec);
      continue;
    }
    if (entry.kind != TQueuedKind::Packet) continue;
    ret = ff::avcodec_send_packet(dec, entry.packet.get());
    if (ret < 0 && ret != AVERROR(EAGAIN)) Report(llInfo, "avcodec_decode_audio2() failed");
  }
  // Silence is flagged so AudioClockLocked counts none of it, and AudioClock is not advanced.
  if (audioBuf_.size() < 1024) audioBuf_.resize(1024);
  std::memset(audioBuf_.data(), 0, 1024);
  std::lock_guard lock(audioClockMutex_);
  audioBufSize_ = 1024;
  audioBufIndex_ = 0;
  audioBufSilence_ = true;
  return -1;
}

void TPlayContext::DisplayWaveform() {
  UpdateSurface(false, 0, 0);
  const int w = surfaceWidth_, h = surfaceHeight_;
  const int c = audioChannels_ > 0 ? audioChannels_ : 1;
  int start;
  {
    std::lock_guard lock(ringMutex_);
    if (!Paused) {
      int unplayed;
      {
        std::lock_guard clockLock(audioClockMutex_);
        unplayed = audioBufSilence_ ? 0 : audioBufSize_ - audioBufIndex_;
      }
      // The delay is counted in sample frames. Unplayed bytes are divided by 2·c, the frames
      // played since the last callback are taken off, and 2·w is added. The result is clamped to
      // [w, kRingSamples/c]. For example, 8192 stereo bytes give 2048 frames; 10 ms at 44100 Hz
      // takes off 441, and w=400 adds 800, for 2407.
      int64_t delay = unplayed / (2 * c);
      if (const int64_t last = lastCallbackUs_; last != 0)
        delay -= static_cast<int64_t>(audioRate_) * (ff::av_gettime() - last) / 1000000;
      delay += 2 * w;
      if (delay < w) delay = w;
      if (delay > kRingSamples / c) delay = kRingSamples / c;
      // The double modulo keeps a negative offset inside the ring.
      start = static_cast<int>(((ringIndex_ - delay * c) % kRingSamples + kRingSamples) % kRingSamples);
      start = FindWaveformStart(ring_.data(), start, c);
      LastStartIndex = start;
    } else {
      // While paused, the last start is reused so the picture stays still.
      start = LastStartIndex;
    }
    // Drawing happens under ringMutex_ so decoding cannot overwrite samples while they are read.
    waveBitmap_.SetSize(w, h);
    DrawWaveform(waveBitmap_, ring_.data(), start, c);
  }
  TPresentation where;
  where.surfaceWidth = w;
  where.surfaceHeight = h;
  where.rect = TDisplayRect{0, 0, w, h};
  where.pts = position_;
  where.waveform = true;
  if (sink_) sink_->Present(waveBitmap_, where);
}

}  // namespace qv
