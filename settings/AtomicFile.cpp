/*
 * Writes a file by creating a hidden temporary file beside it, setting its mode, writing and
 * syncing it, closing it and renaming it over the target, then syncing the folder. Each step runs
 * only if the ones before it succeeded. Reading takes the file's whole content in binary mode.
 */
#include "settings/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv {
namespace fs = std::filesystem;

namespace {

std::string Reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// write may store fewer bytes than asked for, so the loop continues from where it stopped, and a
// call interrupted by a signal is retried.
bool WriteAll(int fd, const std::string& content, int* err) {
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string* error) {
  std::string dummy;
  std::string& reason = error ? *error : dummy;
  std::error_code ec;
  fs::path target(path);
  // weakly_canonical resolves the link to its final target, so the rename replaces that file and
  // not the link. When resolving fails, the link path itself is used.
  if (fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::create_directories(folder, ec);
  if (ec) {
    reason = "cannot create the folder " + folder.string() + ": " + ec.message();
    return false;
  }

  // The temporary file sits in the target's folder so that rename stays on one file system.
  // mkstemp replaces the XXXXXX in the string's own buffer.
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    reason = Reason("cannot create a temporary file in " + folder.string(), errno);
    return false;
  }
  // Keep the permissions of the file being replaced; a new file gets the
  // usual ones for a user's settings.
  struct stat st {};
  const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  int err = 0;
  // The comma expression saves errno from the first failing step in err and makes ok false.
  bool ok = ::fchmod(fd, mode) == 0 || (err = errno, false);
  ok = ok && WriteAll(fd, content, &err);
  ok = ok && (::fsync(fd) == 0 || (err = errno, false));
  // The descriptor is closed even after a failure; a close error is reported only when every
  // earlier step succeeded.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    reason = Reason("cannot write " + target.string(), err);
    return false;
  }
  // Make the rename itself durable; failing to is not worth reporting.
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* content) {
  // On failure, *content is left as it was. An empty file returns true with an empty string,
  // because only a bad input stream counts as failure.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  *content = std::move(s).str();
  return true;
}

}  // namespace qv
