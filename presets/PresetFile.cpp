/*
 * Reads one format's preset section into a TFormatPreset, and splits the comma-separated list
 * values into items. Any key missing from the section keeps the struct's default.
 */
#include "presets/PresetFile.h"

#include "presets/FormatCatalog.h"

TFormatPreset ReadFormatPreset(const qv::IniFile& presets, int code) {
  const std::string s = FormatSection(code);
  TFormatPreset p;
  // The field's current value is passed as the default, so TFormatPreset's member initializers
  // supply the fallback.
  auto text = [&](const char* key, std::string& field) { field = presets.ReadString(s, key, field); };
  auto number = [&](const char* key, int& field) { field = presets.ReadInteger(s, key, field); };
  text("Format", p.Format);
  text("FileExt", p.FileExt);
  text("VideoSize", p.VideoSize);
  text("VideoBitRate", p.VideoBitRate);
  text("FrameRate", p.FrameRate);
  text("VideoEncoder", p.VideoEncoder);
  text("AudioBitRate", p.AudioBitRate);
  text("SampleRate", p.SampleRate);
  text("AudioEncoder", p.AudioEncoder);
  text("Channel", p.Channel);
  text("Volume", p.Volume);
  number("iVideoSize", p.iVideoSize);
  number("iVideoBitRate", p.iVideoBitRate);
  number("iFrameRate", p.iFrameRate);
  number("iVideoEncoder", p.iVideoEncoder);
  number("iAudioBitRate", p.iAudioBitRate);
  number("iChannel", p.iChannel);
  number("iVolume", p.iVolume);
  number("iSampleRate", p.iSampleRate);
  number("iAudioEncoder", p.iAudioEncoder);
  text("paraSampleRate", p.paraSampleRate);
  text("paraAudioBitRate", p.paraAudioBitRate);
  text("paraVideoBitRate", p.paraVideoBitRate);
  text("paraBitExact", p.paraBitExact);
  text("paraMaxBitrate", p.paraMaxBitrate);
  text("paraBufferSize", p.paraBufferSize);
  text("paraLevel", p.paraLevel);
  text("paraQscale", p.paraQscale);
  text("paraGop", p.paraGop);
  text("paraCoder", p.paraCoder);
  return p;
}

std::vector<std::string> SplitPresetList(std::string_view value) {
  std::vector<std::string> items;
  // An empty value or "null" yields no items.
  if (value.empty() || value == kNotOffered) return items;
  for (;;) {
    const size_t comma = value.find(',');
    // substr(0, npos) takes the rest of the value. For example, "a,,b" gives "a", "", "b", and
    // "a," ends with an empty item.
    items.emplace_back(value.substr(0, comma));
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return items;
}
