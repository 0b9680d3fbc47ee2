// The program killed outright (SIGKILL: no handler runs) in the middle of a
// conversion leaves the settings and the user's preset file as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "settings/IniFile.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the program with `args` in this process's data folder, its output
// thrown away; returns its process id.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  static std::string program = QV_PROGRAM;
  argv.push_back(program.data());
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Killed as soon as the output appears, and further into the conversion.
TEST(KilledProgram, SettingsAndPresetFileStayIntact) {
  const fs::path data = qv::test::TestDataDir();
  const fs::path settings = data / "quorvexmovmp4converter.ini";
  const fs::path presets = data / "quorvexmovmp4format.ini";
  fs::copy_file(QV_PRESET_FILE, presets, fs::copy_options::overwrite_existing);
  qv::IniFile ini(settings.string());
  ASSERT_TRUE(ini.WriteString("Main", "FormatCode", "0")) << ini.LastErrorMessage();
  ASSERT_TRUE(ini.WriteString("Main", "Note", "kept as it is"));
  const std::string settingsBefore = Bytes(settings), presetsBefore = Bytes(presets);
  const auto listing = [&] {
    std::set<fs::path> files;
    for (const auto& entry : fs::directory_iterator(data)) files.insert(entry.path());
    return files;
  };
  const std::set<fs::path> filesBefore = listing();

  for (const auto delay : {0ms, 700ms, 1500ms}) {
    SCOPED_TRACE(delay.count());
    const qv::test::TempDir out("qvkilled");
    const fs::path output = out / "clip_(new).mp4";
    const pid_t child = Spawn({"--convert", qv::test::FixturePath(qv::test::Fixture::MovMpeg4Pcm).string(),
                               "--out", out.path().string(), "--input-option", "re=1"});
    ASSERT_GT(child, 0);
    // Real-time reading: the conversion takes three seconds once it runs.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!fs::exists(output) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(fs::exists(output));
    std::this_thread::sleep_for(delay);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the conversion ended before the kill";

    EXPECT_EQ(Bytes(settings), settingsBefore);
    EXPECT_EQ(Bytes(presets), presetsBefore);
    EXPECT_EQ(listing(), filesBefore);  // nothing half-written left behind
  }
}

}  // namespace
