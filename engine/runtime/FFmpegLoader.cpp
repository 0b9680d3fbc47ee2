#include "engine/runtime/FFmpegLoader.h"

#include <dlfcn.h>
#include <gnu/lib-names.h>
#include <link.h>
#include <sys/stat.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/runtime/FFApi.h"
#include "engine/runtime/FFLogger.h"
#include "engine/runtime/FFPtr.h"
#include "engine/runtime/FFmpegException.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavdevice/version.h>
#include <libavfilter/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libpostproc/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

// Notes on the platform:
// - Linux resolves a library's own dependencies by soname through the loader's
//   default search; neither PATH nor the current folder takes part, so the
//   library folder is never added to them. A set is instead loaded in
//   dependency order, and a copy loaded by full path satisfies later
//   libraries that need its soname.
// - x86-64 code does its floating point in SSE registers with every exception
//   masked by default, so there is no x87 control word to save and restore.

namespace {

// One ff:: pointer: its exported name and how to set it.
struct TSlot {
  const char* name;
  void (*assign)(void* address);
};

#define QV_SLOT(fn) TSlot{#fn, [](void* address) { ff::fn = reinterpret_cast<decltype(ff::fn)>(address); }},
const TSlot kLibCSlots[] = {QV_LIBC_FUNCS(QV_SLOT)};
const TSlot kAVUtilSlots[] = {QV_AVUTIL_FUNCS(QV_SLOT)};
const TSlot kSwResampleSlots[] = {QV_SWRESAMPLE_FUNCS(QV_SLOT)};
const TSlot kSwScaleSlots[] = {QV_SWSCALE_FUNCS(QV_SLOT)};
const TSlot kPostProcSlots[] = {QV_POSTPROC_FUNCS(QV_SLOT)};
const TSlot kAVCodecSlots[] = {QV_AVCODEC_FUNCS(QV_SLOT)};
const TSlot kAVFormatSlots[] = {QV_AVFORMAT_FUNCS(QV_SLOT)};
const TSlot kAVFilterSlots[] = {QV_AVFILTER_FUNCS(QV_SLOT)};
const TSlot kSDLSlots[] = {QV_SDL_FUNCS(QV_SLOT)};
const TSlot kAVDeviceSlots[] = {QV_AVDEVICE_FUNCS(QV_SLOT)};
#undef QV_SLOT

enum class TVersionKind { None, FFmpeg, SDL };

// One row per library kind, in TLibraryKind order.
struct TLibraryItem {
  const char* baseName;
  int major;  // the headers' major version, -1 for none
  TVersionKind versionKind;
  const char* versionFunction;
  std::span<const TSlot> slots;
};

const TLibraryItem kLibraries[kLibraryKindCount] = {
    {"c", -1, TVersionKind::None, nullptr, kLibCSlots},
    {"avutil", LIBAVUTIL_VERSION_MAJOR, TVersionKind::FFmpeg, "avutil_version", kAVUtilSlots},
    {"swresample", LIBSWRESAMPLE_VERSION_MAJOR, TVersionKind::FFmpeg, "swresample_version", kSwResampleSlots},
    {"swscale", LIBSWSCALE_VERSION_MAJOR, TVersionKind::FFmpeg, "swscale_version", kSwScaleSlots},
    {"postproc", LIBPOSTPROC_VERSION_MAJOR, TVersionKind::FFmpeg, "postproc_version", kPostProcSlots},
    {"avcodec", LIBAVCODEC_VERSION_MAJOR, TVersionKind::FFmpeg, "avcodec_version", kAVCodecSlots},
    {"avformat", LIBAVFORMAT_VERSION_MAJOR, TVersionKind::FFmpeg, "avformat_version", kAVFormatSlots},
    {"avfilter", LIBAVFILTER_VERSION_MAJOR, TVersionKind::FFmpeg, "avfilter_version", kAVFilterSlots},
    {"SDL2", SDL_MAJOR_VERSION, TVersionKind::SDL, "SDL_GetVersion", kSDLSlots},
    {"avdevice", LIBAVDEVICE_VERSION_MAJOR, TVersionKind::FFmpeg, "avdevice_version", kAVDeviceSlots},
};

std::string DlErrorText() {
  const char* text = ::dlerror();
  return text ? text : "unknown error";
}

// The major version the loaded library reports about itself.
int RuntimeMajor(TVersionKind kind, void* function) {
  if (kind == TVersionKind::FFmpeg) {
    auto version = reinterpret_cast<unsigned (*)()>(function);
    return static_cast<int>(version() >> 16);
  }
  SDL_version v{};
  reinterpret_cast<void (*)(SDL_version*)>(function)(&v);
  return v.major;
}

bool IsExistingFile(const std::string& path) {
  struct stat sb{};
  return ::stat(path.c_str(), &sb) == 0 && !S_ISDIR(sb.st_mode);
}

}  // namespace

TFFmpegLoader& TFFmpegLoader::Instance() {
  static TFFmpegLoader loader;
  return loader;
}

const char* TFFmpegLoader::BaseName(TLibraryKind kind) { return kLibraries[kind].baseName; }

std::string TFFmpegLoader::FileName(TLibraryKind kind) {
  switch (kind) {
    case lkLibC: return LIBC_SO;
    case lkSDL: return "libSDL2-2.0.so.0";
    default: return "lib" + std::string(kLibraries[kind].baseName) + ".so." + std::to_string(kLibraries[kind].major);
  }
}

void TFFmpegLoader::SetLibraryFolder(const std::string& folder) { folder_ = folder; }

bool TFFmpegLoader::LoadLibrary(TLibraryKind kind) {
  TStatus& st = status_[kind];
  const std::string fileName = FileName(kind);
  if (!st.handle) {
    std::string path = fileName;
    std::string shown = fileName;
    // The C library is always the process's own: a second copy would break it.
    if (kind != lkLibC && !folder_.empty()) {
      shown = folder_ + (folder_.back() == '/' ? "" : "/") + fileName;
      if (IsExistingFile(shown)) path = shown;
    }
    ::dlerror();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      lastError_ = "Load library " + shown + " error: " + DlErrorText();
      return false;
    }
    st.handle = handle;
  }
  if (!st.bound) {
    try {
      st.bound = Bind(kind, fileName, st.handle);
    } catch (const FFmpegException& e) {
      lastError_ = e.what();
    }
  }
  if (!st.bound) {
    UnloadLibrary(kind);
    return false;
  }
  if (kind == lkAVUtil) FFLogger()->InstallLibraryHook();
  return true;
}

bool TFFmpegLoader::Bind(TLibraryKind kind, const std::string& fileName, void* handle) {
  const TLibraryItem& item = kLibraries[kind];
  auto lookup = [&](const char* name) {
    ::dlerror();
    void* address = ::dlsym(handle, name);
    if (!address) throw FFmpegException("Load function " + std::string(name) + "@" + fileName + " error: " + DlErrorText());
    return address;
  };
  if (item.versionKind != TVersionKind::None) {
    const int found = RuntimeMajor(item.versionKind, lookup(item.versionFunction));
    if (found != item.major) {
      std::string where = LoadedFrom(kind);
      throw FFmpegException("Load library " + (where.empty() ? fileName : where) + " error: major version " +
                            std::to_string(found) + " found, version " + std::to_string(item.major) + " required");
    }
  }
  // Look every name up before setting any pointer, so a library that fails
  // leaves no pointer half-bound.
  std::vector<void*> addresses;
  addresses.reserve(item.slots.size());
  for (const TSlot& slot : item.slots) addresses.push_back(lookup(slot.name));
  for (size_t i = 0; i < item.slots.size(); ++i) item.slots[i].assign(addresses[i]);
  return true;
}

bool TFFmpegLoader::LoadLibraries(TLibrarySet set) {
  assert(!set.Empty() && "LoadLibraries needs a library");
  // Only what this call loads is unloaded again on failure: a library that
  // was already loaded may be in use by a running player or probe.
  TLibrarySet loadedHere;
  for (int k = 0; k < kLibraryKindCount; ++k) {
    const auto kind = static_cast<TLibraryKind>(k);
    if (!set.Contains(kind)) continue;
    const bool wasLoaded = LibraryLoaded(kind);
    if (!LoadLibrary(kind)) {
      UnloadLibraries(loadedHere);
      return false;
    }
    if (!wasLoaded) loadedHere = loadedHere + kind;
  }
  return true;
}

bool TFFmpegLoader::LibraryLoaded(TLibraryKind kind) const {
  return status_[kind].handle != nullptr && status_[kind].bound;
}

bool TFFmpegLoader::LibrariesLoaded(TLibrarySet set) const {
  assert(!set.Empty() && "LibrariesLoaded needs a library");
  for (int k = 0; k < kLibraryKindCount; ++k) {
    const auto kind = static_cast<TLibraryKind>(k);
    if (set.Contains(kind) && !LibraryLoaded(kind)) return false;
  }
  return true;
}

void TFFmpegLoader::UnloadLibrary(TLibraryKind kind) {
  TStatus& st = status_[kind];
  if (st.bound) {
    for (const TSlot& slot : kLibraries[kind].slots) slot.assign(nullptr);
    st.bound = false;
  }
  if (st.handle) {
    if (keepMapped_) {
      // A second reference that marks the file as never to be unmapped.
      const std::string path = LoadedFrom(kind);
      if (void* pin = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) ::dlclose(pin);
    }
    ::dlclose(st.handle);
    st.handle = nullptr;
  }
}

void TFFmpegLoader::UnloadLibraries(TLibrarySet set) {
  for (int k = kLibraryKindCount - 1; k >= 0; --k) {
    const auto kind = static_cast<TLibraryKind>(k);
    if (set.Contains(kind)) UnloadLibrary(kind);
  }
}

std::string TFFmpegLoader::LoadedFrom(TLibraryKind kind) const {
  link_map* map = nullptr;
  if (!status_[kind].handle || ::dlinfo(status_[kind].handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
  return map->l_name ? map->l_name : "";
}

void* TFFmpegLoader::ModuleHandle(TLibraryKind kind) const { return status_[kind].handle; }

namespace qv {

void OwnerOutlivedLibrary(const char* freeFunction) {
  std::fprintf(stderr,
               "fatal: an object of the media libraries outlived its library: %s is no longer bound. "
               "Free every owned object before unloading.\n",
               freeFunction);
  std::fflush(stderr);
  std::abort();
}

}  // namespace qv
