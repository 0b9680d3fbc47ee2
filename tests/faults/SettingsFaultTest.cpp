// The settings store under a writer that is killed at random moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "settings/AtomicFile.h"
#include "settings/IniFile.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file) {
  std::string text;
  EXPECT_TRUE(qv::ReadWholeFile(file.string(), &text)) << file;
  return text;
}

// Every write replaces the whole file: a process killed anywhere in a write
// leaves the content before or after it, never a mix, a cut or an empty file.
TEST(SettingsFault, WriterKilledAtRandomPointsLeavesTheOldOrTheNewFile) {
  const qv::test::TempDir dir("qvkill");
  const fs::path file = dir / "quorvexmovmp4converter.ini";
  qv::IniFile ini(file.string());
  // Enough lines that a write takes a while.
  for (int i = 0; i < 400; ++i)
    ASSERT_TRUE(ini.WriteString("Filler", "key" + std::to_string(i), std::string(40, 'x')))
        << ini.LastErrorMessage();
  const std::string first(300, 'A'), second(300, 'B');
  ASSERT_TRUE(ini.WriteString("Main", "Value", second));
  const std::string secondText = ReadText(file);
  ASSERT_TRUE(ini.WriteString("Main", "Value", first));
  const std::string firstText = ReadText(file);

  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> delayMicroseconds(0, 20000);
  int killedWhileWriting = 0;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Writes the two contents in turn until it is killed.
      qv::IniFile writer(file.string());
      for (int i = 0;; ++i)
        if (!writer.WriteString("Main", "Value", i % 2 ? first : second)) ::_exit(3);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++killedWhileWriting;
    const std::string text = ReadText(file);
    ASSERT_TRUE(text == firstText || text == secondText) << "a broken file of " << text.size() << " bytes";
    EXPECT_EQ(qv::IniFile(file.string()).ReadString("Filler", "key399", ""), std::string(40, 'x'));
    // What a killed write leaves besides the file is its own temporary file.
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path() != file) fs::remove(entry.path());
  }
  EXPECT_EQ(killedWhileWriting, 200);  // no writer ever stopped by itself
}

}  // namespace
