// The option builder over random settings: the input's first bytes choose
// the record's edits, the source's facts and one format, the rest is the
// settings file. The formats whose sections the settings name (at most two)
// are built as well, each from its section of the shipped preset file (the
// builder reads no other; a small preset file keeps the runs quick: every
// key read parses the whole file again). Unusable settings may only end in
// TJobError.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/jobs/JobRecord.h"
#include "app/jobs/OptionBuilder.h"
#include "fuzz/FuzzSupport.h"
#include "presets/FormatCatalog.h"
#include "settings/AtomicFile.h"
#include "settings/TextUtil.h"

namespace {

constexpr size_t kHeader = 8;
constexpr size_t kMaxNamedFormats = 2;

// The shipped preset file's section of each format code, with its lines.
const std::map<int, std::string>& PresetSections() {
  static const std::map<int, std::string> sections = [] {
    std::string text;
    QV_FUZZ_CHECK(qv::ReadWholeFile(QV_PRESET_FILE, &text));
    const std::vector<std::string> lines = qv::fuzz::Split(text, '\n');
    std::map<int, std::string> found;
    for (const int code : FormatCodes()) {
      const std::string header = "[formatInfo" + std::to_string(code) + "]";
      std::string section;
      for (const std::string& line : lines) {
        if (!section.empty() && line.starts_with('[')) break;
        if (!section.empty() || line == header) section += line + "\n";
      }
      found[code] = section;
    }
    return found;
  }();
  return sections;
}

// The format chosen by the header, then those whose sections the settings
// text names, each once.
std::vector<int> FormatsToBuild(const uint8_t* data, std::string_view settings) {
  const std::vector<int> codes = FormatCodes();
  std::vector<int> chosen{codes[(data[1] / 4u + data[7] * 7u) % codes.size()]};
  for (const std::string& raw : qv::fuzz::Split(settings, '\n')) {
    const std::string_view line = qv::Trim(raw);
    const size_t close = line.find(']');
    if (!line.starts_with('[') || close == std::string_view::npos) continue;
    const std::string_view name = qv::Trim(line.substr(1, close - 1));
    for (const int code : codes)
      if (qv::IEquals(name, "formatInfo" + std::to_string(code)) &&
          std::find(chosen.begin(), chosen.end(), code) == chosen.end())
        chosen.push_back(code);
    if (chosen.size() > kMaxNamedFormats) break;
  }
  return chosen;
}

int Signed(uint8_t b, int scale) {
  return (static_cast<int>(b) - 128) * scale;
}

}  // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  static const char* const kZooms[] = {"full", "lbox", "pan", "center"};
  TlvFilesRecord record =
      NewJobRecord(0, "/media/in.mov", "", (data[0] % 8) * 1'000'000LL, kZooms[data[1] % 4]);
  if (data[2] & 1) {
    record.TrimStart = (data[2] >> 1) * 100'000LL;
    record.TrimLength = data[3] * 100'000LL;
  }
  if (data[2] & 2) {
    record.CropTop = data[4] % 64 * 2, record.CropLeft = data[5] % 64 * 2;
    record.CropBottom = data[3] % 64 * 2, record.CropRight = data[6] % 64 * 2;
  }
  TSourceFacts source;
  source.VideoStreamCount = data[7] % 3;
  source.Width = Signed(data[4], 8);
  source.Height = Signed(data[5], 6);
  source.VideoBitRate = Signed(data[6], 20000);
  source.AudioSampleRate = data[7] * 400 - 1;
  source.AudioBitRate = Signed(data[3], 2000);

  const std::vector<int> codes =
      FormatsToBuild(data, std::string_view(reinterpret_cast<const char*>(data + kHeader), size - kHeader));
  std::string presets;
  for (const int code : codes) presets += PresetSections().at(code);
  const TBuildEnvironment env{
      qv::IniFile(qv::fuzz::WriteScratchFile("settings.ini", data + kHeader, size - kHeader)),
      qv::IniFile(qv::fuzz::WriteScratchFile("presets.ini", reinterpret_cast<const uint8_t*>(presets.data()),
                                             presets.size())),
      [&] { return (data[0] & 0x80) != 0; }};
  for (const int code : codes) {
    TOutputOptions output = JobOutputOptions(record, "/media/out.mp4");
    TInputOptions input = JobInputOptions(record, "/media/in.mov");
    try {
      BuildOptions(record, code, output, source, input, env);
    } catch (const TJobError& e) {
      QV_FUZZ_CHECK(*e.what() != '\0');
    }
  }
  return 0;
}
