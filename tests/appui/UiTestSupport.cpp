/*
 * Gives the window tests one application object for the whole run and, for each test, a home
 * folder of its own plus hooks that stand in for real message boxes and links. A global test
 * environment, registered while statics are initialised, builds the application before the first
 * test and destroys it after the last. UiTest::SetUp points HOME at a temporary folder before it
 * removes the settings file. TearDown removes both hooks, restores HOME and then deletes the
 * folder.
 */
#include "UiTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/core/Folders.h"
#include "app/ui/Application.h"
#include "settings/SettingsKeys.h"

namespace qv::test {
namespace {

class UiEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // Static, so they outlive the application object that receives them.
    static int argc = 1;
    static char name[] = "appui_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<qv::ui::TApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<qv::ui::TApplication> app_;
};

[[maybe_unused]] testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace

void UiTest::SetUp() {
  home_ = std::make_unique<TempDir>("qvhome");
  if (const char* h = std::getenv("HOME")) oldHome_ = h;
  ::setenv("HOME", home_->path().c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove(SettingsPath());
  // The answer is read when a box is requested, so a test can set boxes_.answer before it triggers
  // the box.
  qv::ui::SetMessageHook([this](const qv::ui::TMessageRequest& r) {
    boxes_.shown.push_back(r);
    return boxes_.answer;
  });
  qv::ui::SetOpenHook([this](const QUrl& url) {
    opened_.push_back(url);
    return true;
  });
}

void UiTest::TearDown() {
  qv::ui::SetMessageHook(nullptr);
  qv::ui::SetOpenHook(nullptr);
  ::setenv("HOME", oldHome_.c_str(), 1);
  home_.reset();
}

std::string UiTest::SettingsPath() {
  return qv::DataFolder() + qv::settings::kSettingsFileName;
}

std::string UiTest::SettingsText() {
  std::ifstream in(SettingsPath(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void UiTest::WriteSettings(const std::string& text) {
  std::ofstream(SettingsPath(), std::ios::binary) << text;
}

}  // namespace qv::test
