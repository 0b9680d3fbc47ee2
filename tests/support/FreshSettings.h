// The settings of a fresh installation, for tests of code that reads them.
// Header only: for tests that link the application core (qv_appcore).
#pragma once

#include <filesystem>
#include <string>

#include "app/core/GlobalObject.h"
#include "settings/IniFile.h"

namespace qv::test {

// The settings file of the test's data folder, removed; the result is where
// it is written next.
inline qv::IniFile FreshSettings() {
  const std::string path = TGlobalObject().SettingsFile();
  std::filesystem::remove(path);
  return qv::IniFile(path);
}

}  // namespace qv::test
