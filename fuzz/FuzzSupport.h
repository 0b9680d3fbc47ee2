// Pieces the fuzz targets share. Each target defines LLVMFuzzerTestOneInput
// (and, when it needs the libraries, LLVMFuzzerInitialize); a finding stops
// the process through a sanitizer or QV_FUZZ_CHECK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace qv::fuzz {

// A folder of this process for the files a target writes (in /dev/shm when
// there is one), removed when the process ends normally.
const std::string& ScratchFolder();
// Writes the bytes into the scratch folder under `name`; returns the path.
std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);

// The input split at every `separator`.
std::vector<std::string> Split(std::string_view text, char separator);

// Loads the conversion libraries once (from the system) and keeps their
// messages quiet; aborts when they cannot be loaded.
void LoadConversionLibraries();

// Prints the failed condition with the input's size and aborts, which the
// fuzzer reports as a crash with the input.
[[noreturn]] void Fail(const char* condition, const char* file, int line);

}  // namespace qv::fuzz

#define QV_FUZZ_CHECK(condition) ((condition) ? (void)0 : ::qv::fuzz::Fail(#condition, __FILE__, __LINE__))
