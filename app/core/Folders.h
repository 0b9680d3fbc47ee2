// Where the program's files live on this system. Folder texts end in "/".
#pragma once

#include <string>

namespace qv {

// The all-users data folder with the two INI files: $QUORVEX_DATA_DIR, else
// $XDG_CONFIG_HOME/quorvex, else ~/.config/quorvex.
std::string DataFolder();
// The folder of the running executable ("LibAV", "skin").
std::string ExecutableFolder();
// The folder of the files the program ships (the preset file): the
// executable's own folder when it holds them (the build tree), else the
// share/quorvex/ folder beside an installed executable's bin/ folder.
std::string ShippedDataFolder();
// The same rule for an executable in exeFolder.
std::string ShippedDataFolderFor(const std::string& exeFolder);
// The user's home folder; empty when the system knows none.
std::string HomeFolder();
// A folder of the user's desktop ("VIDEOS", "DESKTOP", "DOCUMENTS",
// "PICTURES", ...) as configured in user-dirs.dirs, else ~/Videos and so on.
std::string UserDirectory(const std::string& xdgName, const std::string& fallbackName);

// The default output and snapshot folder: <Videos>/quorvexconv.
std::string DefaultOutputFolder();
// The per-user fallback folder: ~/quorvexconv.
std::string FallbackOutputFolder();
// A folder as stored in the settings file, as a path of this system: the
// default folder text (see SettingsKeys.h) names DefaultOutputFolder().
std::string MapFolderSetting(const std::string& stored);

std::string WithTrailingSlash(std::string folder);

}  // namespace qv
