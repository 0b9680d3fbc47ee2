/*
 * Builds the application-wide TGlobalObject and its static helpers. The constructor derives the
 * settings and preset files through the folder functions, then fills the product texts. Each
 * setter keeps the old value when the new one is too short. The helpers test whether a folder is
 * writable, find the user's name, map TSpecialFolder values onto the folder functions and cut
 * UTF-8 text. ShowMessage routes messages to OnMessage or to stderr.
 */
#include "app/core/GlobalObject.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/core/Folders.h"
#include "app/core/Version.h"
#include "settings/SettingsKeys.h"

namespace qv {
std::string ResolvePresetFile() {
  std::error_code ec;
  const std::string user = DataFolder() + settings::kPresetFileName;
  // An error while testing counts as no user copy, so the shipped preset file is used.
  if (std::filesystem::is_regular_file(user, ec)) return user;
  return ShippedDataFolder() + settings::kPresetFileName;
}
}  // namespace qv

TGlobalObject::TGlobalObject() {
  SetSettingsFile(qv::DataFolder() + qv::settings::kSettingsFileName);
  SetPresetFile(qv::ResolvePresetFile());
  SetProductName(qv::kProductName);
  SetVersionText(ExeVersionText());
  SetWebsiteUrl(QV_WEBSITE_URL);
  SetHelpUrl(QV_HELP_URL);
  SetSupportUrl(QV_SUPPORT_URL);
}

void TGlobalObject::SetSettingsFile(const std::string& v) {
  // A rejected path leaves the field as it was, which is empty on first construction.
  if (v.size() > 3) settingsFile_ = v;
}
void TGlobalObject::SetPresetFile(const std::string& v) {
  if (v.size() > 3) presetFile_ = v;
}
void TGlobalObject::SetProductName(const std::string& v) {
  if (!v.empty()) productName_ = v;
}
void TGlobalObject::SetVersionText(const std::string& v) {
  if (!v.empty()) versionText_ = v;
}
void TGlobalObject::SetWebsiteUrl(const std::string& v) {
  if (!v.empty()) websiteUrl_ = v;
}
void TGlobalObject::SetHelpUrl(const std::string& v) {
  if (!v.empty()) helpUrl_ = v;
}
void TGlobalObject::SetSupportUrl(const std::string& v) {
  if (!v.empty()) supportUrl_ = v;
}

bool TGlobalObject::CanWriteFolder(const std::string& folder) {
  if (folder.empty()) return false;
  // mkstemp replaces the six X characters with a unique suffix and creates the file exclusively,
  // so an existing file is never opened.
  std::string name = qv::WithTrailingSlash(folder) + "DAXXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  ::close(fd);
  // The result is true only when the test file can also be removed again.
  return ::unlink(name.c_str()) == 0;
}

std::string TGlobalObject::CurrentUserName() {
  std::string name;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
    name = found->pw_name;
  // Without a password entry, USER and then LOGNAME are tried, and an empty variable is skipped.
  if (name.empty()) {
    for (const char* var : {"USER", "LOGNAME"}) {
      if (const char* v = std::getenv(var); v && *v) {
        name = v;
        break;
      }
    }
  }
  // The limit counts bytes, not characters.
  if (name.size() > 254) name.resize(254);
  return name;
}

std::string TGlobalObject::SpecialFolder(TSpecialFolder id) {
  switch (id) {
    case TSpecialFolder::sfCommonAppData: return qv::DataFolder();
    case TSpecialFolder::sfProfile: return qv::HomeFolder();
    case TSpecialFolder::sfDesktop: return qv::UserDirectory("DESKTOP", "Desktop");
    case TSpecialFolder::sfPersonal: return qv::UserDirectory("DOCUMENTS", "Documents");
    case TSpecialFolder::sfMyVideo: return qv::UserDirectory("VIDEOS", "Videos");
    case TSpecialFolder::sfMyPictures: return qv::UserDirectory("PICTURES", "Pictures");
    case TSpecialFolder::sfProgram: return qv::ExecutableFolder();
  }
  // Reached only for a value outside the enumeration.
  return {};
}

std::string TGlobalObject::RightText(const std::string& text, int count) {
  if (count <= 0) return {};
  // Walk back over whole UTF-8 characters (continuation bytes are 10xxxxxx).
  size_t start = text.size();
  // Example: "aé" (bytes 61 C3 A9) with count 1 moves start to 2, skips the continuation byte A9
  // to reach 1, and returns "é". A count larger than the number of characters stops at 0 and
  // returns the whole text.
  for (int n = 0; n < count && start > 0; ++n) {
    --start;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  }
  return text.substr(start);
}

std::string TGlobalObject::ExeVersionText() {
  return " " + std::to_string(QV_VERSION_MAJOR) + "." + std::to_string(QV_VERSION_MINOR) +
         std::to_string(QV_VERSION_PATCH) + std::to_string(QV_VERSION_TWEAK) + " ";
}

void TGlobalObject::ShowMessage(const std::string& text, const std::string& caption, TMessageKind kind) const {
  if (OnMessage) {
    OnMessage(text, caption, kind);
    return;
  }
  // Example: caption "Warning" and text "x" print the line "Warning: x".
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}
