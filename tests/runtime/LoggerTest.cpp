/*
 * Tests the engine's logger. It checks the mapping between its levels and the library's numbers,
 * and parsing level names. It checks which engine messages pass a given setting. It checks how
 * library output is gathered into whole lines, one pending line per thread with a context prefix
 * and a length cut. It checks delivery on a dispatcher-driven main thread, either waiting for it
 * or queueing lines with `TNoMainThreadWait`. Last, it checks the rule that only one logger
 * instance exists at a time. The fixture loads libavutil so that `av_log` output reaches the
 * logger, and it records each event with the thread its handler ran on.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <latch>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "engine/runtime/FFApi.h"
#include "engine/runtime/FFLogger.h"
#include "engine/runtime/FFmpegException.h"
#include "engine/runtime/FFmpegLoader.h"
#include "engine/runtime/MainThread.h"
#include "engine/runtime/ThreadId.h"

namespace {

struct Event {
  const void* sender;
  uint32_t thread;
  TLogLevel level;
  std::string text;
  // The default initializer runs when the handler builds the event, so it records the thread the
  // handler ran on, not the producing thread named in `thread`.
  std::thread::id ranOn = std::this_thread::get_id();
};

// A library object of our own for the "[name @ address]" prefix.
const char* DemoName(void*) { return "demo"; }
// `av_log` reads a context's first member as an `AVClass` pointer and takes the name from its
// item_name callback. `DemoContext` is laid out that way, so its messages get the "demo" prefix.
const AVClass kDemoClass = {"democlass", DemoName, nullptr, LIBAVUTIL_VERSION_INT};
struct DemoContext {
  const AVClass* cls = &kDemoClass;
};

std::string Prefix(const void* context) {
  char text[64];
  // The expected prefix puts the context address as 16 uppercase hex digits, for example "[demo @
  // 00007FFD12345678]".
  std::snprintf(text, sizeof text, "[demo @ %016" PRIXPTR "]", reinterpret_cast<uintptr_t>(context));
  return text;
}

// Collects the logger's events on the producing thread; libavutil is loaded
// so that library messages reach the logger.
class LoggerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FFLoader().LoadLibrary(lkAVUtil)) << FFLoader().LastErrorMessage();
    logger_ = FFLogger();
    logger_->SetLogLevel(llInfo);
    // With main-thread delivery off, the handler runs synchronously on the producing thread.
    // TearDown turns it back on and resets the level, so no test's settings leak into the next.
    logger_->SetTriggerEventInMainThread(false);
    logger_->OnLog = [this](const void* sender, uint32_t thread, TLogLevel level, const std::string& text) {
      std::lock_guard lock(mutex_);
      events_.push_back({sender, thread, level, text});
    };
  }
  void TearDown() override {
    logger_->OnLog = nullptr;
    logger_->SetLogLevel(llInfo);
    logger_->SetTriggerEventInMainThread(true);
    FFLoader().UnloadLibrary(lkAVUtil);
  }
  // Returns a copy taken under the lock, so callers can read events while other threads may still
  // be logging.
  std::vector<Event> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const Event& e : Events()) texts.push_back(e.text);
    return texts;
  }

  TFFLogger* logger_ = nullptr;
  std::mutex mutex_;
  std::vector<Event> events_;
};

TEST(LogLevels, MappingBothWays) {
  const std::pair<TLogLevel, int> levels[] = {{llQuiet, -8}, {llPanic, 0},    {llFatal, 8},    {llError, 16},
                                              {llWarning, 24}, {llInfo, 32}, {llVerbose, 40}, {llDebug, 48}};
  for (auto [level, number] : levels) {
    EXPECT_EQ(LogLevelToLibrary(level), number);
    EXPECT_EQ(LibraryToLogLevel(number), level);
  }
  // Numbers between levels round down to the level at or below them. For example, 28 falls between
  // 24 and 32 and gives llWarning. Anything under -8 gives llQuiet and anything above 48 gives
  // llDebug.
  const std::pair<int, TLogLevel> between[] = {{-100, llQuiet}, {-9, llQuiet}, {7, llPanic}, {28, llWarning},
                                               {47, llVerbose}, {1000, llDebug}};
  for (auto [number, level] : between) EXPECT_EQ(LibraryToLogLevel(number), level) << number;
}

TEST_F(LoggerTest, SetLogLevelNameTakesNamesAndNumbers) {
  const std::pair<const char*, TLogLevel> cases[] = {
      {"warning", llWarning}, {"28", llWarning}, {"-8", llQuiet},  {"DEBUG", llDebug},
      {"Error", llError},     {"+40", llVerbose}, {"quiet", llQuiet}, {"info", llInfo},
  };
  for (auto [name, level] : cases) {
    logger_->SetLogLevelName(name);
    EXPECT_EQ(logger_->LogLevel(), level) << name;
    // Setting a level also sets the library's own level, both in the engine's copy and in the
    // bound libavutil, to the mapped number.
    EXPECT_EQ(qv::LibraryLogLevel(), LogLevelToLibrary(level));
    EXPECT_EQ(ff::av_log_get_level(), LogLevelToLibrary(level));
  }
  for (const char* bad : {"", "loud", "12x", " 8", "+-8"}) {
    EXPECT_THROW(logger_->SetLogLevelName(bad), FFmpegException) << bad;
  }
  // The last accepted name was "info", so the level still being llInfo shows that each rejected
  // name threw before changing anything.
  EXPECT_EQ(logger_->LogLevel(), llInfo) << "a rejected name leaves the level alone";
}

TEST_F(LoggerTest, EngineMessagesFollowTheDeliveryRule) {
  struct Case {
    TLogLevel setting, message;
    bool delivered;
  };
  // This table pins the rule case by case. At llError, Error and Fatal pass but Warning, Info and
  // Debug do not, and llVerbose passes at llError and llInfo but not at llQuiet.
  const Case cases[] = {
      {llError, llError, true},   {llError, llFatal, true},    {llError, llWarning, false},
      {llError, llInfo, false},   {llError, llVerbose, true},  {llError, llDebug, false},
      {llQuiet, llQuiet, true},   {llQuiet, llPanic, false},   {llQuiet, llVerbose, false},
      {llDebug, llDebug, true},   {llInfo, llVerbose, true},
  };
  int sender = 0;
  for (const Case& c : cases) {
    events_.clear();
    logger_->SetLogLevel(c.setting);
    logger_->Log(&sender, c.message, "engine message");
    const auto events = Events();
    EXPECT_EQ(events.size(), c.delivered ? 1u : 0u) << c.setting << " " << c.message;
    if (!events.empty()) {
      EXPECT_EQ(events[0].sender, &sender);
      EXPECT_EQ(events[0].level, c.message);
      // Engine messages carry the calling thread's id in their payload.
      EXPECT_EQ(events[0].thread, qv::CurrentThreadId());
      EXPECT_EQ(events[0].text, "engine message");
    }
  }
  events_.clear();
  logger_->SetLogLevel(llInfo);
  logger_->LogFmt(&sender, llInfo, "%s %d of %d", "task", 2, 3);
  EXPECT_EQ(Texts(), std::vector<std::string>{"task 2 of 3"});
}

TEST_F(LoggerTest, LibraryLinesAreJoinedAndCut) {
  DemoContext ctx;
  ff::av_log(&ctx, AV_LOG_ERROR, "Stream %d ", 1);
  // Library text without a newline is held as a pending line for this thread and delivered only
  // once a later message ends it.
  EXPECT_TRUE(Events().empty()) << "a line without its newline waits";
  ff::av_log(&ctx, AV_LOG_WARNING, "has no %s\n", "decoder");
  ff::av_log(nullptr, AV_LOG_INFO, "one\ntwo\nthree\nrest");
  // The pending line takes the prefix of the context that started it. A message with several
  // newlines gives one event per line. A null context adds no prefix, and the text "rest" after
  // the last newline stays pending.
  ASSERT_EQ(Texts(), (std::vector<std::string>{Prefix(&ctx) + "Stream 1 has no decoder", "one", "two", "three"}));
  const auto events = Events();
  // Library lines name the logger itself as sender, not the `av_log` context.
  EXPECT_EQ(events[0].sender, logger_);
  EXPECT_EQ(events[0].level, llWarning) << "the message that completes the line gives its level";
  EXPECT_EQ(events[1].level, llInfo);
  EXPECT_EQ(events[0].thread, qv::CurrentThreadId());

  ff::av_log(&ctx, AV_LOG_INFO, " and more\n");
  EXPECT_EQ(Texts().back(), "rest and more") << "a continued line takes no second prefix";

  // Messages above the level are dropped, also from the pending line.
  ff::av_log(&ctx, AV_LOG_DEBUG, "hidden\n");
  // Four lines so far plus "rest and more" make 5; the debug line at llInfo added none.
  EXPECT_EQ(Texts().size(), 5u);
  logger_->SetLogLevel(llDebug);
  ff::av_log(&ctx, AV_LOG_DEBUG, "shown\n");
  EXPECT_EQ(Texts().back(), Prefix(&ctx) + "shown");
}

TEST_F(LoggerTest, TwoThreadsGiveTwoSeparateLines) {
  DemoContext a, b;
  std::latch started(2);
  auto produce = [&](DemoContext* ctx, const char* first, const char* second) {
    ff::av_log(ctx, AV_LOG_INFO, "%s", first);
    // The latch makes sure both threads have a half-written line before either finishes it, so a
    // shared buffer would mix the texts.
    started.arrive_and_wait();  // both lines are half written now
    ff::av_log(ctx, AV_LOG_INFO, "%s\n", second);
  };
  std::thread t1(produce, &a, "alpha ", "one");
  std::thread t2(produce, &b, "beta ", "two");
  t1.join();
  t2.join();
  const auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  const std::set<std::string> texts{events[0].text, events[1].text};
  EXPECT_EQ(texts, (std::set<std::string>{Prefix(&a) + "alpha one", Prefix(&b) + "beta two"}));
  EXPECT_NE(events[0].thread, events[1].thread);
}

TEST_F(LoggerTest, OverlongLibraryMessageIsCutAtTheBuffer) {
  const std::string big(5000, 'x');
  ff::av_log(nullptr, AV_LOG_INFO, "%s\n", big.c_str());
  ff::av_log(nullptr, AV_LOG_INFO, "next\n");
  // A 5000-character message keeps only its first 2047 characters, but the line still counts as
  // ended, so "next" arrives as its own event.
  EXPECT_EQ(Texts(), (std::vector<std::string>{std::string(2047, 'x'), "next"}))
      << "the text is cut, its line end is kept";
}

TEST_F(LoggerTest, EventsRunOnTheMainThreadWhenAsked) {
  qv::TPlainDispatcher dispatcher;
  qv::SetMainThreadDispatcher(&dispatcher);
  logger_->SetTriggerEventInMainThread(true);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    logger_->Log(nullptr, llError, "from the worker");
    ff::av_log(nullptr, AV_LOG_ERROR, "library line\n");
    done = true;
  });
  while (!done) dispatcher.WaitAndProcess(std::chrono::milliseconds(10));
  worker.join();
  qv::SetMainThreadDispatcher(nullptr);
  const auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  // Delivered on this thread, while the worker waited for it.
  EXPECT_EQ(events[0].text, "from the worker");
  EXPECT_EQ(events[1].text, "library line");
  // The payload names the producing thread, while `ranOn` shows the handler ran on this thread.
  EXPECT_NE(events[0].thread, qv::CurrentThreadId()) << "the payload names the producing thread";
  EXPECT_EQ(events[0].ranOn, std::this_thread::get_id());
  EXPECT_EQ(events[1].ranOn, std::this_thread::get_id());
}

// A thread that must never wait for the main thread (a player's) hands its
// lines over and goes on, even while the main thread takes no calls; they
// arrive, in order and on the main thread, once it does.
TEST_F(LoggerTest, AThreadThatMustNotWaitHandsItsLinesOverAndGoesOn) {
  qv::TPlainDispatcher dispatcher;
  qv::SetMainThreadDispatcher(&dispatcher);
  logger_->SetTriggerEventInMainThread(true);
  std::thread worker([&] {
    // While this guard lives, the worker's lines are queued for the main thread instead of waited
    // on.
    qv::TNoMainThreadWait noWait;
    logger_->Log(nullptr, llError, "first");
    ff::av_log(nullptr, AV_LOG_ERROR, "library line\n");
    logger_->Log(nullptr, llError, "third");
  });
  worker.join();  // without delivering anything meanwhile
  EXPECT_TRUE(Events().empty());
  // Runs everything queued at once, in the order it was logged.
  dispatcher.ProcessPending();
  qv::SetMainThreadDispatcher(nullptr);
  const auto events = Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].text, "first");
  EXPECT_EQ(events[1].text, "library line");
  EXPECT_EQ(events[2].text, "third");
  for (const auto& e : events) EXPECT_EQ(e.ranOn, std::this_thread::get_id());
}

TEST(LoggerInstance, OnlyOneInstance) {
  TFFLogger* shared = FFLogger();
  EXPECT_EQ(FFLogger(), shared);
  try {
    // A second instance throws from its constructor while another one is registered.
    TFFLogger second;
    FAIL() << "a second logger was created";
  } catch (const FFmpegException& e) {
    EXPECT_STREQ(e.what(), "Allow creating only one instance of TFFLogger.");
  }
  FreeFFLogger();
  {
    // After `FreeFFLogger`, a logger the application constructs itself becomes the one `FFLogger`
    // returns. Once it is destroyed, `FFLogger` creates a new one on demand.
    TFFLogger own;
    EXPECT_EQ(FFLogger(), &own) << "an application's own logger is the process's logger";
  }
  EXPECT_NE(FFLogger(), nullptr) << "a new one is made once the old one is gone";
  FreeFFLogger();
}

}  // namespace
