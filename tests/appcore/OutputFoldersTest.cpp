/*
 * These tests cover how output file paths are named and how the output-folder setting is read,
 * repaired or replaced. The fixture points HOME at a temporary folder, removes the settings file
 * before and after each test, and collects every message the code raises as "caption: text".
 * MakeOutputPath reads the stored folder and creates it if needed. If it cannot, it falls back
 * first to <home>/Videos/quorvexconv/ and then to <home>/quorvexconv/, and writes the folder it
 * used back to the settings. File names take the form base_(new), then base_(new_1), base_(new_2)
 * and so on, skipping names already on disk or passed in as taken.
 */
#include <gtest/gtest.h>

#include <set>

#include <filesystem>
#include <fstream>

#include "EnvGuard.h"
#include "app/core/Folders.h"
#include "app/core/OutputFolders.h"
#include "settings/SettingsKeys.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using qv::settings::kOutPutDir;
using qv::settings::kSection;

namespace {

// A home folder of its own and a fresh settings file for every test; the
// messages the rules show are collected.
class OutputFolders : public testing::Test {
 protected:
  void SetUp() override {
    fs::remove(global.SettingsFile());
    // The message kind is ignored; only the caption and text are kept, so the tests can compare
    // the exact wording.
    global.OnMessage = [this](const std::string& text, const std::string& caption, TMessageKind) {
      messages.push_back(caption + ": " + text);
    };
  }
  void TearDown() override { fs::remove(global.SettingsFile()); }

  void SetOutputFolder(const std::string& folder) {
    // A failed write aborts only this helper, but it still marks the calling test as failed.
    ASSERT_TRUE(global.Settings().WriteString(kSection, kOutPutDir, folder));
  }
  std::string StoredOutputFolder() const { return global.Settings().ReadString(kSection, kOutPutDir, "<none>"); }
  void Touch(const std::string& file) { std::ofstream(file) << "x"; }

  qv::test::TempDir home;
  // The home member is declared above this one, so its path already exists when it is passed here.
  qv::test::EnvGuard homeVar{"HOME", home.path().c_str()};
  qv::test::EnvGuard xdgVar{"XDG_CONFIG_HOME", nullptr};
  // These two folders are the expected results of the first and second fallbacks, written with the
  // trailing slash they are stored with.
  std::string videos = home.path().string() + "/Videos/quorvexconv/";
  std::string fallback = home.path().string() + "/quorvexconv/";
  // Members are built in declaration order, so the global object is constructed after both
  // environment guards.
  TGlobalObject global;
  std::vector<std::string> messages;
};

TEST_F(OutputFolders, NewThenNumberedNames) {
  // Neither out nor out/deep exists yet, so the first call must create more than one level.
  const std::string out = (home / "out" / "deep").string();
  SetOutputFolder(out);
  const std::string first = MakeOutputPath(global, "/media/clips/clip.mov", ".mp4");
  // Only the base name of the source is used; its own folder (/media/clips) does not appear in the
  // result.
  EXPECT_EQ(first, out + "/clip_(new).mp4");
  EXPECT_TRUE(fs::is_directory(out)) << "missing folders are created";
  Touch(first);
  const std::string second = MakeOutputPath(global, "/media/clips/clip.mov", ".mp4");
  // Once clip_(new).mp4 exists on disk, numbering starts at 1.
  EXPECT_EQ(second, out + "/clip_(new_1).mp4");
  Touch(second);
  // A bare relative source name gives the same base, so the next free number, 2, is taken.
  EXPECT_EQ(MakeOutputPath(global, "clip.mov", ".mp4"), out + "/clip_(new_2).mp4");
  EXPECT_TRUE(messages.empty());
}

// Names given to earlier tasks of a batch count as taken before their files
// exist: a/clip.mov, b/clip.mov and clip.qt get three names.
TEST_F(OutputFolders, NamesTakenInTheSameBatch) {
  const std::string out = (home / "batch").string();
  SetOutputFolder(out);
  std::set<std::string> taken;
  for (const char* source : {"/a/clip.mov", "/b/clip.mov", "/c/clip.qt"})
    taken.insert(MakeOutputPath(global, source, ".mp4", taken));
  EXPECT_EQ(taken, (std::set<std::string>{out + "/clip_(new).mp4", out + "/clip_(new_1).mp4",
                                          out + "/clip_(new_2).mp4"}));
  Touch(out + "/clip_(new).mp4");
  // Only clip_(new).mp4 exists on disk; the .wav name is blocked by the taken set alone, which
  // gives new_1.
  EXPECT_EQ(qv::UniqueOutputName(out, "/x/clip.mov", ".wav", {out + "/clip_(new).wav"}), out + "/clip_(new_1).wav");
  // A folder with a trailing slash still gives a single slash. new is taken on disk and new_1 by
  // the set, which leaves new_2.
  EXPECT_EQ(qv::UniqueOutputName(out + "/", "/x/clip.mov", ".mp4", {out + "/clip_(new_1).mp4"}),
            out + "/clip_(new_2).mp4");
}

TEST_F(OutputFolders, NameParts) {
  SetOutputFolder(home.path().string() + "/");
  const std::string dir = home.path().string() + "/";
  const struct {
    const char* source;
    const char* suffix;
    const char* expected;
  } cases[] = {{"/a/my.holiday.mov", ".avi", "my.holiday_(new).avi"},
               {"/a/noext", ".mp3", "noext_(new).mp3"},
               {"/a/clip-äöü-日本.mov", ".mp4", "clip-äöü-日本_(new).mp4"},
               {"/a/clip.mov", "_part1.mp4", "clip_(new)_part1.mp4"}};
  // Only the last extension is removed (my.holiday), a name without an extension is kept whole,
  // non-ASCII text passes through, and a longer suffix follows the "_(new)" part.
  for (const auto& c : cases) EXPECT_EQ(MakeOutputPath(global, c.source, c.suffix), dir + c.expected);
}

TEST_F(OutputFolders, DefaultFolderWhenNothingIsStored) {
  // With nothing stored, the Videos default is used and created without any message.
  EXPECT_EQ(MakeOutputPath(global, "/x/clip.mov", ".mp4"), videos + "clip_(new).mp4");
  EXPECT_TRUE(fs::is_directory(videos));
  EXPECT_TRUE(messages.empty());
  // The default's stored text from older settings files means the same folder.
  SetOutputFolder("C:\\quorvexconv");
  EXPECT_EQ(MakeOutputPath(global, "/x/clip.mov", ".mp4"), videos + "clip_(new).mp4");
}

TEST_F(OutputFolders, FallsBackToTheDefaultFolderWithAMessage) {
  // A regular file called blocker makes it impossible to create any folder beneath it.
  Touch((home / "blocker").string());
  const struct {
    std::string stored;
  } cases[] = {{(home / "blocker" / "out").string()},  // under a regular file
               {"D:\\videos"}};                         // not a path of this system
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    messages.clear();
    SetOutputFolder(c.stored);
    // Both bad values end in the Videos default, with exactly one warning, and the setting is
    // rewritten to that folder.
    EXPECT_EQ(MakeOutputPath(global, "/x/clip.mov", ".mp4"), videos + "clip_(new).mp4");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Warning: Cannot create output directory:" + c.stored +
                               ".It will create default directory " + videos + "!");
    EXPECT_EQ(StoredOutputFolder(), videos);
  }
  // The backslash path was not created as a folder relative to the working directory.
  EXPECT_FALSE(fs::exists("D:\\videos"));
}

TEST_F(OutputFolders, PerUserFolderWhenEvenTheDefaultCannotBeMade) {
  Touch((home / "Videos").string());  // blocks <home>/Videos/quorvexconv
  Touch((home / "blocker").string());
  SetOutputFolder((home / "blocker" / "out").string());
  // Even when the Videos default is blocked, there is still only one warning, and the per-user
  // folder is stored.
  EXPECT_EQ(MakeOutputPath(global, "/x/clip.mov", ".mp4"), fallback + "clip_(new).mp4");
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(StoredOutputFolder(), fallback);
}

TEST_F(OutputFolders, RepairOnShow) {
  // Fresh settings: the default folder is made and kept, nothing is written.
  EXPECT_EQ(qv::RepairFolderSetting(global, kOutPutDir), videos);
  EXPECT_TRUE(fs::is_directory(videos));
  EXPECT_EQ(StoredOutputFolder(), "<none>");
  // A folder that cannot take files is replaced by the per-user folder, silently.
  Touch((home / "blocker").string());
  SetOutputFolder((home / "blocker").string());
  // When the stored path is a file, it is replaced by the per-user folder and no message is shown.
  EXPECT_EQ(qv::RepairFolderSetting(global, kOutPutDir), fallback);
  EXPECT_EQ(StoredOutputFolder(), fallback);
  EXPECT_TRUE(messages.empty());
}

TEST_F(OutputFolders, BrowsedFolder) {
  const std::string current = (home / "current").string();
  const std::string good = (home / "chosen").string();
  fs::create_directories(good);
  Touch((home / "a-file").string());
  const struct {
    std::string chosen;
    std::optional<std::string> shown;
    std::string stored;
    const char* message;
  } cases[] = {
      {"", std::nullopt, "<none>", nullptr},
      {current, std::nullopt, "<none>", nullptr},  // the folder already shown: nothing written
      {"/", std::nullopt, "<none>", "Warning: The path / is not a valid directory."},
      {good, good, good, nullptr},
      {(home / "a-file").string(), fallback, fallback, "You don't have permission to write to directory:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    // Each case starts from an empty settings file, so the stored value reflects that case alone.
    fs::remove(global.SettingsFile());
    messages.clear();
    // The return value is the folder to show, or nullopt when the shown folder stays as it is. An
    // empty choice, or the current folder, changes nothing; the root folder is refused with a
    // warning; a file is replaced by the fallback.
    EXPECT_EQ(qv::ApplyBrowsedFolder(global, kOutPutDir, c.chosen, current), c.shown);
    EXPECT_EQ(StoredOutputFolder(), c.stored);
    if (!c.message) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      // Only a substring is checked, because the full message also contains the login name and the
      // path.
      EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
    }
  }
  // The exact format joins the login name and the folder with no space after " ." or after
  // "directory:".
  EXPECT_EQ(qv::NoWritePermissionMessage("/x"), "You login as " + TGlobalObject::CurrentUserName() +
                                                    " .You don't have permission to write to directory:/x");
}

}  // namespace
