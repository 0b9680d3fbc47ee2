// The audio path: the resampler converts every decoded block into the
// encoder's rate, layout and sample format, a FIFO frames the samples to the
// encoder's frame size, and each frame goes to the task's encoder loop.
//
// Timing: the first block fixes where the stream starts on the output's time
// line (its input time, less the start time); from there the samples follow
// each other without gaps.
#include "engine/AudioPath.h"

#include <algorithm>
#include <cmath>

#include "engine/OptionText.h"
#include "engine/runtime/FFmpegException.h"

namespace qv {
namespace {

// Multiplies in a wider type so the product cannot overflow before the shift; adding 128 then
// shifting by 8 divides by 256 with rounding. E.g. int16 1000 at volume 384: (384000 + 128) >> 8 =
// 1500; the result is clamped to low..high.
template <class T, class Wide>
void ScaleSamples(uint8_t* data, size_t count, int volume, Wide low, Wide high) {
  T* s = reinterpret_cast<T*>(data);
  for (size_t i = 0; i < count; ++i) s[i] = static_cast<T>(std::clamp<Wide>((Wide{s[i]} * volume + 128) >> 8, low, high));
}

template <class T>
void ScaleReal(uint8_t* data, size_t count, int volume) {
  T* s = reinterpret_cast<T*>(data);
  // Floating samples are multiplied by volume / 256 without clipping; e.g. volume 128 gives a
  // factor of 0.5.
  const T factor = static_cast<T>(volume) / 256;
  for (size_t i = 0; i < count; ++i) s[i] *= factor;
}

}  // namespace

void ApplyVolume(AVFrame& frame, int volume) {
  // Unity gain and empty frames return before the frame is made writable, so nothing is copied for
  // them.
  if (volume == 256 || frame.nb_samples <= 0) return;
  if (ff::av_frame_make_writable(&frame) < 0) throw FFmpegException("Out of memory in do_audio_out");
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const bool planar = ff::av_sample_fmt_is_planar(format);
  const int channels = frame.ch_layout.nb_channels;
  const int planes = planar ? channels : 1;
  // Planar formats have one plane per channel with nb_samples values each; packed formats have one
  // plane of interleaved values. E.g. 1024 stereo samples: S16 gives 1 plane of 2048 values, S16P
  // 2 planes of 1024.
  const size_t count = static_cast<size_t>(frame.nb_samples) * (planar ? 1 : channels);
  for (int p = 0; p < planes; ++p) {
    uint8_t* data = frame.extended_data[p];
    // Planar formats map to their packed counterparts, so one case covers both.
    switch (ff::av_get_packed_sample_fmt(format)) {
      case AV_SAMPLE_FMT_U8: {
        for (size_t i = 0; i < count; ++i)
          data[i] = static_cast<uint8_t>(std::clamp((((data[i] - 128) * volume + 128) >> 8) + 128, 0, 255));
        break;
      }
      case AV_SAMPLE_FMT_S16: ScaleSamples<int16_t, int32_t>(data, count, volume, -32768, 32767); break;
      case AV_SAMPLE_FMT_S32:
        ScaleSamples<int32_t, int64_t>(data, count, volume, INT32_MIN, INT32_MAX);
        break;
      case AV_SAMPLE_FMT_S64: break;  // no decoder gives these
      case AV_SAMPLE_FMT_FLT: ScaleReal<float>(data, count, volume); break;
      case AV_SAMPLE_FMT_DBL: ScaleReal<double>(data, count, volume); break;
      // Any other format passes through unscaled.
      default: break;
    }
  }
}

TAudioOut::TAudioOut(ITranscodeHost& host, TOutputStream& ost) : host_(host), ost_(ost) {}

TAudioOut::~TAudioOut() {
  // The uninit is skipped when the ff function pointer is null.
  if (ff::av_channel_layout_uninit) ff::av_channel_layout_uninit(&inLayout_);
}

// Nothing is set up before the encoder opens; Configure does it on the first decoded block.
void TAudioOut::Prepare(const TInputStream&) {}

// (Re)makes the resampler for the format of `samples`; on the first call also
// the FIFO and the encoder frame (the encoder is open by then).
void TAudioOut::Configure(const AVFrame& samples) {
  AVCodecContext* enc = ost_.encoder.get();
  AVChannelLayout inLayout{};
  // An unspecified channel order gets the default layout for its channel count, e.g. the standard
  // stereo layout for 2 channels.
  if (samples.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    ff::av_channel_layout_default(&inLayout, samples.ch_layout.nb_channels);
  else
    ff::av_channel_layout_copy(&inLayout, &samples.ch_layout);

  // resampler_ takes the new context even when set-up fails, so it is freed on the throw path as
  // well.
  resampler_.reset();
  SwrContext* swr = nullptr;
  int rc = ff::swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &inLayout,
                                   static_cast<AVSampleFormat>(samples.format), samples.sample_rate, 0, nullptr);
  resampler_.reset(swr);
  if (rc >= 0) rc = ff::swr_init(swr);
  if (rc < 0) {
    ff::av_channel_layout_uninit(&inLayout);
    throw FFmpegException(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                     samples.ch_layout.nb_channels, samples.sample_rate, enc->ch_layout.nb_channels,
                                     enc->sample_rate),
                          rc);
  }
  // The frame's own layout is stored, not the defaulted one, because Process compares it with
  // later frames' ch_layout; a stored default would never equal an unspecified layout, and every
  // block would reconfigure.
  ff::av_channel_layout_uninit(&inLayout_);
  ff::av_channel_layout_copy(&inLayout_, &samples.ch_layout);
  ff::av_channel_layout_uninit(&inLayout);
  inFormat_ = samples.format;
  inRate_ = samples.sample_rate;

  // The FIFO and the encoder frame are in the encoder's format, so a change of input keeps them.
  if (fifo_) return;
  // Encoders that accept any frame size, or report a frame_size of 0 or 1, get frameSize_ 0 and
  // frames of up to 4096 samples; the FIFO starts with room for two frames and grows on write.
  const bool anySize = (enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || enc->frame_size <= 1;
  frameSize_ = anySize ? 0 : enc->frame_size;
  const int frameCapacity = frameSize_ ? frameSize_ : 4096;
  fifo_.reset(ff::av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 2 * frameCapacity));
  frame_.reset(ff::av_frame_alloc());
  if (!fifo_ || !frame_) throw FFmpegException("Out of memory in do_audio_out");
  frame_->format = enc->sample_fmt;
  frame_->sample_rate = enc->sample_rate;
  frame_->nb_samples = frameCapacity;
  if (ff::av_channel_layout_copy(&frame_->ch_layout, &enc->ch_layout) < 0 ||
      ff::av_frame_get_buffer(frame_.get(), 0) < 0)
    throw FFmpegException("Out of memory in do_audio_out");
}

void TAudioOut::Process(TInputStream& ist, const AVFrame& samples) {
  const AVCodecContext* enc = ost_.encoder.get();
  // The first block, or any change of sample format, rate or layout, rebuilds the resampler before
  // converting.
  if (!resampler_ || samples.format != inFormat_ || samples.sample_rate != inRate_ ||
      ff::av_channel_layout_compare(&samples.ch_layout, &inLayout_) != 0)
    Configure(samples);
  // Only the first block sets nextPts_; after that timestamps come from counting samples. E.g.
  // ist.pts 2,500,000 µs with startTime 500,000 at 48 kHz gives 2.0 s × 48000 = 96000; times
  // before the start clamp to 0.
  if (nextPts_ == AV_NOPTS_VALUE) {
    const double inputTime = (ist.pts - host_.Options().startTime) / 1e6;
    nextPts_ = std::max<int64_t>(0, std::llround(inputTime * enc->sample_rate));
    ost_.syncOpts = nextPts_;
  }

  // Room for what the resampler gives back for this block.
  const int room = ff::swr_get_out_samples(resampler_.get(), samples.nb_samples);
  // The buffer only grows. planes_ gets one pointer per channel, filled from a single allocation,
  // and buffer_ owns that allocation through planes_[0].
  if (room > bufferSamples_) {
    const int channels = enc->ch_layout.nb_channels;
    planes_.assign(channels, nullptr);
    buffer_.reset();
    if (ff::av_samples_alloc(planes_.data(), nullptr, channels, room, enc->sample_fmt, 0) < 0)
      throw FFmpegException("Out of memory in do_audio_out");
    buffer_.reset(planes_[0]);
    bufferSamples_ = room;
  }
  // The capacity passed is bufferSamples_, at least room; samples the resampler holds back come
  // out later in Flush.
  const int converted = ff::swr_convert(resampler_.get(), planes_.data(), bufferSamples_,
                                        const_cast<const uint8_t**>(samples.extended_data), samples.nb_samples);
  if (converted < 0) throw FFmpegException("Audio resampling failed", converted);
  if (converted > 0 &&
      ff::av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(planes_.data()), converted) < converted)
    throw FFmpegException("av_fifo_realloc2() failed");

  // Fixed-size encoders get only full frames here and the rest waits in the FIFO; e.g. 1024-sample
  // frames with 2500 queued give two frames and leave 452. Any-size encoders get everything, in
  // chunks of up to frame_->nb_samples.
  if (frameSize_) {
    while (ff::av_audio_fifo_size(fifo_.get()) >= frameSize_) Encode(frameSize_);
  } else {
    while (const int n = std::min(ff::av_audio_fifo_size(fifo_.get()), frame_->nb_samples)) Encode(n);
  }
}

void TAudioOut::Encode(int sampleCount) {
  // The encoder may still hold the previous frame's buffer.
  if (ff::av_frame_make_writable(frame_.get()) < 0) throw FFmpegException("Out of memory in do_audio_out");
  // The frame's allocated size from Configure, put back after encoding.
  const int capacity = frameSize_ ? frameSize_ : 4096;
  const int taken = ff::av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame_->extended_data), sampleCount);
  if (taken < 0) throw FFmpegException("Audio FIFO read failed", taken);
  int count = taken;
  // Only Flush can read fewer than frameSize_. E.g. 300 left of 1024: 724 samples of silence are
  // added, but nextPts_ and syncOpts advance by 300 only.
  if (frameSize_ && taken < frameSize_ &&
      !(ost_.encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
    // The encoder takes whole frames only: pad the last one with silence.
    ff::av_samples_set_silence(frame_->extended_data, taken, frameSize_ - taken, ost_.encoder->ch_layout.nb_channels,
                               static_cast<AVSampleFormat>(frame_->format));
    count = frameSize_;
  }
  frame_->nb_samples = count;
  frame_->pts = nextPts_;
  nextPts_ += taken;
  host_.EncodeFrame(ost_, frame_.get());
  // Restored because the any-size loops read frame_->nb_samples as their chunk limit.
  frame_->nb_samples = capacity;
  ++ost_.frameNumber;
  ost_.syncOpts += taken;
}

void TAudioOut::Flush() {
  // Without a resampler no block arrived, so there is no FIFO or frame to drain.
  if (!resampler_) return;
  // What the resampler still holds, then what is left in the FIFO.
  for (;;) {
    // A null input with a count of 0 makes swr_convert return the samples it buffered; the loop
    // runs until none are left.
    const int converted = ff::swr_convert(resampler_.get(), planes_.data(), bufferSamples_, nullptr, 0);
    if (converted <= 0) break;
    if (ff::av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(planes_.data()), converted) < converted)
      throw FFmpegException("av_fifo_realloc2() failed");
  }
  // For any-size encoders frame_->nb_samples is the 4096 capacity that Encode restores.
  const int capacity = frameSize_ ? frameSize_ : frame_->nb_samples;
  while (const int n = std::min(ff::av_audio_fifo_size(fifo_.get()), capacity)) Encode(n);
}

}  // namespace qv
