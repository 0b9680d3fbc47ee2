// Shared set-up of the probe tests: the libraries, a log recorder, and a few
// media files written for these tests next to the shared fixtures.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/runtime/FFLogger.h"
#include "engine/runtime/FFPtr.h"

namespace qv::test {

struct LoggedLine {
  TLogLevel level;
  std::string text;
  bool operator==(const LoggedLine&) const = default;
};
void PrintTo(const LoggedLine& line, std::ostream* os);

// Loads the conversion libraries once per suite; records every message the
// logger delivers from `sender` objects (the probes under test).
class ProbeTest : public testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // The lines logged by `sender` since the last call, then forgets them.
  std::vector<LoggedLine> TakeLog(const void* sender);

 private:
  std::mutex mutex_;
  std::vector<std::pair<const void*, LoggedLine>> lines_;
};

// Media written by the probe tests, once per process.
enum class ProbeFile {
  LanguageOnly,     // "language.ts": one mp2 stream whose only tag is language "eng"
  UnknownDuration,  // "no-duration.m4v": a raw MPEG-4 stream, no duration anywhere
  Stamped,          // "stamped.mp4": creation time, date, track and text tags
};
const std::filesystem::path& ProbeFilePath(ProbeFile file);

// Opens a file with the bound libraries and reads its stream parameters, the
// way another component opens a context that it then attaches to a probe.
qv::InputContextPtr OpenContext(const std::filesystem::path& file);

// The lines of a text whose every line ends with CR LF; an unterminated rest
// is returned as a last line starting with "<unterminated>".
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace qv::test
