/*
 * Creates a uniquely named folder under the temporary directory and removes it with everything
 * inside on destruction.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qv::test {

TempDir::TempDir(const char* prefix) {
  std::string templ = (std::filesystem::temp_directory_path() / (std::string(prefix) + ".XXXXXX")).string();
  // mkdtemp fills in the trailing XXXXXX in place.
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed for " + templ);
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Errors land in ec, so the destructor never throws.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace qv::test
