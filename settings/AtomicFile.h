#pragma once

#include <string>

namespace qv {

// Replaces the file's whole content so that readers see either the old
// content or the new one, never a mix or an empty file: the text goes to a
// temporary file in the same folder, is flushed to the disk, and is then
// renamed over the file. A symbolic link is followed, so the link stays.
// Missing folders are created. On failure the old file is untouched, the
// temporary file is removed, and false is returned with the reason in *error.
bool WriteFileAtomically(const std::string& path, const std::string& content, std::string* error);

// The whole file as text; nullopt-like false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* content);

}  // namespace qv
