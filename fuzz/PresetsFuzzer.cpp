// The preset file reader on any file content: the formats whose sections the
// file holds (at most a few, as every key read parses the whole file again)
// and one it lacks, their lists and what the settings dialog would store for
// their defaults.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "presets/FormatCatalog.h"
#include "presets/PresetFile.h"
#include "presets/SettingsChoices.h"
#include "settings/TextUtil.h"

namespace {

constexpr size_t kMaxFormatsRead = 3;

bool HasSectionLine(const std::vector<std::string>& lines, const std::string& name) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& raw) {
    const std::string_view line = qv::Trim(raw);
    const size_t close = line.find(']');
    return line.starts_with('[') && close != std::string_view::npos &&
           qv::IEquals(qv::Trim(line.substr(1, close - 1)), name);
  });
}

void CheckFormat(const qv::IniFile& presets, int code) {
  const TFormatPreset preset = ReadFormatPreset(presets, code);
  for (const std::string* list :
       {&preset.VideoSize, &preset.VideoBitRate, &preset.FrameRate, &preset.VideoEncoder,
        &preset.AudioBitRate, &preset.SampleRate, &preset.AudioEncoder, &preset.Channel, &preset.Volume})
    for (const std::string& item : SplitPresetList(*list)) QV_FUZZ_CHECK(item.find(',') == std::string::npos);
  (void)DefaultSettingsChoices(preset);
}

}  // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const qv::IniFile presets(qv::fuzz::WriteScratchFile("presets.ini", data, size));
  const std::vector<std::string> lines =
      qv::fuzz::Split(std::string_view(reinterpret_cast<const char*>(data), size), '\n');
  size_t present = 0;
  bool absentRead = false;
  for (const int code : FormatCodes()) {
    const bool inFile = HasSectionLine(lines, "formatInfo" + std::to_string(code));
    if (inFile && present < kMaxFormatsRead) {
      ++present;
      CheckFormat(presets, code);
    } else if (!inFile && !absentRead) {
      absentRead = true;
      CheckFormat(presets, code);
    }
  }
  return 0;
}
