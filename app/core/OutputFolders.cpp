/*
 * Keeps the stored output and snapshot folders usable and names output files. The folder functions
 * read a setting through ReadFolderSetting and test or create the folder. When that fails, they
 * tell the user through TGlobalObject::ShowMessage and write the replacement folder back to the
 * settings file. MakeOutputPath first runs EnsureFolderSetting on the output folder key, then
 * UniqueOutputName in the folder it returns.
 */
#include "app/core/OutputFolders.h"

#include <filesystem>

#include "app/core/Folders.h"
#include "settings/SettingsKeys.h"
#include "settings/TextUtil.h"

namespace fs = std::filesystem;

namespace qv {
namespace {

bool IsFolder(const std::string& folder) {
  std::error_code ec;
  return fs::is_directory(folder, ec);
}

// Creates the folder with its parents; true when it exists afterwards. Only
// absolute paths count: a relative text (such as a drive path from another
// system) would land wherever the program happens to run.
bool EnsureFolder(const std::string& folder) {
  if (folder.empty() || folder.front() != '/') return false;
  std::error_code ec;
  fs::create_directories(folder, ec);
  return IsFolder(folder);
}

}  // namespace

std::string CannotCreateOutputMessage(const std::string& folder) {
  return "Cannot create output directory:" + folder + ".It will create default directory " + DefaultOutputFolder() +
         "!";
}

std::string InvalidDirectoryMessage(const std::string& folder) {
  return "The path " + folder + " is not a valid directory.";
}

std::string NoWritePermissionMessage(const std::string& folder) {
  return "You login as " + std::string(Trim(TGlobalObject::CurrentUserName())) +
         " .You don't have permission to write to directory:" + folder;
}

std::string ReadFolderSetting(const TGlobalObject& global, const char* key) {
  // A missing key reads as the default folder text, which MapFolderSetting turns into
  // DefaultOutputFolder().
  return MapFolderSetting(global.Settings().ReadString(settings::kSection, key, settings::kDefaultFolderText));
}

std::string RepairFolderSetting(const TGlobalObject& global, const char* key) {
  const std::string folder = ReadFolderSetting(global, key);
  // Creating a missing folder first lets a fresh default folder pass the write test below. A
  // failed creation is left to that test.
  if (!folder.empty() && !IsFolder(folder)) EnsureFolder(folder);
  if (TGlobalObject::CanWriteFolder(folder)) return folder;
  const std::string fallback = FallbackOutputFolder();
  // The fallback is stored and returned without being created or tested here.
  global.Settings().WriteString(settings::kSection, key, fallback);
  return fallback;
}

std::string EnsureFolderSetting(const TGlobalObject& global, const char* key) {
  std::string folder = ReadFolderSetting(global, key);
  if (EnsureFolder(folder)) return folder;
  global.ShowMessage(CannotCreateOutputMessage(folder), kWarningCaption, TMessageKind::mkWarning);
  folder = DefaultOutputFolder();
  // The default folder is tried before the per-user fallback. The last EnsureFolder call only
  // creates the fallback, and its result is not checked.
  if (!EnsureFolder(folder)) folder = FallbackOutputFolder();
  EnsureFolder(folder);
  // The folder taken is stored, so the next call reads it instead of the one that failed.
  global.Settings().WriteString(settings::kSection, key, folder);
  return folder;
}

std::optional<std::string> ApplyBrowsedFolder(const TGlobalObject& global, const char* key,
                                              const std::string& chosen, const std::string& current) {
  if (chosen.empty() || chosen == current) return std::nullopt;
  // Lexical normalizing makes "/", "//" and "/." all count as the root folder.
  if (fs::path(chosen).lexically_normal() == fs::path("/")) {
    global.ShowMessage(InvalidDirectoryMessage(chosen), kWarningCaption, TMessageKind::mkWarning);
    return std::nullopt;
  }
  std::string folder = chosen;
  if (!TGlobalObject::CanWriteFolder(folder)) {
    global.ShowMessage(NoWritePermissionMessage(folder), kWarningCaption, TMessageKind::mkWarning);
    // The fallback replaces the unwritable choice both in the settings file and in the returned
    // folder shown in the field.
    folder = FallbackOutputFolder();
  }
  global.Settings().WriteString(settings::kSection, key, folder);
  return folder;
}

}  // namespace qv

std::string qv::UniqueOutputName(const std::string& folder, const std::string& sourceFile, const std::string& suffix,
                                 const std::set<std::string>& taken) {
  const std::string base = WithTrailingSlash(folder) + fs::path(sourceFile).stem().string();
  auto used = [&](const std::string& path) {
    std::error_code ec;
    // symlink_status also makes a dangling link count as an existing name.
    return taken.contains(path) || fs::exists(fs::symlink_status(path, ec));
  };
  std::string candidate = base + "_(new)" + suffix;
  // Example: folder "/out", source "/v/clip.mov" and suffix ".mp4" give "/out/clip_(new).mp4",
  // then "/out/clip_(new_1).mp4", then "/out/clip_(new_2).mp4", while each earlier name is used.
  for (int n = 1; used(candidate); ++n) candidate = base + "_(new_" + std::to_string(n) + ")" + suffix;
  return candidate;
}

std::string MakeOutputPath(const TGlobalObject& global, const std::string& sourceFile, const std::string& suffix) {
  // With an empty set, only names already on disk count as used.
  return MakeOutputPath(global, sourceFile, suffix, {});
}

std::string MakeOutputPath(const TGlobalObject& global, const std::string& sourceFile, const std::string& suffix,
                           const std::set<std::string>& taken) {
  // The folder is made usable, and possibly replaced and stored, before a name is chosen in it.
  return qv::UniqueOutputName(qv::EnsureFolderSetting(global, qv::settings::kOutPutDir), sourceFile, suffix, taken);
}
