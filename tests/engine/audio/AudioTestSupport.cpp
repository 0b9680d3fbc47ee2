/*
 * Reads and writes audio samples for the audio path tests, mapping each supported sample format to
 * a value in -1..1. SampleValue finds a sample in packed or planar layout and scales it by the
 * format's full-scale value. TRecordingHost::EncodeFrame uses it to flatten every frame it
 * receives into interleaved doubles, and records each frame's size, pts and first plane. MakeBlock
 * fills a new frame from a generator, passing each value through Quantised first, so SampleValue
 * reads back exactly what Quantised returns. A format with no case fails the test through
 * ADD_FAILURE, and the test keeps running.
 */
#include "AudioTestSupport.h"

#include <cmath>

namespace qv::test {

double SampleValue(const AVFrame& frame, int index, int channel) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const int channels = frame.ch_layout.nb_channels;
  const bool planar = ff::av_sample_fmt_is_planar(format);
  // Planar formats keep channel c in extended_data[c], while packed formats interleave all
  // channels in plane 0.
  const uint8_t* plane = frame.extended_data[planar ? channel : 0];
  // For packed stereo, sample 3 of channel 1 sits at 3 * 2 + 1 = 7, and in planar layout it sits
  // at 3 in plane 1.
  const size_t at = planar ? index : static_cast<size_t>(index) * channels + channel;
  // Mapping the planar variant to its packed form lets one case serve both layouts, since only the
  // element type matters here.
  switch (ff::av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      // Unsigned 8-bit is centred on 128, so 128 gives 0.0, 0 gives -1.0 and 255 gives 127/128.
      return (plane[at] - 128) / 128.0;
    case AV_SAMPLE_FMT_S16:
      // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
      return reinterpret_cast<const int16_t*>(plane)[at] / 32768.0;
    case AV_SAMPLE_FMT_S32:
      return reinterpret_cast<const int32_t*>(plane)[at] / 2147483648.0;
    case AV_SAMPLE_FMT_FLT:
      return reinterpret_cast<const float*>(plane)[at];
    case AV_SAMPLE_FMT_DBL:
      return reinterpret_cast<const double*>(plane)[at];
    default:
      // Formats such as s64 land here, and returning 0 lets the rest of the test go on.
      ADD_FAILURE() << "no reader for sample format " << format;
      return 0;
  }
}

int64_t TRecordingHost::EncodeFrame(TOutputStream&, const AVFrame* frame) {
  // A null frame records nothing and returns 0.
  if (!frame) return 0;
  sent.push_back({frame->nb_samples, frame->pts, frame->extended_data[0]});
  // Overwritten by every frame, so SampleCount divides by the channel count of the last frame
  // only.
  channels = frame->ch_layout.nb_channels;
  // Samples are appended interleaved: sample i of every channel comes before sample i + 1.
  for (int i = 0; i < frame->nb_samples; ++i)
    for (int c = 0; c < channels; ++c) samples.push_back(SampleValue(*frame, i, c));
  return 0;
}

std::vector<std::string> TRecordingHost::Logged(const std::string& part) const {
  std::vector<std::string> found;
  for (const std::string& line : log)
    if (line.find(part) != std::string::npos) found.push_back(line);
  return found;
}

CodecContextPtr OpenEncoder(const char* name, AVSampleFormat format, int rate, int channels) {
  const AVCodec* codec = ff::avcodec_find_encoder_by_name(name);
  if (!codec) {
    ADD_FAILURE() << "no encoder " << name;
    return nullptr;
  }
  CodecContextPtr enc(ff::avcodec_alloc_context3(codec));
  enc->sample_fmt = format;
  enc->sample_rate = rate;
  ff::av_channel_layout_default(&enc->ch_layout, channels);
  // With a time base of 1/rate, one pts tick is one sample.
  enc->time_base = AVRational{1, rate};
  // On failure the caller gets null and must check for it before use.
  if (ff::avcodec_open2(enc.get(), codec, nullptr) < 0) {
    ADD_FAILURE() << "cannot open " << name;
    return nullptr;
  }
  return enc;
}

// Rounds to the grid the format can store. For s16, 0.5 gives lround(16384) / 32768 = 0.5, and
// 0.00001 gives lround(0.33) = 0, so 0.0. For float it keeps only float precision.
double Quantised(AVSampleFormat format, double value) {
  switch (ff::av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      return std::lround(value * 128) / 128.0;
    case AV_SAMPLE_FMT_S16:
      return std::lround(value * 32768) / 32768.0;
    case AV_SAMPLE_FMT_S32:
      return std::llround(value * 2147483648.0) / 2147483648.0;
    case AV_SAMPLE_FMT_FLT:
      return static_cast<float>(value);
    default:
      return value;
  }
}

FramePtr MakeBlock(AVSampleFormat format, int rate, int channels, int samples,
                   const std::function<double(int64_t, int)>& value) {
  FramePtr frame(ff::av_frame_alloc());
  frame->format = format;
  frame->sample_rate = rate;
  frame->nb_samples = samples;
  ff::av_channel_layout_default(&frame->ch_layout, channels);
  // On allocation failure the frame comes back without sample data after the test has been failed.
  if (ff::av_frame_get_buffer(frame.get(), 0) < 0) {
    ADD_FAILURE() << "no buffer";
    return frame;
  }
  const bool planar = ff::av_sample_fmt_is_planar(format);
  for (int i = 0; i < samples; ++i) {
    for (int c = 0; c < channels; ++c) {
      // Quantising before writing makes the stored value read back through SampleValue equal
      // Quantised(format, value) exactly, so tests can compare with ==.
      const double v = Quantised(format, value(i, c));
      uint8_t* plane = frame->extended_data[planar ? c : 0];
      const size_t at = planar ? i : static_cast<size_t>(i) * channels + c;
      switch (ff::av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
          // The 128 offset undoes the subtraction SampleValue makes.
          plane[at] = static_cast<uint8_t>(std::lround(v * 128) + 128);
          break;
        case AV_SAMPLE_FMT_S16:
          reinterpret_cast<int16_t*>(plane)[at] = static_cast<int16_t>(std::lround(v * 32768));
          break;
        case AV_SAMPLE_FMT_S32:
          reinterpret_cast<int32_t*>(plane)[at] = static_cast<int32_t>(std::llround(v * 2147483648.0));
          break;
        case AV_SAMPLE_FMT_FLT:
          reinterpret_cast<float*>(plane)[at] = static_cast<float>(v);
          break;
        case AV_SAMPLE_FMT_DBL:
          reinterpret_cast<double*>(plane)[at] = v;
          break;
        default:
          ADD_FAILURE() << "no writer for sample format " << format;
          // Returns at once, leaving the remaining samples unwritten.
          return frame;
      }
    }
  }
  return frame;
}

}  // namespace qv::test
