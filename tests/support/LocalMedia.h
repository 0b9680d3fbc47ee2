#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace qv::test {

// A clip that one test suite makes for itself, beside the shared fixtures.
struct TLocalClip {
  const char* fileName;
  std::function<MediaSpec()> media;
};

// The suite's clips, written on first use into a temporary folder of their
// own (once per process, whichever thread asks first) and removed at exit.
class TLocalMedia {
 public:
  TLocalMedia(const char* folderPrefix, std::vector<TLocalClip> clips);
  // The path of clip `index` of the list given to the constructor.
  const std::filesystem::path& Path(size_t index);

 private:
  const char* prefix_;
  std::vector<TLocalClip> clips_;
  std::once_flag once_;
  std::unique_ptr<TempDir> dir_;
  std::vector<std::filesystem::path> paths_;
};

}  // namespace qv::test
