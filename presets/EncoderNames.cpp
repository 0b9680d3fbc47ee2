/*
 * Translates the settings dialog's display names into the values stored in the settings file,
 * using fixed pair tables searched linearly. Video and audio names are compared ignoring case, and
 * channel names exactly. Volume percentages are converted to a scale where 100% is 256. Each
 * lookup returns nullopt when no row matches.
 */
#include "presets/EncoderNames.h"

#include <utility>

#include "settings/TextUtil.h"

namespace {

using Pair = std::pair<const char*, const char*>;

// Searched front to back, so the first matching row wins. "h264" gives "libx264".
constexpr Pair kVideo[] = {
    {"mpeg-4", "mpeg4"},         {"3gp", "3gp"},           {"3g2", "3g2"},           {"xvid", "libxvid"},
    {"mov", "mov"},              {"wmv1", "wmv1"},         {"wmv2", "wmv2"},         {"wmv3", "wmv3"},
    {"flv", "flv"},              {"swf", "swf"},           {"msmpeg4", "msmpeg4"},   {"msmpeg4v1", "msmpeg4v1"},
    {"msmpeg4v2", "msmpeg4v2"},  {"mpeg1video", "mpeg1video"}, {"mpeg2video", "mpeg2video"}, {"h263", "h263"},
    {"h263p", "h263p"},          {"rawvideo", "rawvideo"}, {"rv10", "rv10"},         {"rv20", "rv20"},
    {"dvvideo", "dvvideo"},      {"huffyuv", "huffyuv"},   {"ljpeg", "ljpeg"},       {"mjpeg", "mjpeg"},
    {"svq1", "svq1"},            {"zlib", "zlib"},         {"h264", "libx264"},
};

// Where a name occurs twice the later row wins, so the table is searched
// from its end.
constexpr Pair kAudio[] = {
    {"mp3", "libmp3lame"},
    {"ogg", "vorbis"},
    {"mp2", "mp2"},
    {"aac", "libfaac"},
    {"ac-3", "ac3"},
    {"flac", "libflac"},
    {"flac", "flac"},
    {"alac", "alac"},
    {"libamr_nb", "libopencore_amrnb"},
    {"adpcm_swf", "adpcm_swf"},
    {"adpcm_yamaha", "adpcm_yamaha"},
    {"pcm-8bit", "pcm_s8"},
    {"pcm-16bit", "pcm_s16be"},
    {"pcm-24bit", "pcm_s24be"},
    {"pcm-32bit", "pcm_s32be"},
    {"pcm-32bit float", "pcm_f32be"},
    {"pcm-64bit float", "pcm_f64be"},
    {"ccitt a-law(8-bit)", "pcm_alaw"},
    {"ccitt mu-law(8-bit)", "pcm_mulaw"},
    {"ima adpcm(4-bit)", "adpcm_ima_qt"},
    {"gsm", "libgsm"},
    {"pcm_s16", "pcm_s16le"},
    {"pcm_u16", "pcm_u16le"},
    {"pcm_alaw", "pcm_alaw"},
    {"pcm_mulaw ", "pcm_mulaw"},
    {"adpcm_ms", "adpcm_ms"},
    {"adpcm_ima_wav", "adpcm_ima_wav"},
    {"wma1", "wmav1"},
    {"wma2", "wmav2"},
};

// Compared with ==, so case and spacing must match exactly.
constexpr Pair kChannels[] = {{"as source", "as source"}, {"mono 1 channel", "1"}, {"stereo 2 channels", "2"}};

// Only these percentages are accepted. Any other number parses but still gives nullopt.
constexpr int kVolumes[] = {25, 50, 75, 100, 125, 150, 175, 200, 250, 300, 350, 400};

}  // namespace

std::optional<std::string> VideoEncoderForDisplayName(std::string_view name) {
  for (const auto& [display, stored] : kVideo)
    if (qv::IEquals(name, display)) return stored;
  return std::nullopt;
}

std::optional<std::string> AudioEncoderForDisplayName(std::string_view name) {
  // The reverse iterators make the later row win, so "flac" gives "flac" rather than "libflac".
  for (auto it = std::rbegin(kAudio); it != std::rend(kAudio); ++it)
    if (qv::IEquals(name, it->first)) return it->second;
  return std::nullopt;
}

std::optional<std::string> ChannelForDisplayName(std::string_view name) {
  for (const auto& [display, stored] : kChannels)
    if (name == display) return stored;
  return std::nullopt;
}

std::optional<std::string> VolumeForItem(std::string_view item) {
  // The empty check must come first because remove_suffix(1) needs at least one character.
  if (item.empty()) return std::nullopt;
  // Drops the last character, whatever it is: "150%" becomes "150".
  item.remove_suffix(1);
  const auto percent = qv::ParseInteger(item);
  if (!percent) return std::nullopt;
  for (int v : kVolumes)
    if (v == *percent) return std::to_string(v * 256 / 100);
  return std::nullopt;
}
