#include "engine/runtime/FileNames.h"

#include <cerrno>
#include <string_view>

#include "engine/runtime/FFmpegException.h"

namespace {

constexpr std::string_view kUnicodePrefix = "unicode:utf8:";
// Names starting with one of these protocols pass unchanged.
constexpr std::string_view kProtocols = ":unicode:stream:gopher:http:https:file:pipe:rtp:tcp:udp:";

bool IsListedProtocol(std::string_view prefix) {
  if (prefix.empty()) return false;
  const std::string word = ":" + std::string(prefix) + ":";
  return kProtocols.find(word) != std::string_view::npos;
}

// A name the libraries would read as "protocol:rest": a ":" before any "/".
bool LooksLikeUrl(std::string_view name) {
  const size_t colon = name.find(':');
  return colon != std::string_view::npos && colon < name.find('/');
}

}  // namespace

std::string FileNameToLibrary(const std::string& name) {
  std::string_view n = name;
  if (n.size() > kUnicodePrefix.size() && n.starts_with(kUnicodePrefix)) n.remove_prefix(kUnicodePrefix.size());
  std::string result;
  const size_t colon = n.find(':');
  // Other URLs ("rtsp://...") pass unchanged too; only a bare "word:" that is
  // no known protocol gets the file protocol in front.
  if (LooksLikeUrl(n) && !IsListedProtocol(n.substr(0, colon)) && n.find("://") == std::string_view::npos) {
    result = "file:";
  }
  result.append(n);
  if (result.size() > kMaxLibraryNameLength) {
    throw FFmpegException(
        "File name too long (" + std::to_string(result.size()) + " bytes, at most " +
            std::to_string(kMaxLibraryNameLength) + "): " + std::string(n.substr(0, 64)) + "...",
        AVERROR(ENAMETOOLONG));
  }
  return result;
}

std::string LibraryToFileName(const std::string& libraryName) {
  std::string_view n = libraryName;
  if (n.size() > kUnicodePrefix.size() && n.starts_with(kUnicodePrefix)) {
    // Everything up to and including the second ":" is the protocol part.
    n.remove_prefix(kUnicodePrefix.size());
    return std::string(n);
  }
  // The reverse of the file marking above.
  if (n.starts_with("file:")) {
    std::string_view rest = n.substr(5);
    if (LooksLikeUrl(rest) && !IsListedProtocol(rest.substr(0, rest.find(':'))) &&
        rest.find("://") == std::string_view::npos) {
      return std::string(rest);
    }
  }
  return libraryName;
}

namespace qv {

int OpenInputFile(InputContextPtr& context, const std::string& fileName, const AVInputFormat* format,
                  AVDictionary** options, const AVIOInterruptCB* interrupt) {
  context.reset();
  std::string name;
  try {
    name = FileNameToLibrary(fileName);
  } catch (const FFmpegException& e) {
    return e.Code();
  }
  AVFormatContext* raw = ff::avformat_alloc_context();
  if (!raw) return AVERROR(ENOMEM);
  if (interrupt) raw->interrupt_callback = *interrupt;
  // On failure avformat_open_input frees the context and clears the pointer.
  const int rc = ff::avformat_open_input(&raw, name.c_str(), format, options);
  if (rc < 0) return rc;
  context.reset(raw);
  return 0;
}

int OpenOutputIO(AVIOPtr& io, const std::string& fileName, int flags, const AVIOInterruptCB* interrupt,
                 AVDictionary** options) {
  io.reset();
  std::string name;
  try {
    name = FileNameToLibrary(fileName);
  } catch (const FFmpegException& e) {
    return e.Code();
  }
  return ff::avio_open2(InOut(io), name.c_str(), flags, interrupt, options);
}

}  // namespace qv

namespace qv {

std::string LocalFilePath(const std::string& fileName) {
  std::string name;
  try {
    name = FileNameToLibrary(fileName);
  } catch (const FFmpegException&) {
    return {};
  }
  if (name.starts_with("file:")) return name.substr(5);
  return LooksLikeUrl(name) ? std::string() : name;
}

}  // namespace qv
