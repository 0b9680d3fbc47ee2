// ApplyVolume in each sample format the decoders give.
#include <cmath>
#include <cstring>
#include <limits>

#include "AudioTestSupport.h"

namespace qv::test {
namespace {

// A frame of `format` with `channels` channels holding `values` (per channel
// the same list) in the format's own representation.
template <class T>
FramePtr FrameOf(AVSampleFormat format, int channels, const std::vector<T>& values) {
  // The rate is fixed at 44100, and allocation failure is only an EXPECT, so the loop below still
  // runs.
  FramePtr frame(ff::av_frame_alloc());
  frame->format = format;
  frame->sample_rate = 44100;
  frame->nb_samples = static_cast<int>(values.size());
  ff::av_channel_layout_default(&frame->ch_layout, channels);
  EXPECT_GE(ff::av_frame_get_buffer(frame.get(), 0), 0);
  const bool planar = ff::av_sample_fmt_is_planar(format);
  for (size_t i = 0; i < values.size(); ++i)
    for (int c = 0; c < channels; ++c)
      reinterpret_cast<T*>(frame->extended_data[planar ? c : 0])[planar ? i : i * channels + c] = values[i];
  return frame;
}

// Reads one channel back as raw T with no scaling, so comparisons are exact.
template <class T>
std::vector<T> ValuesOf(const AVFrame& frame, int channel) {
  const bool planar = ff::av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame.format));
  const int channels = frame.ch_layout.nb_channels;
  std::vector<T> values;
  for (int i = 0; i < frame.nb_samples; ++i)
    values.push_back(reinterpret_cast<const T*>(
        frame.extended_data[planar ? channel : 0])[planar ? i : i * channels + channel]);
  return values;
}

// In the cases below, volume / 256 is the gain: 1024 gives x4, 512 gives x2 and 128 gives x0.5.
template <class T>
struct TVolumeCase {
  AVSampleFormat format;
  int volume;
  std::vector<T> in, out;
};

// Scales each case in a stereo frame and checks both channels.
template <class T>
void ExpectScaled(const std::vector<TVolumeCase<T>>& cases) {
  for (const TVolumeCase<T>& c : cases) {
    // The trace names the format and volume, so a failing case can be told apart inside the loop.
    SCOPED_TRACE(testing::Message() << ff::av_get_sample_fmt_name(c.format) << " vol " << c.volume);
    FramePtr frame = FrameOf(c.format, 2, c.in);
    // Scales the frame in place, and both channels are checked because they hold the same input.
    ApplyVolume(*frame, c.volume);
    EXPECT_EQ(ValuesOf<T>(*frame, 0), c.out);
    EXPECT_EQ(ValuesOf<T>(*frame, 1), c.out);
  }
}

class VolumeTest : public AudioPathTest {};

TEST_F(VolumeTest, SixteenBitSamplesRoundAndClip) {
  // 16384 x 4 = 65536 clips to 32767 and -65536 clips to -32768, while 100 x 4 = 400 stays in
  // range.
  ExpectScaled<int16_t>({
      {AV_SAMPLE_FMT_S16, 1024, {16384, -16384, 100}, {32767, -32768, 400}},
      {AV_SAMPLE_FMT_S16P, 512, {1000, -1000, 20000}, {2000, -2000, 32767}},
      // (s x 128 + 128) >> 8: 1001 gives 501, -1001 gives -500.
      {AV_SAMPLE_FMT_S16, 128, {1001, -1001, 1, -1}, {501, -500, 1, 0}},
      {AV_SAMPLE_FMT_S16, 0, {32767, -32768}, {0, 0}},
  });
}

TEST_F(VolumeTest, OtherIntegerFormatsClipAtTheirLimits) {
  // 160 is +32 from the middle, and x4 gives +128, which is 256 and clips to 255. In the u8p case,
  // 192 is +64, and halving it gives 160.
  ExpectScaled<uint8_t>({
      // Unsigned 8-bit scales around its middle, 128.
      {AV_SAMPLE_FMT_U8, 1024, {128, 160, 96, 255, 0}, {128, 255, 0, 255, 0}},
      {AV_SAMPLE_FMT_U8P, 128, {128, 192, 64}, {128, 160, 96}},
  });
  constexpr int32_t max32 = std::numeric_limits<int32_t>::max(), min32 = std::numeric_limits<int32_t>::min();
  // max32 / 2 x 4 overflows int32 and must come back as max32, not wrapped.
  ExpectScaled<int32_t>({
      {AV_SAMPLE_FMT_S32, 1024, {max32 / 2, min32 / 2, 1 << 20}, {max32, min32, 1 << 22}},
      {AV_SAMPLE_FMT_S32P, 128, {1 << 24, -(1 << 24)}, {1 << 23, -(1 << 23)}},
  });
  constexpr int64_t max64 = std::numeric_limits<int64_t>::max(), min64 = std::numeric_limits<int64_t>::min();
  // In s64p at x2, max64 stays at max64 and -3 becomes -6.
  ExpectScaled<int64_t>({
      {AV_SAMPLE_FMT_S64, 1024, {max64 / 2, min64 / 2, int64_t{1} << 40}, {max64, min64, int64_t{1} << 42}},
      {AV_SAMPLE_FMT_S64P, 512, {max64, -3}, {max64, -6}},
  });
}

TEST_F(VolumeTest, FloatsClipToPlusMinusOne) {
  // 0.5 x 4 = 2.0 clips to 1.0. In the flt case, -1.5 x 0.5 = -0.75 is kept, so clipping applies
  // to the scaled value, not the input.
  ExpectScaled<float>({
      {AV_SAMPLE_FMT_FLTP, 1024, {0.5f, -0.5f, 0.125f}, {1.0f, -1.0f, 0.5f}},
      {AV_SAMPLE_FMT_FLT, 128, {0.5f, -1.5f}, {0.25f, -0.75f}},
  });
  // In the dblp case, 0.5 x 320 / 256 = 0.625.
  ExpectScaled<double>({
      {AV_SAMPLE_FMT_DBL, 512, {0.75, -0.25}, {1.0, -0.5}},
      {AV_SAMPLE_FMT_DBLP, 256 + 64, {0.5}, {0.625}},
  });
}

TEST_F(VolumeTest, Volume256LeavesEverySampleBitIdentical) {
  // Every 16-bit value, and floats beyond full scale that any other volume
  // would clip.
  std::vector<int16_t> all;
  // All 65536 values of int16 from -32768 to 32767.
  for (int v = -32768; v <= 32767; ++v) all.push_back(static_cast<int16_t>(v));
  FramePtr s16 = FrameOf(AV_SAMPLE_FMT_S16, 2, all);
  ApplyVolume(*s16, 256);
  EXPECT_EQ(ValuesOf<int16_t>(*s16, 0), all);
  EXPECT_EQ(ValuesOf<int16_t>(*s16, 1), all);

  const std::vector<float> floats{1.5f, -2.0f, 0.1f, -0.0f, std::numeric_limits<float>::denorm_min()};
  FramePtr flt = FrameOf(AV_SAMPLE_FMT_FLTP, 2, floats);
  ApplyVolume(*flt, 256);
  // memcmp compares bytes, so -0.0 and the denormal must stay bit-identical, which == on floats
  // would not prove.
  for (int c = 0; c < 2; ++c)
    EXPECT_EQ(std::memcmp(flt->extended_data[c], floats.data(), floats.size() * sizeof(float)), 0);
}

TEST_F(VolumeTest, SharedFrameIsCopiedBeforeScaling) {
  FramePtr frame = FrameOf<int16_t>(AV_SAMPLE_FMT_S16, 1, {1000, -1000});
  // av_frame_clone adds a reference to the same buffer, so a write in place would also change
  // other.
  FramePtr other(ff::av_frame_clone(frame.get()));  // shares the buffer
  ApplyVolume(*frame, 512);
  EXPECT_EQ(ValuesOf<int16_t>(*frame, 0), (std::vector<int16_t>{2000, -2000}));
  // The clone still reads the original values, so ApplyVolume must have written into a buffer of
  // its own.
  EXPECT_EQ(ValuesOf<int16_t>(*other, 0), (std::vector<int16_t>{1000, -1000}));
}

}  // namespace
}  // namespace qv::test
