// Whole conversions into the audio formats of the catalogue: the encoder,
// container, rate and channel count each format's preset uses, and the level
// and length of what comes out.
#include <cmath>

#include "AudioTestSupport.h"
#include "engine/transcode/FFmpeg.h"
#include "support/Fixtures.h"
#include "support/LibraryTest.h"

namespace qv::test {
namespace {

class AudioConversionTest : public EngineTest {
 protected:
  // Converts `input` into `output`; true when the run finished.
  bool Convert(const std::filesystem::path& input, const std::filesystem::path& output,
               const TOutputOptions& options, std::string& error) {
    TFFmpeg task;
    if (!task.OpenInputFile(input.string(), nullptr) || !task.AddOutputFile(output.string(), &options)) {
      error = task.LastErrorMessage();
      return false;
    }
    bool finished = false;
    task.OnTerminate = [&](TCustomFFmpeg& t) {
      finished = t.Finished() && !t.Failed();
      error = t.ErrorMessage();
    };
    task.Run();
    return finished;
  }
};

struct TFormatCase {
  const char* name;  // the catalogue's format
  Fixture source;
  const char* file;
  const char* container;  // muxer of the format's preset
  const char* encoder;    // as the preset's encoder choice reaches the engine
  int rate, channels;
  const char* codec;  // as the output is probed
  // Raw AAC and AC-3 streams cannot mark the encoder's priming samples for
  // removal, so they are decoded too.
  bool keepsPriming;
};
void PrintTo(const TFormatCase& c, std::ostream* os) {
  *os << c.name;
}

class CatalogueFormatTest : public AudioConversionTest, public testing::WithParamInterface<TFormatCase> {};

TEST_P(CatalogueFormatTest, KeepsLengthAndLevel) {
  const TFormatCase& c = GetParam();
  TOutputOptions options;
  options.FileFormat = c.container;
  options.AudioCodec = c.encoder;
  options.AudioSampleRate = c.rate;
  options.AudioChannels = c.channels;
  options.AudioBitrate = 128000;
  options.Volume = 256;
  const std::filesystem::path out = dir_ / c.file;
  std::string error;
  ASSERT_TRUE(Convert(FixturePath(c.source), out, options, error)) << error;

  const MediaFacts facts = DecodeMediaFully(out);
  const StreamFacts* audio = facts.First(AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->codec, c.codec);
  EXPECT_EQ(audio->sampleRate, c.rate);
  EXPECT_EQ(audio->channels, c.channels);
  EXPECT_EQ(audio->decodeErrors, 0) << audio->firstError;
  ASSERT_GT(audio->frames, 0);

  // The length of the decoded audio, within one of its frames.
  const MediaFacts sourceFacts = DecodeMediaFully(FixturePath(c.source));
  const StreamFacts* source = sourceFacts.First(AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(source, nullptr);
  const double sourceSeconds = static_cast<double>(source->samples) / source->sampleRate;
  int64_t priming = 0;
  if (c.keepsPriming) {
    // The library's own encoder of that codec, as the engine chose it.
    const AVCodec* codec = ff::avcodec_find_encoder_by_name(c.codec);
    ASSERT_NE(codec, nullptr);
    priming = OpenEncoder(c.codec, codec->sample_fmts[0], c.rate, c.channels)->initial_padding;
  }
  const double seconds = static_cast<double>(audio->samples - priming) / audio->sampleRate;
  const double frame = static_cast<double>(audio->samples) / audio->frames / audio->sampleRate;
  EXPECT_NEAR(seconds, sourceSeconds, frame);

  EXPECT_NEAR(DecodeAudioRmsDbfs(out), DecodeAudioRmsDbfs(FixturePath(c.source)), 0.5);
}

// Sources of both kinds of decoded samples (16-bit from WAV, planar float from
// MP3 and AAC), rates up and down, and channels mixed down.
INSTANTIATE_TEST_SUITE_P(
    Audio, CatalogueFormatTest,
    testing::Values(
        TFormatCase{"Mp3", Fixture::WavAudio, "tone.mp3", "mp3", "libmp3lame", 32000, 2, "mp3", false},
        TFormatCase{"AacAdts", Fixture::Mp3Audio, "tone.aac", "adts", "libfaac", 48000, 2, "aac", true},
        TFormatCase{"M4a", Fixture::WavAudio, "tone.m4a", "ipod", "libfaac", 44100, 1, "aac", false},
        TFormatCase{"Wma", Fixture::Mp3Audio, "tone.wma", "asf", "wmav2", 22050, 2, "wmav2", false},
        TFormatCase{"Wav", Fixture::Surround51, "tone.wav", "wav", "pcm_s16le", 8000, 2, "pcm_s16le", false},
        TFormatCase{"OggVorbis", Fixture::WavAudio, "tone.ogg", "ogg", "vorbis", 44100, 2, "vorbis", false},
        TFormatCase{"Ac3", Fixture::Surround51, "tone.ac3", "ac3", "ac3", 48000, 1, "ac3", true}),
    [](const testing::TestParamInfo<TFormatCase>& p) { return p.param.name; });

TEST_F(AudioConversionTest, VolumeScalesDecodedSamplesOfEitherKind) {
  // 16-bit samples from WAV, planar float from MP3; 512 doubles the level.
  for (Fixture source : {Fixture::WavAudio, Fixture::Mp3Audio}) {
    SCOPED_TRACE(FixtureFacts(source).fileName);
    TOutputOptions options;
    options.AudioCodec = "pcm_s16le";
    options.Volume = 512;
    const std::filesystem::path out =
        dir_ / (std::string("louder-") + FixtureFacts(source).fileName + ".wav");
    std::string error;
    ASSERT_TRUE(Convert(FixturePath(source), out, options, error)) << error;
    EXPECT_NEAR(DecodeAudioRmsDbfs(out) - DecodeAudioRmsDbfs(FixturePath(source)), 20 * std::log10(2.0),
                0.05);
  }
}

}  // namespace
}  // namespace qv::test
