// Run-time loading of the media libraries and binding of their entry points
// into the ff:: pointers (FFApi.h). One process-wide loader; load and unload
// from the main thread, before and after the libraries are used.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>

// The known libraries in load order: every library comes after the ones it
// depends on, so that copies in the library folder satisfy each other.
enum TLibraryKind : int {
  lkLibC,        // the process's own C library (never taken from the folder)
  lkAVUtil,
  lkSwResample,
  lkSwScale,
  lkPostProc,    // needed by libavfilter; only its version is bound
  lkAVCodec,
  lkAVFormat,
  lkAVFilter,
  lkSDL,
  lkAVDevice,
};
inline constexpr int kLibraryKindCount = lkAVDevice + 1;

// A set of library kinds (a bit set over TLibraryKind).
class TLibrarySet {
 public:
  constexpr TLibrarySet() = default;
  constexpr TLibrarySet(std::initializer_list<TLibraryKind> kinds) {
    for (TLibraryKind k : kinds) bits_ |= Bit(k);
  }
  constexpr bool Contains(TLibraryKind k) const { return (bits_ & Bit(k)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TLibrarySet operator+(TLibraryKind k) const {
    TLibrarySet s = *this;
    s.bits_ |= Bit(k);
    return s;
  }
  constexpr bool operator==(const TLibrarySet&) const = default;

 private:
  static constexpr uint32_t Bit(TLibraryKind k) { return 1u << static_cast<int>(k); }
  uint32_t bits_ = 0;
};

// What conversions and probes need, and what the player needs.
inline constexpr TLibrarySet ConversionLibrarySet{lkLibC,     lkAVUtil,  lkSwResample, lkSwScale,
                                                  lkPostProc, lkAVCodec, lkAVFormat,   lkAVFilter};
inline constexpr TLibrarySet PlaybackLibrarySet = ConversionLibrarySet + lkSDL;

class TFFmpegLoader {
 public:
  // The process-wide loader.
  static TFFmpegLoader& Instance();

  // The file a kind is loaded from: "lib<base>.so.<major>" with the major of
  // the headers we were built against ("libSDL2-2.0.so.0", "libc.so.6").
  static std::string FileName(TLibraryKind kind);
  // "avcodec", "swresample", ...: the base name of a kind.
  static const char* BaseName(TLibraryKind kind);

  // The folder searched first for every later load (the "LibAV" folder beside
  // the executable); empty means the system's search only.
  void SetLibraryFolder(const std::string& folder);
  const std::string& LibraryFolder() const { return folder_; }

  // Loads and binds every library of the set in load order. On the first
  // failure unloads the whole set and returns false; LastErrorMessage says why.
  bool LoadLibraries(TLibrarySet set);
  // Loads and binds one library; a library already loaded is kept as it is.
  bool LoadLibrary(TLibraryKind kind);
  bool LibraryLoaded(TLibraryKind kind) const;
  bool LibrariesLoaded(TLibrarySet set) const;
  // Clears the library's ff:: pointers and closes it. Every object made by
  // the library must have been freed (see FFPtr.h).
  void UnloadLibrary(TLibraryKind kind);
  // Unloads the members of the set, dependents first.
  void UnloadLibraries(TLibrarySet set);

  // Whether unloading keeps a library's file mapped: its ff:: pointers are
  // cleared all the same, and a later load binds the same copy again. On by
  // default in sanitizer builds, so that what a library keeps for itself
  // stays reachable and reports keep their stacks into its code.
  void SetKeepLibrariesMapped(bool keep) { keepMapped_ = keep; }
  bool KeepLibrariesMapped() const { return keepMapped_; }

  // The path the loaded library's file was mapped from (empty when not loaded).
  std::string LoadedFrom(TLibraryKind kind) const;
  // The handle of a loaded library (null when not loaded).
  void* ModuleHandle(TLibraryKind kind) const;

  const std::string& LastErrorMessage() const { return lastError_; }

 private:
  TFFmpegLoader() = default;
  // Atomic, so that workers may ask LibrariesLoaded while the main thread loads.
  struct TStatus {
    std::atomic<void*> handle{nullptr};
    std::atomic<bool> bound{false};
  };
  bool Bind(TLibraryKind kind, const std::string& fileName, void* handle);

  TStatus status_[kLibraryKindCount];
  std::string folder_;
  std::string lastError_;
#ifdef QV_SANITIZER_BUILD
  bool keepMapped_ = true;
#else
  bool keepMapped_ = false;
#endif
};

// Shorthand for TFFmpegLoader::Instance().
inline TFFmpegLoader& FFLoader() { return TFFmpegLoader::Instance(); }
