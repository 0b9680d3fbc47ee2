// The CD-ROM test of the folder chooser: a folder on an optical disc
// (iso9660, udf) or on any read-only mount cannot take output files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct MountEntry {
  std::string mountPoint;
  std::string fsType;
  bool readOnly = false;
};

// Parses the text of /proc/self/mounts (octal escapes such as "\040" for a
// blank are decoded); lines that do not fit are skipped.
std::vector<MountEntry> ParseMountTable(std::string_view text);
// This system's mount table; empty when it cannot be read.
std::vector<MountEntry> ReadMountTable();
// True when the mount that holds folder (the longest mount point that
// contains it) is optical or read-only. Relative and missing folders are
// resolved lexically.
bool IsCdRomFolder(const std::string& folder, const std::vector<MountEntry>& mounts);
bool IsCdRomFolder(const std::string& folder);

}  // namespace qv
