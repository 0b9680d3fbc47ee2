/*
 * While a recorder lives, the logger's handler stores each line with its sender under a mutex.
 * Logged filters the lines without removing them, Take returns one sender's lines and forgets all
 * of them, and the destructor puts back the level and the thread setting saved at construction.
 */
#include "support/LogRecorder.h"

namespace qv::test {

void PrintTo(const LoggedLine& line, std::ostream* os) {
  *os << "{" << line.level << ", \"" << line.text << "\"}";
}

TLogRecorder::TLogRecorder()
    : previousLevel_(FFLogger()->LogLevel()), previousInMainThread_(FFLogger()->TriggerEventInMainThread()) {
  FFLogger()->SetTriggerEventInMainThread(false);
  // Lines arrive on whichever thread logs them, so every access to entries_ takes the mutex.
  FFLogger()->OnLog = [this](const void* sender, uint32_t, TLogLevel level, const std::string& text) {
    std::lock_guard lock(mutex_);
    entries_.push_back({sender, {level, text}});
  };
}

TLogRecorder::TLogRecorder(TLogLevel level) : TLogRecorder() {
  FFLogger()->SetLogLevel(level);
}

TLogRecorder::~TLogRecorder() {
  // The handler is cleared first, so a line logged later never reaches a destroyed recorder.
  FFLogger()->OnLog = nullptr;
  FFLogger()->SetLogLevel(previousLevel_);
  FFLogger()->SetTriggerEventInMainThread(previousInMainThread_);
}

std::vector<std::string> TLogRecorder::Logged(const std::string& part, TLogLevel level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> found;
  // llQuiet acts as the wildcard: with it, a line of any level that contains `part` matches.
  for (const TEntry& e : entries_)
    if ((level == llQuiet || e.line.level == level) && e.line.text.find(part) != std::string::npos)
      found.push_back(e.line.text);
  return found;
}

std::vector<LoggedLine> TLogRecorder::Take(const void* sender) {
  std::lock_guard lock(mutex_);
  std::vector<LoggedLine> taken;
  for (const TEntry& e : entries_)
    if (e.sender == sender) taken.push_back(e.line);
  // Lines from other senders are dropped as well, not kept for a later call.
  entries_.clear();
  return taken;
}

void TLogRecorder::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace qv::test
