// The preset file reader on any file content: every format's section, its
// lists and what the settings dialog would store for its defaults.
#include "fuzz/FuzzSupport.h"
#include "presets/FormatCatalog.h"
#include "presets/PresetFile.h"
#include "presets/SettingsChoices.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const qv::IniFile presets(qv::fuzz::WriteScratchFile("presets.ini", data, size));
  for (const int code : FormatCodes()) {
    const TFormatPreset preset = ReadFormatPreset(presets, code);
    for (const std::string* list :
         {&preset.VideoSize, &preset.VideoBitRate, &preset.FrameRate, &preset.VideoEncoder,
          &preset.AudioBitRate, &preset.SampleRate, &preset.AudioEncoder, &preset.Channel, &preset.Volume})
      for (const std::string& item : SplitPresetList(*list))
        QV_FUZZ_CHECK(item.find(',') == std::string::npos);
    (void)DefaultSettingsChoices(preset);
  }
  return 0;
}
