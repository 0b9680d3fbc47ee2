// Every format of the catalogue, end to end through the component: the
// option records are filled from the shipped preset file's default choices
// (with the "full" zoom mode, so the frame size is the preset's size or the
// source's), the source is converted, and the output is read back and
// decoded completely.
#include <algorithm>
#include <cctype>
#include <optional>

#include "ComponentTestSupport.h"
#include "presets/EncoderNames.h"
#include "presets/FormatCatalog.h"
#include "presets/PresetFile.h"

namespace qv::test {
namespace {

// What the output of a format must be.
struct TFormatCase {
  // `code` is the catalogue code. `demuxer` and the codec names are the ones expected when the
  // output is read back.
  int code;
  const char* demuxer;
  const char* videoCodec;  // "" for an audio format
  int width, height;
  const char* audioCodec;
};
// Makes gtest print a case as its format code.
void PrintTo(const TFormatCase& c, std::ostream* os) {
  *os << "format " << c.code;
}

// Each char is passed to tolower as unsigned char, because a negative char value is not valid
// input for tolower.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Compares as std::string against each C string, so the match is exact and case-sensitive.
bool OneOf(const std::string& value, std::initializer_list<const char*> list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The list's default item, or "null" when the list offers nothing.
std::string DefaultItem(const std::string& list, int index) {
  // An index outside the list, including -1, gives kNotOffered. For example, a list of 3 items
  // with index 3 gives kNotOffered.
  const std::vector<std::string> items = SplitPresetList(list);
  return index >= 0 && index < static_cast<int>(items.size()) ? items[static_cast<size_t>(index)]
                                                              : kNotOffered;
}

// atoi yields 0 for text that does not start with a number.
int ToInt(const std::string& text) {
  return std::atoi(text.c_str());
}

// The option records a format's default choices give for a source of
// sourceWidth x sourceHeight, as the application's option builder fills them.
void FillFromPreset(const TFormatPreset& p, int sourceWidth, int sourceHeight, TInputOptions& in,
                    TOutputOptions& out) {
  // The lower-case name is used for the comparisons. The video branch still stores the preset's
  // own spelling in FileFormat.
  const std::string format = Lower(p.Format);
  const std::string videoName = DefaultItem(p.VideoEncoder, p.iVideoEncoder);
  const std::string audioName = DefaultItem(p.AudioEncoder, p.iAudioEncoder);
  const std::optional<std::string> audioCodec = AudioEncoderForDisplayName(audioName);
  const std::optional<std::string> videoCodec =
      videoName == kNotOffered ? std::nullopt : VideoEncoderForDisplayName(videoName);

  if (videoCodec) {
    if (*videoCodec == "libx264") {
      out.VideoCodec = "libx264";
      // Each of the three named formats gets its own libx264 preset. Every other format gets
      // libx264-mp4.
      out.VideoPreset = format == "psp"    ? "libx264-psp"
                        : format == "ipod" ? "libx264-ipod"
                        : format == "ps3"  ? "libx264-ps3"
                                           : "libx264-mp4";
    } else {
      out.VideoCodec = *videoCodec;
      if (*videoCodec == "mpeg2video") out.Target = 3;
    }
    const std::string bitRate = DefaultItem(p.VideoBitRate, p.iVideoBitRate);
    // Bit rates are kbit/s in the preset, so "768" becomes 768000. An as-source choice falls back
    // to paraVideoBitRate.
    out.VideoBitrate = ToInt(bitRate == kAsSource ? p.paraVideoBitRate : bitRate) * 1000;
    const std::string rate = DefaultItem(p.FrameRate, p.iFrameRate);
    // With an as-source rate, FrameRate is left unset.
    if (rate != kAsSource) out.FrameRate = rate;
    // Only these formats set FileFormat explicitly. For the rest the field is left as it is.
    if (OneOf(format,
              {"ipod", "3gp", "3g2", "avi", "psp", "mov", "vcd", "flv", "mpegts", "vob", "asf", "dv"}))
      out.FileFormat = p.Format;
    const std::string size = DefaultItem(p.VideoSize, p.iVideoSize);
    const size_t x = size.find('x');
    // "320x240" gives w 320 and h 240. An as-source choice, or a size without an 'x', takes the
    // source's dimensions.
    const int w = size == kAsSource || x == std::string::npos ? sourceWidth : ToInt(size.substr(0, x));
    const int h = size == kAsSource || x == std::string::npos ? sourceHeight : ToInt(size.substr(x + 1));
    out.CropTop = out.CropBottom = out.CropLeft = out.CropRight = 0;
    out.FrameSize = std::to_string(w) + "x" + std::to_string(h);
    // The crops are zeroed and the aspect ratio is set to the same w:h, such as "320:240", so the
    // whole source frame fills the output size.
    out.AspectRatio = std::to_string(w) + ":" + std::to_string(h);
  } else {
    // In the audio branch FileFormat is the lower-cased name, unlike the video branch.
    if (OneOf(format, {"amr", "ac3", "asf", "aiff", "au", "voc", "flac", "flv", "avi", "matroska", "mmf"}))
      out.FileFormat = format;
    // Video is dropped at the input through ExtOptions and also disabled on the output together
    // with subtitles.
    in.ExtOptions = "vn=1";
    out.DisableVideo = true;
    out.DisableSubtitle = true;
  }
  if (audioCodec)
    out.AudioCodec = *audioCodec;
  else
    out.DisableAudio = true;
  const std::optional<std::string> channels = ChannelForDisplayName(DefaultItem(p.Channel, p.iChannel));
  // The channel count is set only when the display name maps to a value that is not as-source.
  if (channels && *channels != kAsSource) out.AudioChannels = ToInt(*channels);
  const std::string sampleRate = DefaultItem(p.SampleRate, p.iSampleRate);
  // An as-source or missing sample rate falls back to paraSampleRate. The test later expects this
  // exact value in the output.
  out.AudioSampleRate =
      ToInt(sampleRate == kAsSource || sampleRate == kNotOffered ? p.paraSampleRate : sampleRate);
  const std::string audioBitRate = DefaultItem(p.AudioBitRate, p.iAudioBitRate);
  out.AudioBitrate =
      ToInt(audioBitRate == kAsSource || audioBitRate == kNotOffered ? p.paraAudioBitRate : audioBitRate) *
      1000;
  const std::optional<std::string> volume = VolumeForItem(DefaultItem(p.Volume, p.iVolume));
  // Volume is set only when the item maps to a value other than "256".
  if (volume && *volume != "256") out.Volume = ToInt(*volume);
}

// The coverage test compares the codes in this order with FormatCodes(), so rows must follow the
// catalogue's order with none missing or extra.
const std::vector<TFormatCase> kFormats = {{0, kMov, "mpeg4", 320, 240, "aac"},            //
                                           {1, kMov, "h264", 320, 240, "aac"},             //
                                           {100, "mpeg", "mpeg1video", 320, 240, "mp2"},   //
                                           {101, "mpeg", "mpeg2video", 720, 576, "mp2"},   //
                                           {102, kMov, "mpeg4", 320, 240, "aac"},          //
                                           {103, kMov, "h264", 320, 240, "aac"},           //
                                           {104, "avi", "mpeg4", 320, 240, "mp3"},         //
                                           {105, "asf", "wmv2", 320, 240, "wmav2"},        //
                                           {106, "avi", "mpeg4", 320, 240, "mp3"},         //
                                           {107, "avi", "mpeg4", 320, 240, "mp3"},         //
                                           {108, "dv", "dvvideo", 720, 480, "pcm_s16le"},  //
                                           {109, "dv", "dvvideo", 720, 576, "pcm_s16le"},  //
                                           {200, "mp3", "", 0, 0, "mp3"},                  //
                                           {201, "aac", "", 0, 0, "aac"},                  //
                                           {202, kMov, "", 0, 0, "aac"},                   //
                                           {203, "asf", "", 0, 0, "wmav2"},                //
                                           {204, "wav", "", 0, 0, "pcm_s16le"},            //
                                           {205, "ogg", "", 0, 0, "vorbis"},               //
                                           {206, "ac3", "", 0, 0, "ac3"}};

class FormatTableTest : public ComponentTest, public testing::WithParamInterface<TFormatCase> {};

TEST_P(FormatTableTest, ConvertsIntoTheFormatsContainerAndCodecs) {
  const TFormatCase& c = GetParam();
  const IniFile presets(QV_PRESET_FILE);
  // ReadFormatPreset leaves Format as kNotOffered when the file has no section for the code.
  const TFormatPreset preset = ReadFormatPreset(presets, c.code);
  ASSERT_NE(preset.Format, kNotOffered) << "no section for " << c.code;

  const FixtureInfo& source = FixtureFacts(Fixture::MovMpeg4Pcm);
  TInputOptions in;
  TOutputOptions out;
  // The source's size stands in for any as-source frame size in the preset.
  FillFromPreset(preset, source.media.width, source.media.height, in, out);
  const std::string name = "format" + std::to_string(c.code) + "." + preset.FileExt;

  RecordEnds();
  // AddTask is called directly so that the filled input options, such as "vn=1", reach the task.
  ASSERT_EQ(engine_->AddTask(FixturePath(Fixture::MovMpeg4Pcm).string(), &in), 0)
      << engine_->LastErrorMessage();
  ASSERT_TRUE(engine_->SetOutputFile(0, Out(name).string(), &out)) << engine_->LastErrorMessage();
  // A blocking run, so the end records are available as soon as this call returns.
  engine_->StartTask(0);
  const std::vector<TEnd> ends = Ends();
  // Exactly one end record for task 0, followed by the final record.
  ASSERT_EQ(Indexes(ends), (std::vector<int>{0, -1}));
  ASSERT_TRUE(ends[0].info.Finished) << ends[0].info.ErrorMessage;

  const MediaFacts facts = DecodeMediaFully(Out(name));
  EXPECT_EQ(facts.demuxer, c.demuxer);
  // A non-empty videoCodec expects one video stream. Audio rows, whose videoCodec is "", expect
  // none.
  EXPECT_EQ(facts.Count(AVMEDIA_TYPE_VIDEO), *c.videoCodec ? 1 : 0);
  ASSERT_EQ(facts.Count(AVMEDIA_TYPE_AUDIO), 1);
  const double length = source.media.durationSec;
  // The video checks are skipped when there is no video stream. The count check above already
  // reports that failure.
  if (const StreamFacts* v = facts.First(AVMEDIA_TYPE_VIDEO); v && *c.videoCodec) {
    EXPECT_EQ(v->codec, c.videoCodec);
    EXPECT_EQ(v->width, c.width);
    EXPECT_EQ(v->height, c.height);
    EXPECT_EQ(v->decodeErrors, 0) << v->firstError;
    // The video must span the source's length within 0.1 s.
    EXPECT_NEAR(v->endTime - v->firstTime, length, 0.1);
  }
  // The ASSERT above guarantees exactly one audio stream, so First does not return null here.
  const StreamFacts& a = *facts.First(AVMEDIA_TYPE_AUDIO);
  EXPECT_EQ(a.codec, c.audioCodec);
  EXPECT_EQ(a.decodeErrors, 0) << a.firstError;
  // The sample rate is compared with the value FillFromPreset chose, not with a value from the
  // table.
  EXPECT_EQ(a.sampleRate, out.AudioSampleRate);
  EXPECT_NEAR(a.endTime - a.firstTime, length, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, FormatTableTest, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<TFormatCase>& p) {
                           // The name generator gives each instance the name "Format" plus its
                           // code, such as Format101.
                           return "Format" + std::to_string(p.param.code);
                         });

// The table covers the whole catalogue.
TEST(FormatTableCoverageTest, EveryCatalogueCodeHasARow) {
  std::vector<int> codes;
  for (const TFormatCase& c : kFormats) codes.push_back(c.code);
  // Vector equality checks both the set of codes and their order.
  EXPECT_EQ(codes, FormatCodes());
}

}  // namespace
}  // namespace qv::test
