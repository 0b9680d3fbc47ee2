// The INI reader and writer on any file content. Besides not crashing:
// a value written reads back, and writing one key changes no other value.
#include <map>
#include <utility>

#include "fuzz/FuzzSupport.h"
#include "settings/IniFile.h"
#include "settings/TextUtil.h"

namespace {

// Section names as a reader would find them: "[" ... "]" lines.
std::vector<std::string> SectionNames(const std::string& text) {
  std::vector<std::string> names;
  for (const std::string& raw : qv::fuzz::Split(text, '\n')) {
    const std::string_view line = qv::Trim(raw);
    const size_t close = line.find(']');
    if (!line.starts_with('[') || close == std::string_view::npos) continue;
    const std::string name(qv::Trim(line.substr(1, close - 1)));
    bool known = false;  // names are matched without regard to case
    for (const std::string& n : names) known = known || qv::IEquals(n, name);
    if (!known) names.push_back(name);
    if (names.size() == 16) break;
  }
  return names;
}

using TValues = std::map<std::pair<std::string, std::string>, std::string>;

TValues AllValues(const qv::IniFile& ini, const std::vector<std::string>& sections) {
  TValues values;
  for (const std::string& section : sections)
    for (const std::string& key : ini.ReadSection(section))
      values[{section, key}] = ini.ReadString(section, key, "\x01missing");
  return values;
}

}  // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qv::fuzz::WriteScratchFile("settings.ini", data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  qv::IniFile ini(path);
  const std::vector<std::string> sections = SectionNames(text);
  const TValues before = AllValues(ini, sections);
  for (const auto& [where, value] : before) {
    QV_FUZZ_CHECK(ini.ValueExists(where.first, where.second));
    QV_FUZZ_CHECK(ini.SectionExists(where.first));
    (void)ini.ReadInteger(where.first, where.second, 7);
    (void)ini.ReadBool(where.first, where.second, true);
  }

  // A new section and key, then a changed value of a key that exists.
  const char* kSection = "Fuzz Written";
  if (!ini.SectionExists(kSection)) {
    QV_FUZZ_CHECK(ini.WriteString(kSection, "Key", "a value = with \"quotes\""));
    QV_FUZZ_CHECK(ini.ReadString(kSection, "Key", "") == "a value = with \"quotes\"");
    QV_FUZZ_CHECK(AllValues(ini, sections) == before);
  }
  if (!before.empty()) {
    const auto& [where, value] = *before.begin();
    if (ini.WriteInteger(where.first, where.second, 42)) {
      QV_FUZZ_CHECK(ini.ReadInteger(where.first, where.second, 0) == 42);
      TValues expected = before;
      expected[where] = "42";
      TValues after = AllValues(ini, sections);
      QV_FUZZ_CHECK(after == expected);
    }
    (void)ini.DeleteKey(where.first, where.second);
    (void)ini.EraseSection(where.first);
    QV_FUZZ_CHECK(!ini.SectionExists(where.first));
  }
  return 0;
}
