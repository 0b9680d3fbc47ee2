#pragma once
#include <filesystem>

namespace qv::test {

// A folder under the system's temporary directory that is removed with its
// contents when the object goes away.
class TempDir {
 public:
  explicit TempDir(const char* prefix = "qvtest");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

 private:
  std::filesystem::path path_;
};

// The data folder the test main created for this process.
const std::filesystem::path& TestDataDir();

}  // namespace qv::test
