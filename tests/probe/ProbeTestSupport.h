// Shared set-up of the probe tests: the libraries, a log recorder, and a few
// media files written for these tests next to the shared fixtures.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/runtime/FFPtr.h"
#include "support/LibraryTest.h"

namespace qv::test {

// Loads the conversion libraries once per suite; records every message the
// logger delivers (at the level it shows).
class ProbeTest : public LibraryTest {
 protected:
  // The lines logged by `sender` (a probe under test) since the last call;
  // forgets every line.
  std::vector<LoggedLine> TakeLog(const void* sender) { return log_.Take(sender); }

 private:
  TLogRecorder log_;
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
