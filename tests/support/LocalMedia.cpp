/*
 * The first Path call, from whichever thread, creates the folder and writes every clip in list
 * order; later calls only look up the path.
 */
#include "support/LocalMedia.h"

namespace qv::test {

TLocalMedia::TLocalMedia(const char* folderPrefix, std::vector<TLocalClip> clips)
    : prefix_(folderPrefix), clips_(std::move(clips)) {}

const std::filesystem::path& TLocalMedia::Path(size_t index) {
  std::call_once(once_, [this] {
    dir_ = std::make_unique<TempDir>(prefix_);
    for (const TLocalClip& clip : clips_) {
      paths_.push_back(*dir_ / clip.fileName);
      WriteTestMedia(clip.media(), paths_.back());
    }
  });
  return paths_.at(index);
}

}  // namespace qv::test
