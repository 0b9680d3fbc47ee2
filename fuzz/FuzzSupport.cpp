/*
 * Helpers the fuzz targets share: a per-process scratch folder, made on first use and removed at
 * normal exit, that written inputs land in; text splitting; one-time quiet loading of the
 * conversion libraries; and check failures that print the condition and abort.
 */
#include "fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/runtime/FFLogger.h"
#include "engine/runtime/FFmpegLoader.h"

namespace qv::fuzz {
namespace fs = std::filesystem;

namespace {

struct TScratch {
  TScratch() {
    std::error_code error;
    const fs::path base =
        fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    // The process id keeps parallel fuzzer processes out of each other's folders.
    path = (base / ("qvfuzz-" + std::to_string(::getpid()))).string();
    fs::create_directories(path);
  }
  ~TScratch() {
    std::error_code error;
    fs::remove_all(path, error);
  }
  std::string path;
};

}  // namespace

const std::string& ScratchFolder() {
  // Built on the first call and removed by its destructor at normal exit; an abort leaves the
  // folder behind.
  static TScratch scratch;
  return scratch.path;
}

std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = ScratchFolder() + "/" + name;
  // Truncating keeps a shorter input from keeping the tail of the previous one.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (;;) {
    const size_t at = text.find(separator);
    // Empty pieces are kept: "a,,b" split at ',' gives "a", "", "b", and empty text gives one
    // empty part.
    parts.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

void LoadConversionLibraries() {
  if (FFLoader().LibrariesLoaded(ConversionLibrarySet)) return;
  if (!FFLoader().LoadLibraries(ConversionLibrarySet)) {
    std::fprintf(stderr, "cannot load the conversion libraries: %s\n", FFLoader().LastErrorMessage().c_str());
    std::abort();
  }
  FFLogger()->SetTriggerEventInMainThread(false);
  FFLogger()->SetLogLevel(llQuiet);
}

void Fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  // Flushed before abort so the message reaches the fuzzer's log.
  std::fflush(stderr);
  std::abort();
}

}  // namespace qv::fuzz
