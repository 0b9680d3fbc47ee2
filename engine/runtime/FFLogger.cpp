/*
 * Bridges the libraries' log callback and the components' messages to the one registered
 * TFFLogger, which fires OnLog once per whole line. Library text is filtered by a shared library
 * level, buffered per thread until a newline, and fired only after the buffer lock is released.
 * The constructor adopts the current library level, and SetLogLevel writes a changed level back
 * through av_log_set_level.
 */
#include "engine/runtime/FFLogger.h"

#include <cassert>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/runtime/FFApi.h"
#include "engine/runtime/FFmpegException.h"
#include "engine/runtime/MainThread.h"
#include "engine/runtime/ThreadId.h"
#include "engine/runtime/TextFunctions.h"

namespace {

constexpr size_t kLineBufferSize = 2048;

// Shared threshold in library units, read by the callback on every message; it stays AV_LOG_INFO
// (32) until a level is applied.
std::atomic<int> g_libraryLevel{AV_LOG_INFO};

// The logger instance and the one FFLogger created. Recursive, because
// FFLogger constructs the logger while holding it.
std::recursive_mutex g_instanceMutex;
TFFLogger* g_instance = nullptr;
std::unique_ptr<TFFLogger> g_owned;

TFFLogger* CurrentLogger() {
  std::lock_guard lock(g_instanceMutex);
  return g_instance;
}

// The part of a line each thread has logged so far without its newline.
// Lines are cut under the lock and delivered after it is released: delivery
// may wait for the main thread.
std::mutex g_pendingMutex;
std::unordered_map<uint32_t, std::string> g_pending;

void AddLibraryText(int libraryLevel, std::string_view prefix, std::string_view text) {
  const uint32_t threadId = qv::CurrentThreadId();
  std::vector<std::string> lines;
  {
    std::lock_guard lock(g_pendingMutex);
    std::string& pending = g_pending[threadId];
    // The prefix is added only at the start of a line, so "abc" followed by "def\n" from one
    // context yields the single line "[prefix]abcdef".
    if (pending.empty()) pending.append(prefix);
    pending.append(text);
    size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
      lines.emplace_back(pending, 0, newline);
      pending.erase(0, newline + 1);
    }
    if (pending.empty()) g_pending.erase(threadId);
  }
  if (lines.empty()) return;
  TFFLogger* logger = CurrentLogger();
  if (!logger || !logger->OnLog) return;
  // Every line cut in this call gets the level of the call that supplied its newline.
  const TLogLevel level = LibraryToLogLevel(libraryLevel);
  for (const std::string& line : lines) logger->Fire(logger, threadId, level, line);
}

// Called by the libraries from any thread. Nothing may leave it by exception.
void LibraryLogCallback(void* context, int level, const char* format, va_list args) {
  if (level > g_libraryLevel.load()) return;
  try {
    char prefix[256] = "";
    if (context) {
      // A logging context begins with an AVClass pointer, by the libraries' convention; its item
      // name and address form the prefix.
      const AVClass* cls = *static_cast<const AVClass* const*>(context);
      if (cls) {
        const char* name = cls->item_name ? cls->item_name(context) : cls->class_name;
        std::snprintf(prefix, sizeof prefix, "[%s @ %016" PRIXPTR "]", name ? name : "",
                      reinterpret_cast<uintptr_t>(context));
      }
    }
    char message[kLineBufferSize] = {};
    va_list again;
    // The copy lets the message be formatted a second time, because args is consumed by the first
    // vsnprintf.
    va_copy(again, args);
    const int length = std::vsnprintf(message, sizeof message, format, args);
    std::string_view text(message);
    std::string cut;
    if (length >= static_cast<int>(sizeof message)) {
      // Keep the first kLineBufferSize - 1 bytes, but not at the price of the
      // newline that ends the message: without it the next message would
      // join this line.
      std::string full(static_cast<size_t>(length) + 1, '\0');
      std::vsnprintf(full.data(), full.size(), format, again);
      cut.assign(message);
      // Example: a 3000-byte message ending in a newline keeps its first 2047 bytes plus that
      // newline.
      if (full[static_cast<size_t>(length) - 1] == '\n') cut.push_back('\n');
      text = cut;
    }
    va_end(again);
    AddLibraryText(level, prefix, text);
  } catch (...) {
  }
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// llQuiet (0) gives -8, llInfo (5) gives 32, llDebug (7) gives 48.
int LogLevelToLibrary(TLogLevel level) { return (static_cast<int>(level) - 1) * 8; }

TLogLevel LibraryToLogLevel(int libraryLevel) {
  // Negatives are raised by 7 first: -8 becomes -1, which maps to llQuiet; -1..-7 become 0..6 and
  // map to llPanic; -16 becomes -9 and is caught below. Example: 32 >> 3 is 4, plus 1 gives
  // llInfo.
  if (libraryLevel < 0) libraryLevel += 7;
  if (libraryLevel < -8) return llQuiet;
  if (libraryLevel < 48) return static_cast<TLogLevel>((libraryLevel >> 3) + 1);
  return llDebug;
}

TFFLogger::TFFLogger() {
  std::lock_guard lock(g_instanceMutex);
  if (g_instance) throw FFmpegException("Allow creating only one instance of TFFLogger.");
  g_instance = this;
  // The new logger takes the level already applied to the libraries, without reapplying it.
  logLevel_.store(LibraryToLogLevel(g_libraryLevel.load()));
}

TFFLogger::~TFFLogger() {
  std::lock_guard lock(g_instanceMutex);
  if (g_instance == this) g_instance = nullptr;
}

void TFFLogger::SetLogLevel(TLogLevel level) {
  // exchange stores and compares in one step, so an unchanged level skips the library call.
  if (logLevel_.exchange(level) != level) ApplyLevel();
}

void TFFLogger::ApplyLevel() {
  g_libraryLevel.store(LogLevelToLibrary(logLevel_.load()));
  if (ff::av_log_set_level) ff::av_log_set_level(g_libraryLevel.load());
}

void TFFLogger::SetLogLevelName(const std::string& name) {
  static const char* const kNames[] = {"quiet", "panic", "fatal", "error", "warning", "info", "verbose", "debug"};
  // The names follow the enum order, so index i is the TLogLevel ordinal.
  for (int i = 0; i < 8; ++i) {
    if (EqualsNoCase(name, kNames[i])) {
      SetLogLevel(static_cast<TLogLevel>(i));
      return;
    }
  }
  int number = 0;
  if (!qv::ParseInt(name, number)) throw FFmpegException("Invalid loglevel \"" + name + "\"");
  // A number is read in library units: "24" gives (24 >> 3) + 1 = 4, llWarning.
  SetLogLevel(LibraryToLogLevel(number));
}

void TFFLogger::InstallLibraryHook() {
  assert(ff::av_log_set_callback && ff::av_log_set_level && "libavutil is not bound");
  ff::av_log_set_callback(&LibraryLogCallback);
  ApplyLevel();
}

void TFFLogger::Log(const void* sender, TLogLevel level, const std::string& message) {
  if (!OnLog) return;
  const TLogLevel current = LogLevel();
  if (level <= current || (level == llVerbose && current != llQuiet)) {
    Fire(sender, qv::CurrentThreadId(), level, message);
  }
}

void TFFLogger::LogFmt(const void* sender, TLogLevel level, const char* format, ...) {
  if (!OnLog) return;
  char message[kLineBufferSize] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  Log(sender, level, message);
}

void TFFLogger::Fire(const void* sender, uint32_t threadId, TLogLevel level, const std::string& line) {
  if (!OnLog) return;
  if (TriggerEventInMainThread() && !qv::MayWaitForMainThread()) {
    // This thread must not wait for the main thread: the line goes over
    // as a copy, to this logger if it still is the process's one then.
    qv::PostToMainThread([logger = this, sender, threadId, level, line] {
      // The logger may be gone before the posted call runs, so the line is delivered only if the
      // same pointer is still registered and has a handler.
      if (CurrentLogger() == logger && logger->OnLog) logger->OnLog(sender, threadId, level, line);
    });
  } else if (TriggerEventInMainThread()) {
    // Capturing by reference relies on the producing thread waiting for this call to finish.
    RunInMainThread([&] { OnLog(sender, threadId, level, line); });
  } else {
    OnLog(sender, threadId, level, line);
  }
}

TFFLogger* FFLogger() {
  std::lock_guard lock(g_instanceMutex);
  // Creates a logger only when none is registered; the new logger's constructor fills g_instance,
  // which is what is returned.
  if (!g_instance) g_owned = std::make_unique<TFFLogger>();
  return g_instance;
}

void FreeFFLogger() {
  std::unique_ptr<TFFLogger> owned;
  {
    std::lock_guard lock(g_instanceMutex);
    // The logger is destroyed when owned leaves scope, after the lock is released; its destructor
    // then clears g_instance.
    owned = std::move(g_owned);
  }
}

namespace qv {

int LibraryLogLevel() { return g_libraryLevel.load(); }

void LogLibraryText(int libraryLevel, const std::string& text) {
  if (libraryLevel > g_libraryLevel.load()) return;
  AddLibraryText(libraryLevel, {}, text);
}

}  // namespace qv
