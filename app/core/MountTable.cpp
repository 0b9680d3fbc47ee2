/*
 * Reads the kernel's mount table and decides whether a folder sits on an optical or read-only
 * mount. ParseMountTable turns each usable line into a MountEntry. IsCdRomFolder makes the folder
 * absolute and picks the entry with the longest mount point that contains it.
 */
#include "app/core/MountTable.h"

#include <filesystem>
#include <sstream>

#include "settings/AtomicFile.h"
#include "settings/TextUtil.h"

namespace qv {
namespace {

std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Only a backslash followed by three octal digits, the first at most 3, is decoded: "\040"
    // gives 0*64 + 4*8 + 0 = 32, a blank. Any other backslash is copied as it is.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
        s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// True when path lies inside mount point mp (component-wise).
bool Contains(const std::string& mp, const std::string& path) {
  if (mp == "/") return true;
  // The slash test keeps "/media/cd" from containing "/media/cdrom". The root mount contains every
  // path.
  return path == mp || (path.starts_with(mp) && path[mp.size()] == '/');
}

}  // namespace

std::vector<MountEntry> ParseMountTable(std::string_view text) {
  std::vector<MountEntry> table;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string device, mountPoint, fsType, options;
    // The first four blank-separated fields are the device, mount point, type and options. A line
    // with fewer fields is skipped.
    if (!(fields >> device >> mountPoint >> fsType >> options)) continue;
    MountEntry e;
    e.mountPoint = Unescape(mountPoint);
    e.fsType = fsType;
    std::istringstream opts(options);
    // The entry is read-only when any comma-separated option is exactly "ro".
    for (std::string o; std::getline(opts, o, ',');) e.readOnly = e.readOnly || o == "ro";
    if (!e.mountPoint.empty() && e.mountPoint.front() == '/') table.push_back(std::move(e));
  }
  return table;
}

std::vector<MountEntry> ReadMountTable() {
  std::string text;
  if (!ReadWholeFile("/proc/self/mounts", &text)) return {};
  return ParseMountTable(text);
}

bool IsCdRomFolder(const std::string& folder, const std::vector<MountEntry>& mounts) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, ec), ec);
  // When canonical resolution fails, the path is only made absolute and normalized lexically.
  if (ec) p = std::filesystem::absolute(folder).lexically_normal();
  std::string path = p.string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The last matching entry of the longest mount point is the one in effect
  // (later mounts cover earlier ones).
  const MountEntry* best = nullptr;
  for (const MountEntry& m : mounts) {
    std::string mp = m.mountPoint;
    while (mp.size() > 1 && mp.back() == '/') mp.pop_back();
    if (!Contains(mp, path)) continue;
    // Using >= lets a later entry of equal length replace an earlier one. Example: with "/" as
    // ext4 rw and "/media/cd" as iso9660, the folder "/media/cd/x" picks "/media/cd" and gives
    // true.
    if (!best || mp.size() >= best->mountPoint.size()) best = &m;
  }
  // A path under no listed mount point counts as not optical.
  if (!best) return false;
  return best->readOnly || IEquals(best->fsType, "iso9660") || IEquals(best->fsType, "udf");
}

bool IsCdRomFolder(const std::string& folder) { return IsCdRomFolder(folder, ReadMountTable()); }

}  // namespace qv
