/*
 * Tests the frame hook chain through a test plug-in that exports call counters. `AddFrameHook`
 * loads a plug-in and configures it with its arguments. `ProcessFrameHooks` runs each entry in
 * chain order on one picture. `ReleaseFrameHooks`, or the chain's destructor, releases every
 * entry. Because the plug-in stays in the process, the tests measure counter differences rather
 * than absolute values, and they capture error-level log lines to check the messages that go with
 * failure codes.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "engine/runtime/FFApi.h"
#include "engine/runtime/FFLogger.h"
#include "engine/runtime/FrameHook.h"

namespace {

// Reads one of the test plug-in's counters.
template <class T>
T& Counter(const char* plugin, const char* name) {
  // With RTLD_NOLOAD, dlopen gives a handle only for a module already in the process, so reading a
  // counter never loads the plug-in itself. The dlclose that follows drops just the reference this
  // lookup took.
  void* module = ::dlopen(plugin, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(module, nullptr) << plugin << " is not loaded";
  T* value = static_cast<T*>(::dlsym(module, name));
  ::dlclose(module);  // the hook list keeps its own reference
  return *value;
}

class FrameHookTest : public testing::Test {
 protected:
  void SetUp() override {
    // Events fire synchronously on the logging thread, so `errors_` is complete as soon as a call
    // returns; the mutex guards it against callbacks from other threads.
    FFLogger()->SetTriggerEventInMainThread(false);
    FFLogger()->OnLog = [this](const void*, uint32_t, TLogLevel level, const std::string& text) {
      std::lock_guard lock(mutex_);
      if (level == llError) errors_.push_back(text);
    };
  }
  void TearDown() override {
    FFLogger()->OnLog = nullptr;
    FFLogger()->SetTriggerEventInMainThread(true);
  }
  std::mutex mutex_;
  std::vector<std::string> errors_;
};

TEST_F(FrameHookTest, PluginIsConfiguredCalledAndReleased) {
  int released = 0;
  {
    TFrameHookChain chain;
    ASSERT_EQ(AddFrameHook(chain, {QV_TEST_HOOK, "5"}), 0);
    // The plug-in stays loaded for the whole process: count from here.
    const int configured = Counter<int>(QV_TEST_HOOK, "qv_test_configured") - 1;
    const int processed = Counter<int>(QV_TEST_HOOK, "qv_test_processed");
    released = Counter<int>(QV_TEST_HOOK, "qv_test_released");
    char arg0[] = QV_TEST_HOOK, arg1[] = "10";
    char* argv[] = {arg0, arg1};
    // The argc/argv overload takes the same arguments as the list form; with argument "10" this
    // second entry adds 10 to every byte.
    ASSERT_EQ(AddFrameHook(chain, 2, argv), 0);  // the same plug-in again, as a second entry
    EXPECT_EQ(chain.Size(), 2u);
    EXPECT_EQ(Counter<int>(QV_TEST_HOOK, "qv_test_configured") - configured, 2);

    // A 3x2 gray picture with padded rows: both hooks run in chain order.
    uint8_t pixels[2][8] = {{1, 2, 3, 99, 99, 99, 99, 99}, {4, 5, 6, 99, 99, 99, 99, 99}};
    QvHookPicture picture{{&pixels[0][0], nullptr, nullptr, nullptr}, {8, 0, 0, 0}};
    // Only the 3 bytes per row inside the width are touched. Each gets +5 from the first entry and
    // then +10 from the second, so 1 becomes 16 and 6 becomes 21, while the row padding stays 99.
    ProcessFrameHooks(chain, &picture, AV_PIX_FMT_GRAY8, 3, 2, 40000);
    EXPECT_EQ(pixels[0][0], 16);
    EXPECT_EQ(pixels[1][2], 21);
    EXPECT_EQ(pixels[0][3], 99) << "padding is left alone";
    EXPECT_EQ(Counter<int>(QV_TEST_HOOK, "qv_test_processed") - processed, 2);
    EXPECT_EQ(Counter<int64_t>(QV_TEST_HOOK, "qv_test_last_pts"), 40000);

    ReleaseFrameHooks(chain);
    EXPECT_TRUE(chain.Empty());
    EXPECT_EQ(Counter<int>(QV_TEST_HOOK, "qv_test_released") - released, 2);

    ASSERT_EQ(AddFrameHook(chain, {QV_TEST_HOOK, "1"}), 0);
  }  // the chain releases what it still holds
  // Worked count: 2 entries released explicitly, plus 1 released by the destructor at the end of
  // the block, gives 3.
  EXPECT_EQ(Counter<int>(QV_TEST_HOOK, "qv_test_released") - released, 3);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(FrameHookTest, FailuresGiveTheirCodesAndMessages) {
  const std::string missing = "/nonexistent/hook.so";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string logged;  // start of the logged line
  };
  const Case cases[] = {
      {{}, -2, ""},
      {{missing}, -1, missing},
      {{QV_TEST_HOOK_NOPROCESS}, -2, std::string("Failed to find Process entrypoint in ") + QV_TEST_HOOK_NOPROCESS},
      {{QV_TEST_HOOK_NOCONFIGURE, "3"}, -2,
       std::string("Failed to find Configure entrypoint in ") + QV_TEST_HOOK_NOCONFIGURE},
      {{QV_TEST_HOOK, "fail"}, -22, std::string("Failed to Configure ") + QV_TEST_HOOK},
  };
  for (const Case& c : cases) {
    errors_.clear();
    TFrameHookChain chain;
    // Every failing case must leave the chain empty, so a partly loaded plug-in is never kept. An
    // empty argument list fails with -2 and logs nothing.
    EXPECT_EQ(AddFrameHook(chain, c.args), c.code) << c.logged;
    EXPECT_TRUE(chain.Empty());
    if (c.logged.empty()) {
      EXPECT_TRUE(errors_.empty());
    } else {
      ASSERT_EQ(errors_.size(), 1u) << c.logged;
      // `rfind(text, 0) == 0` is a starts-with test, so the logged line may carry further detail
      // after the expected beginning.
      EXPECT_EQ(errors_[0].rfind(c.logged, 0), 0u) << errors_[0];
    }
  }
  // Without arguments Configure is not needed.
  TFrameHookChain chain;
  // A plug-in without Configure is accepted when only its path is given, since there are no
  // arguments to pass it.
  EXPECT_EQ(AddFrameHook(chain, {QV_TEST_HOOK_NOCONFIGURE}), 0);
}

}  // namespace
