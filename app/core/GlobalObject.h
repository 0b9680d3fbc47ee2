// TGlobalObject: the application-wide object. It knows the two INI files,
// the product's name, version and web addresses, and offers the platform
// helpers the windows and the job logic share.
#pragma once

#include <functional>
#include <string>

#include "settings/IniFile.h"

enum class TMessageKind { mkInformation, mkWarning, mkError };

// How a message reaches the user: the windows show a box, the command line
// prints a line.
using TMessageEvent = std::function<void(const std::string& text, const std::string& caption, TMessageKind kind)>;

enum class TSpecialFolder {
  sfCommonAppData,  // the all-users data folder with the INI files
  sfProfile,  // the user's home folder
  sfDesktop,
  sfPersonal,  // documents
  sfMyVideo,
  sfMyPictures,
  sfProgram,  // the executable's folder
};

class TGlobalObject {
 public:
  // Fills every field for this system: the INI files in the data folder
  // (the preset file from there when the user has a copy, else the one
  // shipped beside the executable), the product name, the version text from
  // ExeVersionText and the configured web addresses.
  TGlobalObject();

  const std::string& SettingsFile() const { return settingsFile_; }
  const std::string& PresetFile() const { return presetFile_; }
  const std::string& ProductName() const { return productName_; }
  const std::string& VersionText() const { return versionText_; }
  const std::string& WebsiteUrl() const { return websiteUrl_; }
  const std::string& HelpUrl() const { return helpUrl_; }
  const std::string& SupportUrl() const { return supportUrl_; }

  // Each setter ignores a value that is too short: the two file paths need
  // more than 3 characters, every other text at least one.
  void SetSettingsFile(const std::string& v);
  void SetPresetFile(const std::string& v);
  void SetProductName(const std::string& v);
  void SetVersionText(const std::string& v);
  void SetWebsiteUrl(const std::string& v);
  void SetHelpUrl(const std::string& v);
  void SetSupportUrl(const std::string& v);

  qv::IniFile Settings() const { return qv::IniFile(settingsFile_); }
  qv::IniFile Presets() const { return qv::IniFile(presetFile_); }

  // True only when a temporary file (prefix "DA") can be created in the
  // folder and removed again; false for a missing folder or a file.
  static bool CanWriteFolder(const std::string& folder);
  // The logged-on user's name (at most 254 characters).
  static std::string CurrentUserName();
  // Path of a special folder with a trailing "/"; empty when there is none.
  static std::string SpecialFolder(TSpecialFolder id);
  // The last count characters of text (UTF-8 aware); the whole text when shorter.
  static std::string RightText(const std::string& text, int count);
  // " " + major + "." + minor + release + build + " " of the program's
  // version: 2.5.0.7 gives " 2.507 ".
  static std::string ExeVersionText();

  // Shown through OnMessage; printed on stderr while nothing is attached.
  TMessageEvent OnMessage;
  void ShowMessage(const std::string& text, const std::string& caption, TMessageKind kind) const;

 private:
  std::string settingsFile_, presetFile_, productName_, versionText_, websiteUrl_, helpUrl_, supportUrl_;
};

namespace qv {
// The application title shown before the main window takes over.
inline constexpr const char* kApplicationTitle = "Quorvex Video Converter";
inline constexpr const char* kProductName = "Quorvex MOV to MP4 Converter";
// The preset file in effect: the user's copy in the data folder when there
// is one, else the shipped one (ShippedDataFolder()).
std::string ResolvePresetFile();
}  // namespace qv
