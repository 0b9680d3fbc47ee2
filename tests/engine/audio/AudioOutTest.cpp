// TAudioOut on its own: a recording host stands in for the transcoder, so
// each test sees exactly what the encoder would be given.
#include <cmath>
#include <memory>
#include <set>

#include "AudioTestSupport.h"
#include "engine/runtime/FFmpegException.h"
#include "support/Fixtures.h"

namespace qv::test {
namespace {

// One output stream with its audio path, fed block by block.
struct TAudioRig {
  TRecordingHost host;
  TOutputStream ost;
  TInputStream ist;
  std::unique_ptr<TAudioOut> out;

  explicit TAudioRig(CodecContextPtr encoder) {
    ost.type = AVMEDIA_TYPE_AUDIO;
    ost.encoder = std::move(encoder);
    out = std::make_unique<TAudioOut>(host, ost);
  }

  // Feeds `sizes` blocks of `format` at `rate`; block k carries sample
  // `first[k]` onwards, stamped with `firstPts` plus its place in the input
  // (µs) plus `shift(k)`. `after(k)` runs after each block.
  void Feed(AVSampleFormat format, int rate, int channels, const std::vector<int>& sizes, int64_t firstPts,
            const std::function<double(int64_t, int)>& value,
            const std::function<int64_t(int)>& shift = nullptr,
            const std::function<void(int)>& after = nullptr) {
    int64_t done = 0;
    for (size_t k = 0; k < sizes.size(); ++k) {
      FramePtr block =
          MakeBlock(format, rate, channels, sizes[k], [&](int64_t i, int c) { return value(done + i, c); });
      ist.pts = firstPts + std::llround(done * 1e6 / rate) + (shift ? shift(static_cast<int>(k)) : 0);
      out->Process(ist, *block);
      done += sizes[k];
      if (after) after(static_cast<int>(k));
    }
  }
};

std::vector<int> Blocks(int64_t total, int size) {
  std::vector<int> sizes;
  for (int64_t done = 0; done < total; done += size)
    sizes.push_back(static_cast<int>(std::min<int64_t>(size, total - done)));
  return sizes;
}

double Tone(int64_t i, int rate) {
  return kTonePeak * std::sin(2 * M_PI * kToneHz * static_cast<double>(i) / rate);
}

double RmsDb(const std::vector<double>& v, size_t from = 0) {
  double sum = 0;
  for (size_t i = from; i < v.size(); ++i) sum += v[i] * v[i];
  return 10 * std::log10(sum / static_cast<double>(v.size() - from));
}

// A ramp that never touches zero, so inserted silence stands out and the
// position of each sample can be read back: channel 0 counts the samples
// from 1 to `period` over and over, channel 1 (negative) counts the rounds.
struct TRamp {
  double step;
  int period;
  double operator()(int64_t i, int c) const {
    return c ? -static_cast<double>(i / period + 1) * step : static_cast<double>(i % period + 1) * step;
  }
  int64_t IndexOf(double first, double second) const {
    return (std::lround(-second / step) - 1) * period + std::lround(first / step) - 1;
  }
};
TRamp RampFor(AVSampleFormat format) {
  return format == AV_SAMPLE_FMT_U8 ? TRamp{1.0 / 128, 100} : TRamp{1.0 / 32768, 20000};
}

// ---------------------------------------------------------------------------
// When a stream resamples, and what it gives.

struct TResampleCase {
  const char* name;
  AVSampleFormat inFormat;
  int inRate, inChannels;
  const char* encoder;
  AVSampleFormat outFormat;
  int outRate, outChannels;
  bool resamples;
  bool warns;  // "Warning, using s16 intermediate sample format for resampling"
};
void PrintTo(const TResampleCase& c, std::ostream* os) {
  *os << c.name;
}

class ResampleTest : public AudioPathTest, public testing::WithParamInterface<TResampleCase> {};

TEST_P(ResampleTest, ResamplesOnlyWhenRatesOrChannelsDiffer) {
  const TResampleCase& c = GetParam();
  TAudioRig rig(OpenEncoder(c.encoder, c.outFormat, c.outRate, c.outChannels));
  ASSERT_TRUE(rig.ost.encoder);
  rig.out->Prepare(rig.ist);
  const auto tone = [&](int64_t i, int) { return Tone(i, c.inRate); };
  rig.Feed(c.inFormat, c.inRate, c.inChannels, Blocks(c.inRate, 1024), 0, tone);
  rig.out->Flush();

  EXPECT_EQ(rig.out->Resampling(), c.resamples);
  // Made once for the stream, so warned once at most.
  EXPECT_EQ(rig.host.Logged("Warning, using s16 intermediate sample format for resampling").size(),
            c.warns ? 1u : 0u);
  EXPECT_EQ(rig.host.channels, c.outChannels);
  // One second in, one second out, give or take the resampler's rounding.
  EXPECT_NEAR(rig.host.SampleCount(), c.outRate, c.resamples ? 2 : 0);
  if (c.inChannels == c.outChannels || c.inChannels == 1) {
    // The level survives, also on each side of mono made stereo (the
    // resampler's filter settles within its first few samples, which the
    // comparison skips).
    std::vector<double> source;
    for (int i = 0; i < c.inRate; ++i) source.push_back(Quantised(c.inFormat, tone(i, 0)));
    EXPECT_NEAR(RmsDb(rig.host.samples, 64 * c.outChannels), RmsDb(source), 0.05);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AudioOut, ResampleTest,
    testing::Values(TResampleCase{"S16At48kToS16At44k1", AV_SAMPLE_FMT_S16, 48000, 2, "pcm_s16le",
                                  AV_SAMPLE_FMT_S16, 44100, 2, true, false},
                    TResampleCase{"Surround51ToStereoAtEqualRates", AV_SAMPLE_FMT_FLTP, 48000, 6, "pcm_f32le",
                                  AV_SAMPLE_FMT_FLT, 48000, 2, true, false},
                    TResampleCase{"MonoToStereoAtFullLevel", AV_SAMPLE_FMT_S16, 44100, 1, "pcm_s16le",
                                  AV_SAMPLE_FMT_S16, 44100, 2, true, false},
                    TResampleCase{"FloatAt44k1ToS16At22k05", AV_SAMPLE_FMT_FLTP, 44100, 2, "pcm_s16le",
                                  AV_SAMPLE_FMT_S16, 22050, 2, true, false},
                    TResampleCase{"Unsigned8ResamplesThroughS16", AV_SAMPLE_FMT_U8, 22050, 1, "pcm_s16le",
                                  AV_SAMPLE_FMT_S16, 44100, 1, true, true},
                    TResampleCase{"PlanarFloatToS16OnlyConverts", AV_SAMPLE_FMT_FLTP, 44100, 2, "pcm_s16le",
                                  AV_SAMPLE_FMT_S16, 44100, 2, false, false},
                    TResampleCase{"SameFormatPassesThrough", AV_SAMPLE_FMT_S16, 44100, 2, "pcm_s16le",
                                  AV_SAMPLE_FMT_S16, 44100, 2, false, false}),
    [](const testing::TestParamInfo<TResampleCase>& p) { return p.param.name; });

TEST_F(AudioPathTest, InputThatChangesRateMidwayKeepsItsLength) {
  // Half a second at the encoder's rate, then half a second at 48 kHz (a
  // transport stream switching programmes): the second half is resampled and
  // nothing held in the resampler is lost at the switch.
  TAudioRig rig(OpenEncoder("pcm_s16le", AV_SAMPLE_FMT_S16, 44100, 2));
  ASSERT_TRUE(rig.ost.encoder);
  rig.out->Prepare(rig.ist);
  rig.Feed(AV_SAMPLE_FMT_S16, 44100, 2, Blocks(22050, 1024), 0,
           [](int64_t i, int) { return Tone(i, 44100); });
  EXPECT_FALSE(rig.out->Resampling());
  rig.Feed(AV_SAMPLE_FMT_FLTP, 48000, 2, Blocks(24000, 1024), 500000,
           [](int64_t i, int) { return Tone(i, 48000); });
  rig.out->Flush();
  EXPECT_TRUE(rig.out->Resampling());
  EXPECT_NEAR(rig.host.SampleCount(), 44100, 2);
}

// ---------------------------------------------------------------------------
// Framing to the encoder's frame size.

struct TFramingCase {
  const char* name;
  const char* encoder;
  AVSampleFormat format;
  int frameSize;  // 0: the encoder takes whole blocks
  bool padsLast;  // the last frame is filled up with silence
};
void PrintTo(const TFramingCase& c, std::ostream* os) {
  *os << c.name;
}

class FramingTest : public AudioPathTest, public testing::WithParamInterface<TFramingCase> {};

TEST_P(FramingTest, EncoderGetsWholeFramesAndTheRestWaits) {
  const TFramingCase& c = GetParam();
  TAudioRig rig(OpenEncoder(c.encoder, c.format, 44100, 2));
  ASSERT_TRUE(rig.ost.encoder);
  rig.out->Prepare(rig.ist);
  const std::vector<int> sizes{1000, 1500, 37, 3000, 700};
  const TRamp ramp = RampFor(AV_SAMPLE_FMT_S16);
  int64_t fed = 0;
  rig.Feed(AV_SAMPLE_FMT_S16, 44100, 2, sizes, 0, ramp, nullptr, [&](int k) {
    fed += sizes[k];
    const size_t expected = c.frameSize ? static_cast<size_t>(fed / c.frameSize) : k + 1;
    EXPECT_EQ(rig.host.sent.size(), expected) << "after block " << k;
  });
  rig.out->Flush();

  const int64_t total = fed;
  ASSERT_FALSE(rig.host.sent.empty());
  int64_t pts = 0;
  std::set<const uint8_t*> buffers;
  for (size_t k = 0; k < rig.host.sent.size(); ++k) {
    const auto& frame = rig.host.sent[k];
    const bool last = k + 1 == rig.host.sent.size();
    if (c.frameSize == 0)
      EXPECT_EQ(frame.samples, sizes[k]);
    else if (!last || c.padsLast)
      EXPECT_EQ(frame.samples * rig.host.channels, c.frameSize * 2) << "frame " << k;
    else
      EXPECT_EQ(frame.samples, total % c.frameSize);
    EXPECT_EQ(frame.pts, pts);
    pts += frame.samples;
    buffers.insert(frame.data);
  }
  if (c.frameSize) {
    EXPECT_EQ(buffers.size(), 1u) << "the frame buffer is reused";
  }

  // Every sample arrives once and in order; padding is silence.
  const int64_t sent = rig.host.SampleCount();
  EXPECT_EQ(sent, c.padsLast ? (total + c.frameSize - 1) / c.frameSize * c.frameSize : total);
  for (int64_t i = 0; i < sent; ++i) {
    for (int ch = 0; ch < 2; ++ch) {
      const double expected = i < total ? ramp(i, ch) : 0.0;
      ASSERT_EQ(rig.host.samples[i * 2 + ch], expected) << "sample " << i << " channel " << ch;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    AudioOut, FramingTest,
    testing::Values(TFramingCase{"Mp2", "mp2", AV_SAMPLE_FMT_S16, 1152, true},
                    TFramingCase{"Ac3", "ac3", AV_SAMPLE_FMT_FLTP, 1536, true},
                    TFramingCase{"AacShortLastFrame", "aac", AV_SAMPLE_FMT_FLTP, 1024, false},
                    TFramingCase{"PcmWholeBlocks", "pcm_s16le", AV_SAMPLE_FMT_S16, 0, false}),
    [](const testing::TestParamInfo<TFramingCase>& p) { return p.param.name; });

// ---------------------------------------------------------------------------
// "async": silence and dropped samples at the start.

struct TStartCase {
  const char* name;
  AVSampleFormat format;
  int async;
  int verbose;
  int64_t firstPts;  // µs
  int block;
  int64_t silence;     // leading samples of silence expected
  int64_t firstInput;  // the input sample that follows them
  const char* logged;  // a line expected at llVerbose; null: no adding or discarding line
  int64_t firstFramePts;
};
void PrintTo(const TStartCase& c, std::ostream* os) {
  *os << c.name;
}

class StartTimingTest : public AudioPathTest, public testing::WithParamInterface<TStartCase> {};

TEST_P(StartTimingTest, AudioIsPutInPlaceAtTheStart) {
  const TStartCase& c = GetParam();
  const char* encoder = c.format == AV_SAMPLE_FMT_U8 ? "pcm_u8" : "pcm_s16le";
  TAudioRig rig(OpenEncoder(encoder, c.format, 44100, 2));
  ASSERT_TRUE(rig.ost.encoder);
  rig.host.options.audioSyncMethod = c.async;
  rig.host.options.verbose = c.verbose;
  rig.out->Prepare(rig.ist);
  const TRamp ramp = RampFor(c.format);
  rig.Feed(c.format, 44100, 2, Blocks(44100, c.block), c.firstPts, ramp);
  rig.out->Flush();

  const std::vector<double>& s = rig.host.samples;
  ASSERT_GT(rig.host.SampleCount(), c.silence);
  for (int64_t i = 0; i < c.silence * 2; ++i) ASSERT_EQ(s[i], 0.0) << "sample " << i / 2;
  const int64_t first = ramp.IndexOf(s[c.silence * 2], s[c.silence * 2 + 1]);
  // Timestamps in µs put the cut within one sample.
  EXPECT_NEAR(first, c.firstInput, 1);
  EXPECT_EQ(rig.host.SampleCount(), c.silence + 44100 - first);
  EXPECT_EQ(rig.host.sent.front().pts, c.firstFramePts);
  if (c.logged) {
    EXPECT_FALSE(rig.host.Logged(c.logged).empty()) << c.logged;
  } else {
    EXPECT_TRUE(rig.host.Logged("audio samples of silence").empty());
    EXPECT_TRUE(rig.host.Logged("discarding").empty());
  }
  EXPECT_FALSE(rig.ist.isStart && (c.silence > 0 || c.firstInput > 0))
      << "the correction ends the start state";
}

INSTANTIATE_TEST_SUITE_P(
    AudioOut, StartTimingTest,
    testing::Values(TStartCase{"TwoSecondsLateGetsSilence", AV_SAMPLE_FMT_S16, 1, 3, 2000000, 4410, 88200, 0,
                               "adding 88200 audio samples of silence", 0},
                    TStartCase{"SilenceIsNotLoggedBelowVerbosity3", AV_SAMPLE_FMT_S16, 1, 2, 2000000, 4410,
                               88200, 0, nullptr, 0},
                    TStartCase{"HalfSecondEarlyIsDropped", AV_SAMPLE_FMT_S16, 1, 3, -500000, 1024, 0, 22050,
                               "discarding", 0},
                    TStartCase{"UnsignedSilenceIsMidScale", AV_SAMPLE_FMT_U8, 1, 3, 100000, 1024, 4410, 0,
                               "adding 4410 audio samples of silence", 0},
                    // 1100 µs is 48.5 samples, 1200 µs 52.9.
                    TStartCase{"FiftySamplesOrLessChangeNothing", AV_SAMPLE_FMT_S16, 1, 3, 1100, 1024, 0, 0,
                               nullptr, 0},
                    TStartCase{"MoreThanFiftySamplesAreMadeUp", AV_SAMPLE_FMT_S16, 1, 3, 1200, 1024, 52, 0,
                               "adding 52 audio samples of silence", 0},
                    TStartCase{"WithoutAsyncTheTimestampsPlaceTheAudio", AV_SAMPLE_FMT_S16, 0, 3, 2000000,
                               4410, 0, 0, nullptr, 88200}),
    [](const testing::TestParamInfo<TStartCase>& p) { return p.param.name; });

TEST_F(AudioPathTest, SilenceBeyondTheBufferLimitFailsTheStream) {
  TAudioRig rig(OpenEncoder("pcm_s16le", AV_SAMPLE_FMT_S16, 44100, 2));
  ASSERT_TRUE(rig.ost.encoder);
  rig.host.options.audioSyncMethod = 1;
  rig.out->Prepare(rig.ist);
  const int64_t tenHours = int64_t{10} * 3600 * 1000000;
  try {
    rig.Feed(AV_SAMPLE_FMT_S16, 44100, 2, {1024}, tenHours, RampFor(AV_SAMPLE_FMT_S16));
    FAIL() << "no error";
  } catch (const FFmpegException& e) {
    EXPECT_STREQ(e.what(), "Buffer sizes too large in do_audio_out");
  }
  EXPECT_TRUE(rig.host.sent.empty());
}

// ---------------------------------------------------------------------------
// "async" above 1: small drifts are stretched out by the resampler.

struct TDriftCase {
  const char* name;
  int async;
  int64_t drift;  // samples the timestamps jump ahead from block 10 on
  bool compensates;
};
void PrintTo(const TDriftCase& c, std::ostream* os) {
  *os << c.name;
}

class DriftTest : public AudioPathTest, public testing::WithParamInterface<TDriftCase> {};

TEST_P(DriftTest, SmallDriftsAreCompensatedSoftly) {
  const TDriftCase& c = GetParam();
  constexpr int kRate = 44100, kBlock = 1024, kJumpBlock = 10;
  TAudioRig rig(OpenEncoder("pcm_s16le", AV_SAMPLE_FMT_S16, kRate, 2));
  ASSERT_TRUE(rig.ost.encoder);
  rig.host.options.audioSyncMethod = c.async;
  rig.host.options.verbose = 3;
  rig.out->Prepare(rig.ist);
  // The stream starts 10 ms late (made up with silence, which ends the start
  // state); then, from block 10 on, the timestamps run `drift` samples ahead,
  // less than the 0.1 s that would be made up at once. About one second of
  // blocks follows.
  const int64_t late = 10000;
  const std::vector<int> sizes(kJumpBlock + 43, kBlock);
  const int64_t input = static_cast<int64_t>(sizes.size()) * kBlock;
  rig.Feed(
      AV_SAMPLE_FMT_S16, kRate, 2, sizes, late, [](int64_t i, int) { return Tone(i, kRate); },
      [&](int k) { return k >= kJumpBlock ? std::llround(c.drift * 1e6 / kRate) : int64_t{0}; });
  rig.out->Flush();

  ASSERT_EQ(rig.host.Logged("adding 441 audio samples of silence").size(), 1u);
  const int64_t extra = rig.host.SampleCount() - input - 441;
  if (c.compensates) {
    // At most `async` samples per second of output, and close to that while
    // the drift is larger.
    const double seconds =
        static_cast<double>((static_cast<int64_t>(sizes.size()) - kJumpBlock) * kBlock + extra) / kRate;
    EXPECT_LE(extra, c.async * seconds + 2);
    EXPECT_GE(extra, 0.8 * c.async * seconds);
  } else {
    EXPECT_NEAR(extra, 0, 2);
  }
  const std::vector<std::string> lines = rig.host.Logged("compensating audio timestamp drift:");
  EXPECT_EQ(!lines.empty(), c.compensates);
  for (const std::string& line : lines) {
    const size_t at = line.find("compensation:");
    ASSERT_NE(at, std::string::npos) << line;
    const int compensation = std::stoi(line.substr(at + 13));
    EXPECT_LE(std::abs(compensation), c.async) << line;
    EXPECT_NE(line.find(" in:44100"), std::string::npos) << line;
  }
  if (!lines.empty()) {
    EXPECT_NE(lines.front().find("compensation:" + std::to_string(c.async)), std::string::npos)
        << lines.front();
  }
}

INSTANTIATE_TEST_SUITE_P(AudioOut, DriftTest,
                         testing::Values(TDriftCase{"Async1000StretchesAtMost1000SamplesASecond", 1000, 2000,
                                                    true},
                                         TDriftCase{"Async1LeavesTheDrift", 1, 2000, false},
                                         TDriftCase{"FiftySamplesOrLessChangeNothing", 1000, 48, false}),
                         [](const testing::TestParamInfo<TDriftCase>& p) { return p.param.name; });

}  // namespace
}  // namespace qv::test
