// Test entry point: every test process works in a data folder of its own, so
// no test ever reads or writes the user's real settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/TempDir.h"

namespace qv::test {
namespace {
std::unique_ptr<TempDir> g_dataDir;
}

const std::filesystem::path& TestDataDir() { return g_dataDir->path(); }

}  // namespace qv::test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  qv::test::g_dataDir = std::make_unique<qv::test::TempDir>("qvdata");
  ::setenv("QUORVEX_DATA_DIR", qv::test::g_dataDir->path().c_str(), 1);
  int rc = RUN_ALL_TESTS();
  qv::test::g_dataDir.reset();
  return rc;
}
