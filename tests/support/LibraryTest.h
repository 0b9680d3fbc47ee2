// Fixtures of the tests that use the conversion libraries.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/LogRecorder.h"
#include "support/TempDir.h"

namespace qv::test {

// Loads the conversion libraries once per suite; they stay loaded.
class LibraryTest : public testing::Test {
 public:
  static void SetUpTestSuite();
};

// Tests that run the engine: the libraries, the logger's lines at llVerbose,
// and a temporary folder for what the test writes.
class EngineTest : public LibraryTest {
 protected:
  std::filesystem::path Out(const std::string& name) const { return dir_ / name; }
  // The lines logged so far that contain `part`.
  std::vector<std::string> Logged(const std::string& part) const { return log_.Logged(part); }

  TLogRecorder log_{llVerbose};
  TempDir dir_{"qvengine"};
};

}  // namespace qv::test
