/*
 * Gathers the values one format converts with, taking each key from the format's section of the
 * settings file, else from the default choices built from the format's preset, else from a fixed
 * reader default.
 */
#include "app/jobs/FormatSettings.h"

#include "presets/FormatCatalog.h"
#include "presets/SettingsChoices.h"
#include "settings/TextUtil.h"

TFormatSettings ReadFormatSettings(const qv::IniFile& settings, const TFormatPreset& preset, int code) {
  using namespace qv::choice;
  const std::string section = FormatSection(code);
  const TSettingsChoices defaults = DefaultSettingsChoices(preset);
  // A key present in the file wins even when its value is empty, because only ValueExists is
  // checked.
  auto read = [&](const char* key, const char* readerDefault) {
    if (settings.ValueExists(section, key)) return settings.ReadString(section, key, readerDefault);
    if (const std::string* stored = FindChoice(defaults, key)) return *stored;
    return std::string(readerDefault);
  };
  TFormatSettings s;
  s.VideoSize = read(kVideoSize, "null");
  s.VideoBitRate = read(kVideoBitRate, "512");
  s.FrameRate = read(kFrameRate, "29.97");
  s.Zoom = read(kZoom, "lbox");
  s.VideoEncoder = read(kVideoEncoder, "");
  s.SampleRate = read(kSampleRate, "44100");
  s.AudioBitRate = read(kAudioBitRate, "128");
  s.Channel = read(kChannel, "2");
  // A missing volume means unchanged (256); a tiny factor would make the
  // output almost silent.
  s.Volume = read(kVolume, "256");
  // Must come after VideoEncoder is read: a video encoder that is empty or only spaces makes
  // "libfaac" the fallback, though a file or preset value still overrides it.
  s.AudioEncoder = read(kAudioEncoder, qv::Trim(s.VideoEncoder).empty() ? "libfaac" : "");
  return s;
}
