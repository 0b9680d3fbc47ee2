// File names handed to the libraries, and the one place where media files
// are opened for reading and writing (engine, probe and player alike).
//
// Names are UTF-8 in every locale and reach the libraries unchanged, so any
// name survives the round trip. Names of the older "unicode:utf8:" form are
// still understood, and a local name that the libraries would take for a
// protocol URL ("clip:1.mp4") is marked as a file.
#pragma once

#include <cstddef>
#include <string>

#include "engine/runtime/FFPtr.h"

// The longest name the libraries are given is kMaxLibraryNameLength bytes
// (a 2048-byte buffer with its terminating zero).
inline constexpr size_t kMaxLibraryNameLength = 2047;

// The name to give the libraries for a file name or URL. A longer result than
// kMaxLibraryNameLength raises FFmpegException with AVERROR(ENAMETOOLONG):
// a shortened name could open, create or overwrite another file.
std::string FileNameToLibrary(const std::string& name);
// The file name behind a name the libraries report.
std::string LibraryToFileName(const std::string& libraryName);

namespace qv {
// The local path a file name or "file:" URL stands for; empty for other URLs
// and for names the libraries could not be given.
std::string LocalFilePath(const std::string& fileName);
}  // namespace qv

namespace qv {

// Opens a file or URL for demuxing. `interrupt` (may be null) is installed
// before anything is read, so a cancel reaches the opening too. Returns 0, or
// a negative library error code (AVERROR(ENAMETOOLONG) for an overlong name)
// with `context` left empty.
int OpenInputFile(InputContextPtr& context, const std::string& fileName, const AVInputFormat* format = nullptr,
                  AVDictionary** options = nullptr, const AVIOInterruptCB* interrupt = nullptr);

// Opens the byte stream of an output file or URL (flags: AVIO_FLAG_WRITE and
// relatives). Returns 0 or a negative library error code, as above.
int OpenOutputIO(AVIOPtr& io, const std::string& fileName, int flags, const AVIOInterruptCB* interrupt = nullptr,
                 AVDictionary** options = nullptr);

}  // namespace qv
