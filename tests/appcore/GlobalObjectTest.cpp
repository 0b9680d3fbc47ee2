/*
 * Checks TGlobalObject against the system the tests run on: where the settings and preset files
 * are found, which setter values are refused, the folder write probe, the right-hand character
 * cut, the version text, special folders, the data folder chosen from environment variables and
 * messages routed through OnMessage. Environment changes are scoped by EnvGuard, and files go into
 * temporary folders, except in the preset file check, which writes into the test data folder and
 * removes the file again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "EnvGuard.h"
#include "app/core/Folders.h"
#include "app/core/GlobalObject.h"
#include "app/core/Version.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(GlobalObject, FilledForThisSystem) {
  const TGlobalObject g;
  const std::string data = qv::test::TestDataDir().string() + "/";
  EXPECT_EQ(g.SettingsFile(), data + "quorvexmovmp4converter.ini");
  // No user copy of the preset file: the one beside the executable.
  EXPECT_EQ(g.PresetFile(), qv::ExecutableFolder() + "quorvexmovmp4format.ini");
  EXPECT_EQ(g.ProductName(), "Quorvex MOV to MP4 Converter");
  EXPECT_EQ(g.VersionText(), TGlobalObject::ExeVersionText());
  EXPECT_FALSE(g.WebsiteUrl().empty());
  EXPECT_FALSE(g.HelpUrl().empty());

  // Once a preset file exists in the data folder, a freshly built object picks it over the one
  // beside the executable; it is removed so later tests see the first case again.
  std::ofstream(data + "quorvexmovmp4format.ini") << "[formatInfo1]\n";
  EXPECT_EQ(TGlobalObject().PresetFile(), data + "quorvexmovmp4format.ini");
  fs::remove(data + "quorvexmovmp4format.ini");
}

TEST(GlobalObject, SettersIgnoreTooShortValues) {
  TGlobalObject g;
  const std::string settings = g.SettingsFile(), product = g.ProductName();
  g.SetSettingsFile("a.i");  // 3 characters: too short
  g.SetPresetFile("");
  g.SetProductName("");
  g.SetVersionText("");
  g.SetWebsiteUrl("");
  EXPECT_EQ(g.SettingsFile(), settings);
  EXPECT_EQ(g.ProductName(), product);
  EXPECT_FALSE(g.PresetFile().empty());
  EXPECT_FALSE(g.VersionText().empty());
  // The shortest values that are accepted: four characters for the settings file, one for the
  // product name and the help URL.
  g.SetSettingsFile("a.in");
  g.SetProductName("P");
  g.SetHelpUrl("h");
  EXPECT_EQ(g.SettingsFile(), "a.in");
  EXPECT_EQ(g.ProductName(), "P");
  EXPECT_EQ(g.HelpUrl(), "h");
}

TEST(GlobalObject, CanWriteFolder) {
  qv::test::TempDir dir;
  std::ofstream(dir / "file") << "x";
  EXPECT_TRUE(TGlobalObject::CanWriteFolder(dir.path().string()));
  EXPECT_TRUE(TGlobalObject::CanWriteFolder(dir.path().string() + "/"));
  EXPECT_FALSE(TGlobalObject::CanWriteFolder((dir / "missing").string()));
  // An existing plain file does not count as a folder, and "/proc/self" exists but cannot take the
  // probe file.
  EXPECT_FALSE(TGlobalObject::CanWriteFolder((dir / "file").string()));
  EXPECT_FALSE(TGlobalObject::CanWriteFolder(""));
  EXPECT_FALSE(TGlobalObject::CanWriteFolder("/proc/self"));
  // The probe file is gone again.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(GlobalObject, RightText) {
  // Counts are in characters, not bytes: two characters of "日本語" are six bytes. A count of zero or
  // below gives an empty text, one beyond the length gives the whole text.
  const struct {
    const char* text;
    int count;
    const char* expected;
  } cases[] = {{"abcdef", 3, "def"}, {"ab", 5, "ab"}, {"abc", 0, ""},    {"abc", -1, ""},
               {"", 2, ""},          {"日本語", 2, "本語"}, {"zoë", 1, "ë"}};
  for (const auto& c : cases) EXPECT_EQ(TGlobalObject::RightText(c.text, c.count), c.expected) << c.text;
}

TEST(GlobalObject, VersionTextRunsReleaseAndBuildTogether) {
  // Patch and tweak are appended to the minor number without separators, and spaces wrap the
  // result; versions 2, 1, 0, 5 give " 2.105 ", which the pattern below accepts as one dot between
  // digits.
  const std::string expected = " " + std::to_string(QV_VERSION_MAJOR) + "." + std::to_string(QV_VERSION_MINOR) +
                               std::to_string(QV_VERSION_PATCH) + std::to_string(QV_VERSION_TWEAK) + " ";
  EXPECT_EQ(TGlobalObject::ExeVersionText(), expected);
  EXPECT_TRUE(std::regex_match(expected, std::regex(" [0-9]+\\.[0-9]+ ")));
}

TEST(GlobalObject, UserNameAndSpecialFolders) {
  EXPECT_FALSE(TGlobalObject::CurrentUserName().empty());
  qv::test::TempDir home;
  qv::test::EnvGuard h("HOME", home.path().c_str());
  // With XDG_CONFIG_HOME unset, the user-dirs file is looked up under the guarded HOME's
  // ".config".
  qv::test::EnvGuard x("XDG_CONFIG_HOME", nullptr);
  const std::string root = home.path().string() + "/";
  EXPECT_EQ(TGlobalObject::SpecialFolder(TSpecialFolder::sfProfile), root);
  EXPECT_EQ(TGlobalObject::SpecialFolder(TSpecialFolder::sfMyVideo), root + "Videos/");
  EXPECT_EQ(TGlobalObject::SpecialFolder(TSpecialFolder::sfCommonAppData), qv::DataFolder());
  // The desktop's own folder names win.
  fs::create_directories(home / ".config");
  // "$HOME" in the file stands for the guarded home and an absolute path is taken as it is;
  // folders the file does not name, like pictures, fall back to the home folder plus a default
  // name, and every result ends in a slash.
  std::ofstream(home / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                    "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n"
                                                    "XDG_DESKTOP_DIR=\"/srv/desk\"\n";
  EXPECT_EQ(TGlobalObject::SpecialFolder(TSpecialFolder::sfMyVideo), root + "Filme/");
  EXPECT_EQ(TGlobalObject::SpecialFolder(TSpecialFolder::sfDesktop), "/srv/desk/");
  EXPECT_EQ(TGlobalObject::SpecialFolder(TSpecialFolder::sfMyPictures), root + "Pictures/");
}

TEST(GlobalObject, DataFolderMapping) {
  qv::test::EnvGuard h("HOME", "/home/someone");
  // QUORVEX_DATA_DIR wins when set and not empty; otherwise an absolute XDG_CONFIG_HOME gets
  // "quorvex/" without doubling its slash, and a relative or missing one falls back to HOME's
  // ".config".
  const struct {
    const char* dataDir;
    const char* xdg;
    const char* expected;
  } cases[] = {{"/tmp/qv-data", "/cfg", "/tmp/qv-data/"},
               {nullptr, "/cfg", "/cfg/quorvex/"},
               {"", "/cfg/", "/cfg/quorvex/"},
               {nullptr, "relative/cfg", "/home/someone/.config/quorvex/"},
               {nullptr, nullptr, "/home/someone/.config/quorvex/"}};
  for (const auto& c : cases) {
    qv::test::EnvGuard d("QUORVEX_DATA_DIR", c.dataDir);
    qv::test::EnvGuard x("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(qv::DataFolder(), c.expected);
  }
}

TEST(GlobalObject, MessagesGoThroughTheCallback) {
  TGlobalObject g;
  std::vector<std::string> seen;
  g.OnMessage = [&](const std::string& text, const std::string& caption, TMessageKind kind) {
    seen.push_back(caption + "|" + text + "|" + std::to_string(static_cast<int>(kind)));
  };
  g.ShowMessage("Hello", "Warning", TMessageKind::mkWarning);
  // mkWarning reaches the callback as 1, with text and caption passed separately.
  EXPECT_EQ(seen, std::vector<std::string>{"Warning|Hello|1"});
}

}  // namespace
