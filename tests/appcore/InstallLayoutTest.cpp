// Start-up decisions that depend on where and how the program runs: the
// folder of the shipped files, and whether the windows have a display.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/core/DisplayCheck.h"
#include "app/core/Folders.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The shipped data folder follows from the executable's folder: the same folder when the preset
// file lies beside it, the sibling "share/quorvex" of a "bin" folder when that exists, and the
// executable's folder when neither applies.
TEST(ShippedDataFolder, BuildTreeInstalledTreeAndNeither) {
  const qv::test::TempDir tmp;
  const fs::path root = tmp.path();
  // Build tree: the preset file beside the executable.
  fs::create_directories(root / "build/bin");
  std::ofstream(root / "build/bin/quorvexmovmp4format.ini") << "[formatInfo1]\n";
  // Installed: <prefix>/bin and <prefix>/share/quorvex.
  fs::create_directories(root / "usr/bin");
  fs::create_directories(root / "usr/share/quorvex");
  // Neither: an executable copied somewhere on its own.
  fs::create_directories(root / "loose");

  const std::string r = root.string();
  EXPECT_EQ(qv::ShippedDataFolderFor(r + "/build/bin/"), r + "/build/bin/");
  EXPECT_EQ(qv::ShippedDataFolderFor(r + "/usr/bin/"), r + "/usr/share/quorvex/");
  // The trailing slash is optional on input, but the result always has one.
  EXPECT_EQ(qv::ShippedDataFolderFor(r + "/usr/bin"), r + "/usr/share/quorvex/");
  EXPECT_EQ(qv::ShippedDataFolderFor(r + "/loose/"), r + "/loose/");
  // The tests' own executables live in the build tree.
  EXPECT_EQ(qv::ShippedDataFolder(), qv::ExecutableFolder());
}

// One scenario: the command line, the environment variables, the paths that exist, and whether a
// display should count as available.
struct TDisplayCase {
  const char* what;
  std::vector<std::string> args;
  std::map<std::string, std::string> vars;
  std::set<std::string> files;
  bool available;
};

TEST(DisplayAvailable, PlatformsAndTheirDisplays) {
  // QT_QPA_PLATFORM narrows the check to the chosen backend: xcb needs DISPLAY, wayland ignores
  // it, text after ":" is dropped, a ";" list is tried in order, and only separators mean no
  // choice. "-platform" or "--platform" overrides the variable, but not after "--".
  const std::vector<TDisplayCase> cases = {
      {"nothing set", {}, {}, {}, false},
      {"an X display", {}, {{"DISPLAY", ":0"}}, {}, true},
      {"an empty DISPLAY", {}, {{"DISPLAY", ""}}, {}, false},
      {"-display on the command line", {"-display", ":1"}, {}, {}, true},
      {"a Wayland display", {}, {{"WAYLAND_DISPLAY", "wayland-1"}}, {}, true},
      {"a Wayland socket handed over", {}, {{"WAYLAND_SOCKET", "5"}}, {}, true},
      {"the default Wayland socket",
       {},
       {{"XDG_RUNTIME_DIR", "/run/user/1000"}},
       {"/run/user/1000/wayland-0"},
       true},
      {"a runtime folder without a socket", {}, {{"XDG_RUNTIME_DIR", "/run/user/1000"}}, {}, false},
      {"offscreen chosen", {}, {{"QT_QPA_PLATFORM", "offscreen"}}, {}, true},
      {"xcb chosen without DISPLAY", {}, {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "w"}}, {}, false},
      {"xcb with options and DISPLAY",
       {},
       {{"QT_QPA_PLATFORM", "xcb:nomitshm"}, {"DISPLAY", ":0"}},
       {},
       true},
      {"wayland chosen with only X", {}, {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}, {}, false},
      {"a list falls back to xcb", {}, {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}, {}, true},
      {"-platform overrides the variable",
       {"-platform", "offscreen"},
       {{"QT_QPA_PLATFORM", "xcb"}},
       {},
       true},
      {"--platform is the same", {"--platform", "xcb"}, {{"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
      {"-platform after -- is a file", {"--", "-platform", "offscreen"}, {}, {}, false},
      {"only separators: the default", {}, {{"QT_QPA_PLATFORM", ";"}, {"DISPLAY", ":0"}}, {}, true},
  };
  for (const TDisplayCase& c : cases) {
    // Both lookups answer only from the case's map and set, so the real environment and files play
    // no part; a missing variable reads as empty, the same as an empty one.
    const qv::TDisplayEnvironment env{[&](const char* name) {
                                        const auto it = c.vars.find(name);
                                        return it == c.vars.end() ? std::string() : it->second;
                                      },
                                      [&](const std::string& path) { return c.files.contains(path); }};
    EXPECT_EQ(qv::DisplayAvailable(c.args, env), c.available) << c.what;
  }
}

}  // namespace
