// INI settings files. Every call opens the file, does its work and closes
// it again, so each write is on the disk when the call returns.
//
// Rules: section and key names are matched without regard to case; blanks
// around names and values are ignored, and a value in double quotes loses
// them; lines starting with ";" or "#" are comments; a line that is neither a
// section, a key nor a comment is skipped, as are the keys under a section
// line that does not close; when a key occurs more than once (also across
// sections of the same name) the first one wins. A missing or unreadable
// file reads as empty, so every reader gets its default. Writes keep every
// other line as it was and replace the file atomically (AtomicFile.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

class IniFile {
 public:
  explicit IniFile(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  // The value as a decimal integer; the default when absent or not a number.
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  // An integer value: non-zero is true; also "true" and "false".
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // Key names of a section in file order, each once.
  std::vector<std::string> ReadSection(std::string_view section) const;

  // Writes create the file and the section when missing. They return false,
  // and keep the reason in LastErrorMessage, when the file cannot be
  // written or a name cannot be stored (empty, or holding "=", "]" or a
  // line break). Deletes take any name a read can find and return true
  // when there is nothing to delete.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, int value);
  bool WriteBool(std::string_view section, std::string_view key, bool value);  // "1" / "0"
  bool DeleteKey(std::string_view section, std::string_view key);
  bool EraseSection(std::string_view section);

  const std::string& LastErrorMessage() const { return lastError_; }

 private:
  bool Modify(std::string_view section, std::string_view key, const std::string* value);

  std::string path_;
  std::string lastError_;
};

}  // namespace qv
