/*
 * Computes the folders the program reads and writes from environment variables, the password
 * database, /proc/self/exe and the XDG user-dirs.dirs file. Every folder returned ends in "/", or
 * is empty when nothing can be found. HomeFolder feeds DataFolder, UserDirectory and the output
 * folders, and MapFolderSetting turns a stored setting into a path.
 */
#include "app/core/Folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "settings/SettingsKeys.h"
#include "settings/TextUtil.h"

namespace qv {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

std::string WithTrailingSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (home.empty()) {
    // HOME is unset or empty, so the effective user's password entry supplies the home folder. The
    // buffer receives the strings that getpwuid_r copies out.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
      home = found->pw_dir;
  }
  return home.empty() ? home : WithTrailingSlash(home);
}

std::string DataFolder() {
  if (const std::string dir = Env("QUORVEX_DATA_DIR"); !dir.empty()) return WithTrailingSlash(dir);
  // XDG asks to ignore a relative XDG_CONFIG_HOME.
  if (const std::string config = Env("XDG_CONFIG_HOME"); !config.empty() && config.front() == '/')
    return WithTrailingSlash(config) + "quorvex/";
  const std::string home = HomeFolder();
  // Without a home folder there is no data folder, and the result is empty.
  return home.empty() ? std::string() : home + ".config/quorvex/";
}

std::string ExecutableFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Reading the link fails where /proc is not mounted, and the result is then empty.
  return ec ? std::string() : WithTrailingSlash(exe.parent_path().string());
}

std::string ShippedDataFolderFor(const std::string& exeFolder) {
  std::error_code ec;
  const std::string folder = WithTrailingSlash(exeFolder);
  // An empty folder, or one that already holds the preset file, is returned as it is.
  if (folder.empty() || std::filesystem::is_regular_file(folder + settings::kPresetFileName, ec))
    return folder;
  // <prefix>/bin/ -> <prefix>/share/quorvex/
  const std::filesystem::path installed =
      (std::filesystem::path(folder).parent_path().parent_path() / "share" / "quorvex").lexically_normal();
  // Example: "/usr/bin/" has the parent path "/usr/bin" and then "/usr", giving
  // "/usr/share/quorvex/". When that folder does not exist, the executable's folder is kept.
  if (std::filesystem::is_directory(installed, ec)) return WithTrailingSlash(installed.string());
  return folder;
}

std::string ShippedDataFolder() {
  return ShippedDataFolderFor(ExecutableFolder());
}

std::string UserDirectory(const std::string& xdgName, const std::string& fallbackName) {
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  std::string config = Env("XDG_CONFIG_HOME");
  // As in DataFolder, a relative XDG_CONFIG_HOME is replaced by ~/.config. A missing
  // user-dirs.dirs reads as no lines and gives the fallback.
  if (config.empty() || config.front() != '/') config = home + ".config";
  // Lines look like XDG_VIDEOS_DIR="$HOME/Videos".
  std::ifstream in(WithTrailingSlash(config) + "user-dirs.dirs");
  const std::string prefix = "XDG_" + xdgName + "_DIR=";
  for (std::string line; std::getline(in, line);) {
    std::string_view t = Trim(line);
    if (!t.starts_with(prefix)) continue;
    t.remove_prefix(prefix.size());
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    std::string path(t);
    // home already ends in "/", so six characters ("$HOME/") are skipped: "$HOME/Videos" becomes
    // "/home/u/Videos". An entry that is still not absolute is passed over, and the next line is
    // tried.
    if (path.starts_with("$HOME")) path = home + path.substr(std::min<size_t>(path.size(), 6));
    if (!path.empty() && path.front() == '/') return WithTrailingSlash(path);
  }
  return home + fallbackName + "/";
}

std::string DefaultOutputFolder() {
  const std::string videos = UserDirectory("VIDEOS", "Videos");
  return videos.empty() ? std::string() : videos + "quorvexconv/";
}

std::string FallbackOutputFolder() {
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "quorvexconv/";
}

std::string MapFolderSetting(const std::string& stored) {
  std::string_view t = Trim(stored);
  // Surrounding blanks, one trailing slash or backslash, and case are ignored for the comparison
  // only. Any other text is returned exactly as stored.
  if (t.ends_with('\\') || t.ends_with('/')) t.remove_suffix(1);
  return IEquals(t, settings::kDefaultFolderText) ? DefaultOutputFolder() : stored;
}

}  // namespace qv
