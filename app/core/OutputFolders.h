// The rules that keep the output and snapshot folders usable, and the
// output file names of conversions.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "app/core/GlobalObject.h"

// Output file for sourceFile: output folder + source name without its
// extension + "_(new)" + suffix, or "_(new_" N ")" with the first N = 1, 2, ...
// whose file does not exist yet. The suffix starts with the extension's dot
// or a tag before it. A missing output folder is created with its parents;
// when that fails the user is told, and the default folder is created,
// stored and used (then the per-user fallback folder, when even the default
// cannot be made).
std::string MakeOutputPath(const TGlobalObject& global, const std::string& sourceFile, const std::string& suffix);
// The same for one task of a batch: the names in `taken` (given to earlier
// tasks of the batch, whose files may not exist yet) count as existing.
std::string MakeOutputPath(const TGlobalObject& global, const std::string& sourceFile, const std::string& suffix,
                           const std::set<std::string>& taken);

namespace qv {

// The naming rule of MakeOutputPath alone, in a folder given by the caller:
// the first of "_(new)", "_(new_1)", ... whose path neither exists nor is
// in `taken`.
std::string UniqueOutputName(const std::string& folder, const std::string& sourceFile, const std::string& suffix,
                             const std::set<std::string>& taken = {});

// Messages of the folder rules.
std::string CannotCreateOutputMessage(const std::string& folder);
std::string InvalidDirectoryMessage(const std::string& folder);
std::string NoWritePermissionMessage(const std::string& folder);
inline constexpr const char* kCdRomMessage = "Output folder cannot be located in CD-ROM.Please select another folder.";
inline constexpr const char* kWarningCaption = "Warning";

// The folder stored under key (OutPutDir or SnapOutPutDir) of the settings
// section, as a path of this system; the default folder when absent.
std::string ReadFolderSetting(const TGlobalObject& global, const char* key);

// Before a folder is used (main window and preferences show): when the
// stored folder cannot take files, the per-user fallback is stored instead.
// A stored folder that does not exist yet is created first, so a new
// installation keeps its default folder. Returns the folder in effect.
std::string RepairFolderSetting(const TGlobalObject& global, const char* key);

// Before files are written into the folder stored under key (OutPutDir for
// conversions, SnapOutPutDir for snapshots): the folder is created with its
// parents when missing; when that fails the user is told, and the default
// folder is created, stored and used (the per-user fallback when even the
// default cannot be made). Returns the folder in effect.
std::string EnsureFolderSetting(const TGlobalObject& global, const char* key);

// A folder picked with Browse for key, while the field shows current.
// Nothing happens (nullopt) when the choice is empty or equals current, or
// when it is the root folder (with the "is not a valid directory" message).
// A writable folder is stored; otherwise the user is told that they may not
// write there and the per-user fallback is stored. Returns the folder to show.
std::optional<std::string> ApplyBrowsedFolder(const TGlobalObject& global, const char* key,
                                              const std::string& chosen, const std::string& current);

}  // namespace qv
