// The engine logger: receives the libraries' log output and the components'
// own messages and delivers them as whole lines through OnLog. One instance
// per process.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/runtime/FFBaseComponent.h"

enum TLogLevel : int { llQuiet, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug };

// The libraries' numeric level of a TLogLevel: (ordinal - 1) * 8.
int LogLevelToLibrary(TLogLevel level);
// The TLogLevel of a library level: -8 is llQuiet, 0..7 llPanic, ...,
// 40..47 llVerbose, 48 and above llDebug.
TLogLevel LibraryToLogLevel(int libraryLevel);

// (sender, id of the producing thread, level, one line without its newline)
using TLogEvent = std::function<void(const void* ASender, uint32_t AThreadID, TLogLevel ALogLevel,
                                     const std::string& ALogMsg)>;

class TFFLogger : public TFFBaseComponent {
 public:
  // Registers the single instance; a second one fails with FFmpegException
  // "Allow creating only one instance of TFFLogger.".
  TFFLogger();
  ~TFFLogger() override;

  TLogLevel LogLevel() const { return logLevel_.load(); }
  // Stores a changed level and applies it to the libraries.
  void SetLogLevel(TLogLevel level);
  // "quiet" ... "debug" (any case) or a decimal library level; anything else
  // raises FFmpegException.
  void SetLogLevelName(const std::string& name);

  // true: OnLog runs on the main thread (RunInMainThread) and the producing
  // thread waits for it, except a thread marked qv::TNoMainThreadWait (the
  // player's), which hands over a copy of the line and goes on; false: OnLog
  // runs on the producing thread.
  bool TriggerEventInMainThread() const { return inMainThread_.load(); }
  void SetTriggerEventInMainThread(bool value) { inMainThread_.store(value); }

  // Assign before anything logs; a handler on the producing thread must be
  // thread-safe.
  TLogEvent OnLog;

  // Routes the libraries' log output here and applies the level. Called by
  // the loader right after libavutil is bound.
  void InstallLibraryHook();

  // One engine message. Delivered when level <= LogLevel, and every
  // llVerbose message while LogLevel is not llQuiet.
  void Log(const void* sender, TLogLevel level, const std::string& message);
  void LogFmt(const void* sender, TLogLevel level, const char* format, ...) __attribute__((format(printf, 4, 5)));

  // Fires OnLog for one line (on the main thread when asked to).
  void Fire(const void* sender, uint32_t threadId, TLogLevel level, const std::string& line);

 private:
  void ApplyLevel();

  std::atomic<TLogLevel> logLevel_;
  std::atomic<bool> inMainThread_{true};
};

// The process's logger, created (without an owner) on first use.
TFFLogger* FFLogger();
// Frees the logger FFLogger created, if any (an application-owned logger is
// left alone). Part of shutdown, after the worker threads have stopped.
void FreeFFLogger();

namespace qv {
// The library level last set (starts at 32); library messages above it are dropped.
int LibraryLogLevel();
// Feeds text into the calling thread's pending library line as if the
// libraries had logged it without a context object.
void LogLibraryText(int libraryLevel, const std::string& text);
}  // namespace qv
