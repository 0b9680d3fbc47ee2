// The shipped preset file: complete, well formed, and every format's
// default choices convert with the FFmpeg libraries of this system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/core/Folders.h"
#include "app/core/GlobalObject.h"
#include "presets/EncoderNames.h"
#include "presets/FormatCatalog.h"
#include "presets/PresetFile.h"
#include "settings/TextUtil.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/parseutils.h>
}

namespace {

// The preset file is read from the executable's folder, and the next test requires the program to
// use this same path by default.
qv::IniFile Shipped() { return qv::IniFile(qv::ExecutableFolder() + "quorvexmovmp4format.ini"); }

// Format codes of 200 and above are audio-only; ListsAreWellFormed requires exactly these to offer
// no video encoder.
bool IsAudioOnly(int code) { return code >= 200; }

// Picks the index-th entry of a comma list, or "" when the index is outside it or the list is
// empty or "null". For example, Item("25%,50%", 1) gives "50%" and index 2 gives "".
std::string Item(const std::string& list, int index) {
  const auto items = SplitPresetList(list);
  return index >= 0 && index < int(items.size()) ? items[size_t(index)] : std::string();
}

TEST(PresetFile, ShippedBesideTheProgramAndUsedByDefault) {
  EXPECT_TRUE(std::filesystem::is_regular_file(Shipped().Path()));
  EXPECT_EQ(TGlobalObject().PresetFile(), Shipped().Path());
}

// Each format code's section must hold every key of kPresetKeys, and a failure names the section
// and the key.
TEST(PresetFile, EveryCodeHasEveryKey) {
  const qv::IniFile presets = Shipped();
  for (int code : FormatCodes())
    for (const char* key : kPresetKeys)
      EXPECT_TRUE(presets.ValueExists(FormatSection(code), key)) << FormatSection(code) << " lacks " << key;
}

TEST(PresetFile, ListsAreWellFormed) {
  const qv::IniFile presets = Shipped();
  const std::set<std::string> numeric = {"VideoBitRate", "FrameRate", "AudioBitRate", "SampleRate"};
  for (int code : FormatCodes()) {
    SCOPED_TRACE(FormatSection(code));
    const std::string s = FormatSection(code);
    const TFormatPreset p = ReadFormatPreset(presets, code);
    const std::string caption = FormatCaption(code);
    // The caption must carry the extension pattern, for example "(*.mp4)" for FileExt "mp4".
    EXPECT_NE(caption.find("(*." + p.FileExt + ")"), std::string::npos) << p.FileExt;
    EXPECT_EQ(p.VideoEncoder == kNotOffered, IsAudioOnly(code));
    EXPECT_NE(p.AudioEncoder, kNotOffered);

    for (const TPresetList& l : kPresetLists) {
      SCOPED_TRACE(l.ListKey);
      const auto items = SplitPresetList(presets.ReadString(s, l.ListKey, ""));
      const int index = presets.ReadInteger(s, l.IndexKey, -1);
      // A list with no items must store index 0.
      if (items.empty()) {
        EXPECT_EQ(index, 0);
        continue;
      }
      EXPECT_GE(index, 0);
      EXPECT_LT(index, int(items.size()));
      for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_FALSE(items[i].empty());
        // SplitPresetList keeps blanks and the name tables do not trim, so a stray blank would
        // make a name fail to map.
        EXPECT_EQ(qv::Trim(items[i]), items[i]) << "no stray blanks";
        if (items[i] == kAsSource) {
          EXPECT_EQ(i, 0u) << "\"as source\" comes first";
        }
      }
      // Numeric lists must rise strictly after an optional leading "as source"; since last starts
      // at 0, the first number must also be positive.
      if (numeric.count(l.ListKey)) {
        double last = 0;
        for (const auto& item : items) {
          if (item == kAsSource) continue;
          const auto v = qv::ParseNumber(item);
          ASSERT_TRUE(v) << item;
          EXPECT_GT(*v, last) << "ascending";
          last = *v;
        }
      }
    }
    // Each size must be WxH with both sides positive and even, so "320x240" passes and "321x240"
    // fails.
    for (const auto& size : SplitPresetList(p.VideoSize)) {
      if (size == kAsSource) continue;
      const auto x = size.find('x');
      ASSERT_NE(x, std::string::npos) << size;
      const auto w = qv::ParseInteger(size.substr(0, x)), h = qv::ParseInteger(size.substr(x + 1));
      ASSERT_TRUE(w && h) << size;
      EXPECT_TRUE(*w > 0 && *h > 0 && *w % 2 == 0 && *h % 2 == 0) << size;
    }
    for (const auto& name : SplitPresetList(p.VideoEncoder)) EXPECT_TRUE(VideoEncoderForDisplayName(name)) << name;
    for (const auto& name : SplitPresetList(p.AudioEncoder)) EXPECT_TRUE(AudioEncoderForDisplayName(name)) << name;
    for (const auto& name : SplitPresetList(p.Channel)) EXPECT_TRUE(ChannelForDisplayName(name)) << name;
    // Every format offers the same volume list, and its stored index must point at "100%", which
    // is index 3.
    EXPECT_EQ(p.Volume, "25%,50%,75%,100%,125%,150%,175%,200%,250%,300%,350%,400%");
    EXPECT_EQ(Item(p.Volume, p.iVolume), "100%");
    // The fallback parameters must parse as integers.
    for (const std::string* fallback : {&p.paraSampleRate, &p.paraAudioBitRate, &p.paraVideoBitRate})
      EXPECT_TRUE(qv::ParseInteger(*fallback)) << *fallback;
  }
}

TEST(PresetFile, MissingFileOrSectionReadsDefaults) {
  qv::test::TempDir dir;
  // Only section 5 is written, with three keys; none.ini is never created, so reading it yields
  // nothing but defaults.
  std::ofstream(dir / "p.ini") << "[formatInfo5]\nFormat=avi\nFileExt=avi\niVolume=3\n";
  const qv::IniFile presets((dir / "p.ini").string());
  const TFormatPreset missing = ReadFormatPreset(qv::IniFile((dir / "none.ini").string()), 1);
  // With no file, lists read "null", the extension "mp4", indexes 0, and the fallbacks 44100, 128
  // and 256.
  EXPECT_EQ(missing.Format, "null");
  EXPECT_EQ(missing.FileExt, "mp4");
  EXPECT_EQ(missing.VideoSize, "null");
  EXPECT_EQ(missing.iVolume, 0);
  EXPECT_EQ(missing.paraSampleRate, "44100");
  EXPECT_EQ(missing.paraAudioBitRate, "128");
  EXPECT_EQ(missing.paraVideoBitRate, "256");
  const TFormatPreset five = ReadFormatPreset(presets, 5);
  EXPECT_EQ(five.Format, "avi");
  EXPECT_EQ(five.iVolume, 3);
  // A key absent from a section that does exist also gets its default.
  EXPECT_EQ(five.AudioEncoder, "null");
}

TEST(PresetFile, SplitKeepsItemsExactly) {
  // "null" and "" give no items. Otherwise the text splits on commas only, keeping a leading blank
  // and a trailing empty item.
  EXPECT_TRUE(SplitPresetList("null").empty());
  EXPECT_TRUE(SplitPresetList("").empty());
  EXPECT_EQ(SplitPresetList("as source,22050, 44100,"),
            (std::vector<std::string>{"as source", "22050", " 44100", ""}));
  EXPECT_EQ(SplitPresetList("pcm_mulaw "), std::vector<std::string>{"pcm_mulaw "});
}

// The engine resolves old encoder names that this FFmpeg lacks.
std::string Available(const std::string& encoder) {
  // A name without an alias passes through unchanged.
  static const std::map<std::string, std::string> alias = {
      {"libfaac", "aac"}, {"vorbis", "libvorbis"}, {"libflac", "flac"}, {"msmpeg4v1", "msmpeg4v2"}, {"wmv3", "wmv2"}};
  const auto it = alias.find(encoder);
  return it == alias.end() ? encoder : it->second;
}

// The container as the option builder picks it: the preset's keyword when it
// names a container the builder passes on, else the one of the extension.
std::string Container(const TFormatPreset& p, bool audioOnly) {
  // The keyword is lower-cased before the lookup, and "asf", "flv" and "avi" appear in both sets.
  static const std::set<std::string> video = {"ipod", "3gp", "3g2", "avi", "psp", "mov",
                                              "vcd",  "flv", "mpegts", "vob", "asf", "dv"};
  static const std::set<std::string> audio = {"amr", "ac3", "asf", "aiff", "au", "voc",
                                              "flac", "flv", "avi", "matroska", "mmf"};
  std::string keyword = p.Format;
  for (char& c : keyword) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if ((audioOnly ? audio : video).count(keyword)) return keyword;
  // The container is otherwise guessed from a dummy name such as "x.mp4"; when av_guess_format
  // finds no match, the result is "".
  const AVOutputFormat* guessed = av_guess_format(nullptr, ("x." + p.FileExt).c_str(), nullptr);
  return guessed ? guessed->name : "";
}

// For each format, the test writes 0.4 seconds of media with the default choices, probes the file
// and compares the codecs, sample rate, channels and picture size.
TEST(PresetFile, DefaultChoicesConvert) {
  const qv::IniFile presets = Shipped();
  qv::test::TempDir dir;
  for (int code : FormatCodes()) {
    SCOPED_TRACE(FormatSection(code));
    const TFormatPreset p = ReadFormatPreset(presets, code);
    const bool audioOnly = IsAudioOnly(code);
    qv::test::MediaSpec media;
    media.container = Container(p, audioOnly);
    media.durationSec = 0.4;
    if (!audioOnly) {
      // The dereference relies on the default name being in the table, which ListsAreWellFormed
      // checks.
      media.videoCodec = Available(*VideoEncoderForDisplayName(Item(p.VideoEncoder, p.iVideoEncoder)));
      const std::string size = Item(p.VideoSize, p.iVideoSize);
      if (size != kAsSource) {
        // av_parse_video_size returns 0 on success; with "as source" the media keeps its own
        // default size.
        ASSERT_EQ(av_parse_video_size(&media.width, &media.height, size.c_str()), 0) << size;
      }
      const std::string rate = Item(p.FrameRate, p.iFrameRate);
      if (rate != kAsSource) {
        AVRational r{};
        // av_parse_video_rate gives a rational, for example 25/1 for "25".
        ASSERT_EQ(av_parse_video_rate(&r, rate.c_str()), 0) << rate;
        media.fpsNum = r.num;
        media.fpsDen = r.den;
      }
      const std::string bitrate = Item(p.VideoBitRate, p.iVideoBitRate);
      // The list holds kbit/s, so "512" becomes 512000 bit/s; "as source" gives 0.
      media.videoBitRate = bitrate == kAsSource ? 0 : *qv::ParseInteger(bitrate) * 1000;
    }
    media.audioCodec = Available(*AudioEncoderForDisplayName(Item(p.AudioEncoder, p.iAudioEncoder)));
    const std::string rate = Item(p.SampleRate, p.iSampleRate);
    // "as source" falls back to 44100 Hz here and to 2 channels below.
    media.sampleRate = rate == kAsSource ? 44100 : int(*qv::ParseInteger(rate));
    const std::string channels = *ChannelForDisplayName(Item(p.Channel, p.iChannel));
    media.channels = channels == kAsSource ? 2 : int(*qv::ParseInteger(channels));
    const std::string abr = Item(p.AudioBitRate, p.iAudioBitRate);
    // An empty item, as Item gives for an empty list, means bit rate 0.
    media.audioBitRate = abr.empty() ? 0 : *qv::ParseInteger(abr) * 1000;

    // The file is named by its code, for example out5.avi, so formats do not overwrite each other.
    const auto file = dir / ("out" + std::to_string(code) + "." + p.FileExt);
    ASSERT_NO_THROW(qv::test::WriteTestMedia(media, file)) << media.container << " " << media.videoCodec << " "
                                                          << media.audioCodec;
    const qv::test::ProbedMedia m = qv::test::ProbeMedia(file);
    const auto codecName = [](const std::string& encoder) {
      // The probe reports the codec, not the encoder, so the encoder is turned into its codec's
      // name: libx264, for example, reports h264.
      return std::string(avcodec_get_name(avcodec_find_encoder_by_name(encoder.c_str())->id));
    };
    EXPECT_EQ(m.audioCodec, codecName(media.audioCodec));
    EXPECT_EQ(m.sampleRate, media.sampleRate);
    EXPECT_EQ(m.channels, media.channels);
    if (!audioOnly) {
      EXPECT_EQ(m.videoCodec, codecName(media.videoCodec));
      EXPECT_EQ(m.width, media.width);
      EXPECT_EQ(m.height, media.height);
    }
  }
}

}  // namespace
