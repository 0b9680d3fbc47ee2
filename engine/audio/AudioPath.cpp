// The audio path. Counts are in samples per channel throughout; bytes only
// appear where a buffer is sized.
//
// Timing: the sync counter (TOutputStream::syncOpts) counts the samples that
// went into the encoder. With "async" 0 it follows the input timestamps;
// otherwise it starts at 0 and the difference between where a block belongs
// (its input time) and where it will land (sync counter + samples still
// pending) is made up by silence or dropped samples at the start and after
// large jumps, and by stretching or shrinking through the resampler for small
// drifts ("async" above 1). Encoder frames carry contiguous timestamps from
// the first block's place on.
#include "engine/audio/AudioPath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "engine/options/OptionText.h"
#include "engine/runtime/FFPtr.h"
#include "engine/runtime/FFmpegException.h"
#include "engine/runtime/TextFunctions.h"

namespace qv {
namespace {

constexpr const char* kTooLarge = "Buffer sizes too large in do_audio_out";
constexpr const char* kOutOfMemory = "Out of memory in do_audio_out";

// 64-bit samples times the volume need more than 64 bits.
__extension__ typedef __int128 Int128;

// Drifts up to this many samples are left alone.
constexpr double kDriftTolerance = 50;

template <class T, class Wide>
void ScaleIntegers(uint8_t* data, size_t count, int volume) {
  constexpr Wide low = std::numeric_limits<T>::min(), high = std::numeric_limits<T>::max();
  T* s = reinterpret_cast<T*>(data);
  for (size_t i = 0; i < count; ++i)
    s[i] = static_cast<T>(std::clamp<Wide>((Wide{s[i]} * volume + 128) >> 8, low, high));
}

void ScaleUnsigned8(uint8_t* s, size_t count, int volume) {
  for (size_t i = 0; i < count; ++i)
    s[i] = static_cast<uint8_t>(std::clamp<int64_t>(((int64_t{s[i]} - 128) * volume + 128) >> 8, -128, 127) +
                                128);
}

template <class T>
void ScaleReal(uint8_t* data, size_t count, int volume) {
  T* s = reinterpret_cast<T*>(data);
  const T factor = static_cast<T>(volume) / 256;
  for (size_t i = 0; i < count; ++i) s[i] = std::clamp<T>(s[i] * factor, -1, 1);
}

// An int for a message, saturating.
int MessageInt(double value) {
  if (!(value > INT_MIN)) return INT_MIN;
  if (value >= INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

// The resampler's working format: 16-bit when neither side has more, double
// when one side has more precision than a float holds, else float.
AVSampleFormat WorkingFormat(AVSampleFormat input, AVSampleFormat output) {
  const auto wide = [](AVSampleFormat f) {
    const AVSampleFormat p = ff::av_get_packed_sample_fmt(f);
    return p == AV_SAMPLE_FMT_S32 || p == AV_SAMPLE_FMT_S64 || p == AV_SAMPLE_FMT_DBL;
  };
  if (ff::av_get_bytes_per_sample(input) <= 2 && ff::av_get_bytes_per_sample(output) <= 2)
    return AV_SAMPLE_FMT_S16P;
  if (wide(input) || wide(output)) return AV_SAMPLE_FMT_DBLP;
  return AV_SAMPLE_FMT_FLTP;
}

int PlaneCount(AVSampleFormat format, int channels) {
  return ff::av_sample_fmt_is_planar(format) ? channels : 1;
}

const char* FormatName(AVSampleFormat format) {
  const char* name = ff::av_get_sample_fmt_name(format);
  return name ? name : "none";
}

}  // namespace

void ApplyVolume(AVFrame& frame, int volume) {
  if (volume == 256 || frame.nb_samples <= 0) return;
  if (ff::av_frame_make_writable(&frame) < 0) throw FFmpegException(kOutOfMemory);
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const int channels = frame.ch_layout.nb_channels;
  const bool planar = ff::av_sample_fmt_is_planar(format);
  const size_t count = static_cast<size_t>(frame.nb_samples) * (planar ? 1 : channels);
  for (int p = 0; p < PlaneCount(format, channels); ++p) {
    uint8_t* data = frame.extended_data[p];
    switch (ff::av_get_packed_sample_fmt(format)) {
      case AV_SAMPLE_FMT_U8:
        ScaleUnsigned8(data, count, volume);
        break;
      case AV_SAMPLE_FMT_S16:
        ScaleIntegers<int16_t, int64_t>(data, count, volume);
        break;
      case AV_SAMPLE_FMT_S32:
        ScaleIntegers<int32_t, int64_t>(data, count, volume);
        break;
      case AV_SAMPLE_FMT_S64:
        ScaleIntegers<int64_t, Int128>(data, count, volume);
        break;
      case AV_SAMPLE_FMT_FLT:
        ScaleReal<float>(data, count, volume);
        break;
      case AV_SAMPLE_FMT_DBL:
        ScaleReal<double>(data, count, volume);
        break;
      default:
        break;
    }
  }
}

TAudioOut::TAudioOut(ITranscodeHost& host, TOutputStream& ost) : host_(host), ost_(ost) {}

TAudioOut::~TAudioOut() {
  // Only a layout with its own channel map holds memory.
  if (inLayout_.order == AV_CHANNEL_ORDER_CUSTOM) QV_FREE(av_channel_layout_uninit)(&inLayout_);
}

void TAudioOut::Prepare(const TInputStream& ist) {
  const AVCodecContext* enc = ost_.encoder.get();
  int inputRate = 0;
  if (ist.decoder)
    inputRate = ist.decoder->sample_rate;
  else if (ist.st)
    inputRate = ist.st->codecpar->sample_rate;
  resample_ = (inputRate > 0 && inputRate != enc->sample_rate) || host_.Options().audioSyncMethod > 1;
  if (!fifo_) {
    fifo_.reset(ff::av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1024));
    if (!fifo_) throw FFmpegException("av_fifo_alloc fail");
  }
}

// The first block: the encoder is open, so its frame size is known.
void TAudioOut::Start() {
  const AVCodecContext* enc = ost_.encoder.get();
  const int capabilities = enc->codec ? enc->codec->capabilities : 0;
  const bool wholeBlocks = (capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || enc->frame_size <= 1;
  frameSize_ = wholeBlocks ? 0 : enc->frame_size;
  smallLastFrame_ = capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
  if (!fifo_) {
    fifo_.reset(ff::av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1024));
    if (!fifo_) throw FFmpegException("av_fifo_alloc fail");
  }
  frame_.reset(ff::av_frame_alloc());
  if (!frame_ || ff::av_channel_layout_copy(&frame_->ch_layout, &enc->ch_layout) < 0)
    throw FFmpegException(kOutOfMemory);
  frame_->format = enc->sample_fmt;
  frame_->sample_rate = enc->sample_rate;
  if (frameSize_) PrepareFrame(frameSize_);
  started_ = true;
}

void TAudioOut::MakeResampler(const AVFrame& samples) {
  const TOptionState& s = host_.Options();
  AVCodecContext* enc = ost_.encoder.get();
  const auto inFormat = static_cast<AVSampleFormat>(samples.format);
  const int inChannels = samples.ch_layout.nb_channels;
  const std::string failure =
      FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz", inChannels,
                 samples.sample_rate, enc->ch_layout.nb_channels, enc->sample_rate);
  if (resampler_) DrainResampler();  // the input changed: keep what the old one holds
  resampler_.reset();
  // A layout that only gives the channel count is taken as the usual layout
  // of that many channels, so that the resampler can mix it.
  AVChannelLayout layout{};
  if (samples.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    ff::av_channel_layout_default(&layout, inChannels);
  else if (ff::av_channel_layout_copy(&layout, &samples.ch_layout) < 0)
    throw FFmpegException(kOutOfMemory);

  const AVSampleFormat working = WorkingFormat(inFormat, enc->sample_fmt);
  if (working == AV_SAMPLE_FMT_S16P && ff::av_get_packed_sample_fmt(inFormat) != AV_SAMPLE_FMT_S16 &&
      s.verbose > 0)
    host_.LogMessage(llVerbose, "Warning, using s16 intermediate sample format for resampling");

  SwrContext* swr = nullptr;
  int rc = ff::swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &layout,
                                   inFormat, samples.sample_rate, 0, nullptr);
  resampler_.reset(swr);
  if (rc >= 0 && swr) {
    ff::av_opt_set_int(swr, "filter_size", 16, 0);
    ff::av_opt_set_int(swr, "phase_shift", 10, 0);
    ff::av_opt_set_int(swr, "linear_interp", 0, 0);
    ff::av_opt_set_double(swr, "cutoff", 0.8, 0);
    ff::av_opt_set_sample_fmt(swr, "internal_sample_fmt", working, 0);
    // Mixing channels down never raises the level above full scale, whatever
    // the encoder's sample format: stereo to mono is (L + R) / 2.
    ff::av_opt_set_double(swr, "rematrix_maxval", 1.0, 0);
    // Drift compensation needs the resampling stage even at equal rates.
    if (s.audioSyncMethod > 1) ff::av_opt_set_int(swr, "flags", SWR_FLAG_RESAMPLE, 0);
    // Mono into stereo: the sample goes into both sides at full level (the
    // library's own matrix would put it 3 dB lower into each).
    if (inChannels == 1 && enc->ch_layout.nb_channels == 2) {
      static const double kBothSides[2] = {1.0, 1.0};
      rc = ff::swr_set_matrix(swr, kBothSides, 1);
    }
    if (rc >= 0) rc = ff::swr_init(swr);
  }
  if (rc < 0 || !swr) {
    ff::av_channel_layout_uninit(&layout);
    resampler_.reset();
    throw FFmpegException(failure, rc < 0 ? rc : AVERROR(ENOMEM));
  }
  ff::av_channel_layout_uninit(&inLayout_);
  inLayout_ = layout;  // takes over what `layout` owns
  inFormat_ = inFormat;
  inRate_ = samples.sample_rate;
}

void TAudioOut::MakeConverter(AVSampleFormat input) {
  AVCodecContext* enc = ost_.encoder.get();
  const int pair = enc->sample_fmt + AV_SAMPLE_FMT_NB * input;
  if (converter_ && pair == converterPair_) return;
  converter_.reset();
  converterPair_ = -1;
  // Same layout on both sides: only the sample format changes.
  SwrContext* swr = nullptr;
  int rc = ff::swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &enc->ch_layout,
                                   input, enc->sample_rate, 0, nullptr);
  converter_.reset(swr);
  if (rc >= 0 && swr) rc = ff::swr_init(swr);
  if (rc < 0 || !swr) {
    converter_.reset();
    throw FFmpegException(FormatText("Cannot convert %s sample format to %s sample format", FormatName(input),
                                     FormatName(enc->sample_fmt)),
                          rc < 0 ? rc : AVERROR(ENOMEM));
  }
  converterPair_ = pair;
}

void TAudioOut::Process(TInputStream& ist, const AVFrame& samples) {
  if (samples.nb_samples <= 0) return;
  const TOptionState& s = host_.Options();
  const AVCodecContext* enc = ost_.encoder.get();
  const auto inFormat = static_cast<AVSampleFormat>(samples.format);
  const int inChannels = samples.ch_layout.nb_channels;
  const int inRate = samples.sample_rate;
  if (inChannels <= 0 || inRate <= 0 || ff::av_get_bytes_per_sample(inFormat) <= 0)
    throw FFmpegException(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                     inChannels, inRate, enc->ch_layout.nb_channels, enc->sample_rate));
  if (!started_) Start();

  // The block as the decoder gave it.
  blockPlanes_.assign(samples.extended_data, samples.extended_data + PlaneCount(inFormat, inChannels));
  TBlock block{blockPlanes_.data(), samples.nb_samples, inFormat, inChannels};

  if (inChannels != enc->ch_layout.nb_channels || inRate != enc->sample_rate || s.audioSyncMethod > 1)
    resample_ = true;
  if (resample_) {
    if (!resampler_ || inFormat != inFormat_ || inRate != inRate_ ||
        (samples.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC &&
         ff::av_channel_layout_compare(&samples.ch_layout, &inLayout_) != 0) ||
        inChannels != inLayout_.nb_channels)
      MakeResampler(samples);
  } else if (inFormat != enc->sample_fmt) {
    MakeConverter(inFormat);
  }

  if (!Synchronise(ist, block, inRate)) return;
  if (nextPts_ == AV_NOPTS_VALUE) nextPts_ = std::max<int64_t>(0, ost_.syncOpts);

  if (resample_)
    Resample(block, inRate);
  else if (inFormat != enc->sample_fmt && !Convert(block))
    return;
  if (block.samples > 0) Deliver(block);
}

int TAudioOut::SyncMethod() const {
  const int method = host_.Options().audioSyncMethod;
  // Sound that must cover every picture fills and trims at least as "async" 1.
  return ost_.pictureStream ? std::max(method, 1) : method;
}

bool TAudioOut::Synchronise(TInputStream& ist, TBlock& block, int inputRate) {
  const TOptionState& s = host_.Options();
  const int outputRate = ost_.encoder->sample_rate;
  const double inputTime = static_cast<double>(ist.pts - s.startTime) / AV_TIME_BASE;
  if (SyncMethod() == 0) {
    ost_.syncOpts = std::llrint(inputTime * outputRate) - Pending();
    return true;
  }
  // Positive: the block belongs later than it would land.
  const double delta =
      std::clamp(inputTime * outputRate - static_cast<double>(ost_.syncOpts + Pending()), -1e15, 1e15);
  if (std::fabs(delta) <= kDriftTolerance) return true;
  const auto inputDelta = static_cast<int64_t>(delta * inputRate / outputRate);
  if (ist.isStart || std::fabs(delta) > s.audioDriftThreshold * outputRate) {
    if (inputDelta < 0) {
      Skip(block, static_cast<int>(std::min<int64_t>(-inputDelta, block.samples)), droppedPlanes_);
      if (s.verbose > 2)
        host_.LogMessage(llVerbose, FormatText("discarding %d audio samples", MessageInt(-delta)));
      if (block.samples == 0) return false;  // still at the start: the next block drops too
      ist.isStart = false;
    } else {
      InsertSilence(block, inputDelta, inputRate);
      ist.isStart = false;
      if (s.verbose > 2)
        host_.LogMessage(llVerbose, FormatText("adding %d audio samples of silence", MessageInt(delta)));
    }
  } else if (s.audioSyncMethod > 1 && resampler_) {
    const int method = s.audioSyncMethod;
    const int compensation =
        static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(delta), -method, method));
    if (s.verbose > 2)
      host_.LogMessage(llVerbose, FormatText("compensating audio timestamp drift:%f compensation:%d in:%d",
                                             delta, compensation, outputRate));
    const int rc = ff::swr_set_compensation(resampler_.get(), compensation, outputRate);
    if (rc < 0) host_.LogMessage(llError, ErrorText("swr_set_compensation()", rc));
  }
  return true;
}

void TAudioOut::InsertSilence(TBlock& block, int64_t count, int inputRate) {
  if (count <= 0) return;
  const int64_t total = count + block.samples;
  // The sizes the rest of the way needs for the longer block.
  SampleRoom(total, inputRate);
  Grow(workBuffer_, total, block.format, block.channels);
  ff::av_samples_set_silence(workBuffer_.planes.data(), 0, static_cast<int>(count), block.channels,
                             block.format);
  ff::av_samples_copy(workBuffer_.planes.data(), const_cast<uint8_t* const*>(block.planes),
                      static_cast<int>(count), 0, block.samples, block.channels, block.format);
  block.planes = workBuffer_.planes.data();
  block.samples = static_cast<int>(total);
}

void TAudioOut::Skip(TBlock& block, int count, std::vector<const uint8_t*>& planesAfter) {
  if (count <= 0) return;
  const bool planar = ff::av_sample_fmt_is_planar(block.format);
  const size_t step =
      static_cast<size_t>(count) * ff::av_get_bytes_per_sample(block.format) * (planar ? 1 : block.channels);
  const int planes = PlaneCount(block.format, block.channels);
  planesAfter.resize(planes);
  for (int p = 0; p < planes; ++p) planesAfter[p] = block.planes[p] + step;
  block.planes = planesAfter.data();
  block.samples -= count;
}

int64_t TAudioOut::Pending() const {
  int64_t pending = fifo_ ? ff::av_audio_fifo_size(fifo_.get()) : 0;
  if (resampler_ && resample_) pending += ff::swr_get_delay(resampler_.get(), ost_.encoder->sample_rate);
  return pending;
}

int TAudioOut::SampleRoom(int64_t samples, int inputRate) const {
  const AVCodecContext* enc = ost_.encoder.get();
  const int64_t outputRate = enc->sample_rate;
  // Twice the expected count plus a margin: the resampler may give more than
  // the rate ratio says while it compensates.
  int64_t room = (samples * outputRate + inputRate) / inputRate * 2 + 10000;
  room = std::max<int64_t>(room, frameSize_);
  const int64_t bytes = room * ff::av_get_bytes_per_sample(enc->sample_fmt) * enc->ch_layout.nb_channels;
  if (samples > INT_MAX || bytes > INT_MAX) throw FFmpegException(kTooLarge);
  return static_cast<int>(room);
}

void TAudioOut::Grow(TSampleBuffer& buffer, int64_t samples, AVSampleFormat format, int channels) {
  if (samples <= buffer.capacity && format == buffer.format && channels == buffer.channels) return;
  const int64_t bytes = std::max<int64_t>(samples, 1) * ff::av_get_bytes_per_sample(format) * channels;
  if (bytes > INT_MAX) throw FFmpegException(kTooLarge);
  const int capacity = static_cast<int>(std::max<int64_t>({samples, buffer.capacity, 1}));
  buffer.memory.reset();
  buffer.capacity = 0;
  buffer.planes.assign(std::max(PlaneCount(format, channels), 1), nullptr);
  if (ff::av_samples_alloc(buffer.planes.data(), nullptr, channels, capacity, format, 0) < 0)
    throw FFmpegException(kOutOfMemory);
  buffer.memory.reset(buffer.planes[0]);
  buffer.capacity = capacity;
  buffer.format = format;
  buffer.channels = channels;
}

void TAudioOut::Resample(TBlock& block, int inputRate) {
  const AVCodecContext* enc = ost_.encoder.get();
  const int room = SampleRoom(block.samples, inputRate);
  Grow(sampleBuffer_, room, enc->sample_fmt, enc->ch_layout.nb_channels);
  const int converted = ff::swr_convert(resampler_.get(), sampleBuffer_.planes.data(), sampleBuffer_.capacity,
                                        const_cast<const uint8_t**>(block.planes), block.samples);
  if (converted < 0)
    throw FFmpegException(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                     block.channels, inputRate, enc->ch_layout.nb_channels, enc->sample_rate),
                          converted);
  block = TBlock{const_cast<const uint8_t* const*>(sampleBuffer_.planes.data()), converted, enc->sample_fmt,
                 enc->ch_layout.nb_channels};
}

bool TAudioOut::Convert(TBlock& block) {
  const AVCodecContext* enc = ost_.encoder.get();
  const int room = SampleRoom(block.samples, enc->sample_rate);
  Grow(sampleBuffer_, room, enc->sample_fmt, enc->ch_layout.nb_channels);
  const int converted = ff::swr_convert(converter_.get(), sampleBuffer_.planes.data(), sampleBuffer_.capacity,
                                        const_cast<const uint8_t**>(block.planes), block.samples);
  if (converted < 0) {
    if (host_.Options().exitOnError) throw FFmpegException("av_audio_convert() failed", converted);
    host_.LogMessage(llError, "av_audio_convert() failed");
    return false;
  }
  block = TBlock{const_cast<const uint8_t* const*>(sampleBuffer_.planes.data()), converted, enc->sample_fmt,
                 enc->ch_layout.nb_channels};
  return true;
}

// What the resampler holds back (its filter's delay) goes on to the encoder.
void TAudioOut::DrainResampler() {
  if (!resampler_ || !started_) return;
  const AVCodecContext* enc = ost_.encoder.get();
  for (;;) {
    const int room = std::max(ff::swr_get_out_samples(resampler_.get(), 0), 0) + 64;
    Grow(sampleBuffer_, room, enc->sample_fmt, enc->ch_layout.nb_channels);
    const int converted =
        ff::swr_convert(resampler_.get(), sampleBuffer_.planes.data(), sampleBuffer_.capacity, nullptr, 0);
    if (converted <= 0) break;
    Deliver(TBlock{const_cast<const uint8_t* const*>(sampleBuffer_.planes.data()), converted, enc->sample_fmt,
                   enc->ch_layout.nb_channels});
  }
}

void TAudioOut::Deliver(const TBlock& block) {
  if (nextPts_ == AV_NOPTS_VALUE) nextPts_ = std::max<int64_t>(0, ost_.syncOpts);
  if (frameSize_ == 0) {
    // Encoders that take any size get the block as one frame.
    PrepareFrame(block.samples);
    ff::av_samples_copy(frame_->extended_data, const_cast<uint8_t* const*>(block.planes), 0, 0, block.samples,
                        block.channels, block.format);
    SendFrame(block.samples, block.samples);
    return;
  }
  AVAudioFifo* fifo = fifo_.get();
  int offset = 0;
  // Whole frames go straight from the block while nothing waits before them.
  if (ff::av_audio_fifo_size(fifo) == 0) {
    while (block.samples - offset >= frameSize_) {
      PrepareFrame(frameSize_);
      ff::av_samples_copy(frame_->extended_data, const_cast<uint8_t* const*>(block.planes), 0, offset,
                          frameSize_, block.channels, block.format);
      SendFrame(frameSize_, frameSize_);
      offset += frameSize_;
    }
  }
  if (offset < block.samples) {
    const int rest = block.samples - offset;
    if (ff::av_audio_fifo_space(fifo) < rest) {
      const int64_t wanted =
          std::max<int64_t>(2 * int64_t{ff::av_audio_fifo_size(fifo) + ff::av_audio_fifo_space(fifo)},
                            int64_t{ff::av_audio_fifo_size(fifo)} + rest);
      if (wanted > INT_MAX || ff::av_audio_fifo_realloc(fifo, static_cast<int>(wanted)) < 0)
        throw FFmpegException("av_fifo_realloc2() failed");
    }
    TBlock tail = block;
    Skip(tail, offset, tailPlanes_);
    if (ff::av_audio_fifo_write(fifo, const_cast<void**>(reinterpret_cast<const void* const*>(tail.planes)),
                                rest) < rest)
      throw FFmpegException("av_fifo_realloc2() failed");
  }
  while (ff::av_audio_fifo_size(fifo) >= frameSize_) {
    PrepareFrame(frameSize_);
    if (ff::av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame_->extended_data), frameSize_) <
        frameSize_)
      throw FFmpegException("Audio FIFO read failed");
    SendFrame(frameSize_, frameSize_);
  }
}

// Makes frame_ writable with room for `samples`; its buffer only grows.
void TAudioOut::PrepareFrame(int samples) {
  if (samples > frameCapacity_) {
    ff::av_frame_unref(frame_.get());
    const AVCodecContext* enc = ost_.encoder.get();
    frame_->format = enc->sample_fmt;
    frame_->sample_rate = enc->sample_rate;
    if (ff::av_channel_layout_copy(&frame_->ch_layout, &enc->ch_layout) < 0)
      throw FFmpegException(kOutOfMemory);
    frame_->nb_samples = samples;
    if (ff::av_frame_get_buffer(frame_.get(), 0) < 0) throw FFmpegException(kOutOfMemory);
    frameCapacity_ = samples;
    return;
  }
  // The encoder may still hold a reference to the last frame's buffer.
  frame_->nb_samples = frameCapacity_;
  if (ff::av_frame_make_writable(frame_.get()) < 0) throw FFmpegException(kOutOfMemory);
}

// Sends frame_ holding `count` samples, of which `taken` are real (the rest
// is padding).
void TAudioOut::SendFrame(int count, int taken) {
  const AVCodecContext* enc = ost_.encoder.get();
  frame_->nb_samples = count;
  frame_->pts = ff::av_rescale_q(nextPts_, AVRational{1, enc->sample_rate}, enc->time_base);
  nextPts_ += taken;
  ost_.syncOpts += taken;
  ++ost_.frameNumber;
  host_.EncodeFrame(ost_, frame_.get());
}

void TAudioOut::Flush() {
  if (ost_.pictureStream && !started_) {
    // No sound came at all: silence under every picture.
    Start();
    nextPts_ = 0;
  }
  if (!started_ || nextPts_ == AV_NOPTS_VALUE) return;
  if (resample_) DrainResampler();
  if (ost_.pictureStream) FitToPictures();
  const int rest = frameSize_ ? ff::av_audio_fifo_size(fifo_.get()) : 0;
  if (rest <= 0) return;
  PrepareFrame(frameSize_);
  if (ff::av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame_->extended_data), rest) < rest)
    throw FFmpegException("Audio FIFO read failed");
  if (smallLastFrame_) {
    SendFrame(rest, rest);
    return;
  }
  const AVCodecContext* enc = ost_.encoder.get();
  ff::av_samples_set_silence(frame_->extended_data, rest, frameSize_ - rest, enc->ch_layout.nb_channels,
                             enc->sample_fmt);
  SendFrame(frameSize_, rest);
}

// Sound that covers the pictures ends where they end: silence makes up what
// is missing, and what waits beyond the end in the FIFO is left out.
void TAudioOut::FitToPictures() {
  const AVCodecContext* enc = ost_.encoder.get();
  const int64_t end = ff::av_rescale(ost_.pictureStream->endTime, enc->sample_rate, AV_TIME_BASE);
  const int64_t waiting = ff::av_audio_fifo_size(fifo_.get());
  int64_t missing = end - (nextPts_ + waiting);
  if (missing < 0) {
    ff::av_audio_fifo_drain(fifo_.get(), static_cast<int>(std::min(-missing, waiting)));
    return;
  }
  constexpr int64_t kChunk = 1 << 16;
  while (missing > 0) {
    const int count = static_cast<int>(std::min(missing, kChunk));
    const int channels = enc->ch_layout.nb_channels;
    Grow(workBuffer_, count, enc->sample_fmt, channels);
    ff::av_samples_set_silence(workBuffer_.planes.data(), 0, count, channels, enc->sample_fmt);
    Deliver(TBlock{const_cast<const uint8_t* const*>(workBuffer_.planes.data()), count, enc->sample_fmt,
                   channels});
    missing -= count;
  }
}

}  // namespace qv
