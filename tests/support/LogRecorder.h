// Records what the process's logger delivers, for tests that check messages.
#pragma once

#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/runtime/FFLogger.h"

namespace qv::test {

struct LoggedLine {
  TLogLevel level;
  std::string text;
  bool operator==(const LoggedLine&) const = default;
};
void PrintTo(const LoggedLine& line, std::ostream* os);

// Collects every line the logger delivers while it lives, on the thread that
// logs it. Given a level, the logger shows that level meanwhile. The logger's
// handler, level and thread setting are put back at the end.
class TLogRecorder {
 public:
  TLogRecorder();
  explicit TLogRecorder(TLogLevel level);
  ~TLogRecorder();
  TLogRecorder(const TLogRecorder&) = delete;
  TLogRecorder& operator=(const TLogRecorder&) = delete;

  // The texts logged so far at `level` (any level with llQuiet) that contain `part`.
  std::vector<std::string> Logged(const std::string& part, TLogLevel level = llQuiet) const;
  // The lines logged by `sender` since the last call; forgets every line.
  std::vector<LoggedLine> Take(const void* sender);
  void Clear();

 private:
  struct TEntry {
    const void* sender;
    LoggedLine line;
  };
  TLogLevel previousLevel_;
  bool previousInMainThread_;
  mutable std::mutex mutex_;
  std::vector<TEntry> entries_;
};

}  // namespace qv::test
