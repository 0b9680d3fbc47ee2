#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/runtime/FFApi.h"
#include "engine/runtime/FFPtr.h"
#include "engine/runtime/FFmpegLoader.h"
#include "support/TempDir.h"

// Address sanitizer builds check for leaks (gcc and clang say so differently).
#if defined(__SANITIZE_ADDRESS__)
#define QV_LEAK_CHECKED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_LEAK_CHECKED
#endif
#endif
#ifdef QV_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace fs = std::filesystem;

namespace {

// Each test starts and ends with nothing loaded and no library folder.
class LoaderTest : public testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    Reset();
    FFLoader().SetKeepLibrariesMapped(keptMapped_);
#ifdef QV_LEAK_CHECKED
    if (leaksUnchecked_) __lsan_enable();
#endif
  }
  // For the tests of unmapping: unloading unmaps the files, also in sanitizer
  // builds. What the libraries allocated for themselves can then no longer
  // be reached, so the leak checker leaves out this test's allocations.
  void UnmapOnUnload() {
    FFLoader().SetKeepLibrariesMapped(false);
#ifdef QV_LEAK_CHECKED
    if (!leaksUnchecked_) __lsan_disable();
    leaksUnchecked_ = true;
#endif
  }
  static void Reset() {
    FFLoader().UnloadLibraries(PlaybackLibrarySet + lkAVDevice);
    FFLoader().SetLibraryFolder("");
  }

  // A "LibAV" folder inside a temporary folder.
  fs::path MakeLibAV() {
    fs::path dir = tmp_ / "LibAV";
    fs::create_directories(dir);
    return dir;
  }

  // Whether the file at `path` is mapped into this process.
  static bool IsMapped(const fs::path& path) {
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
  }

  // The system's copy of a library, found through the loader itself.
  static fs::path SystemPath(TLibraryKind kind) {
    EXPECT_TRUE(FFLoader().LoadLibrary(kind)) << FFLoader().LastErrorMessage();
    fs::path p = fs::canonical(FFLoader().LoadedFrom(kind));
    FFLoader().UnloadLibrary(kind);
    return p;
  }

  qv::test::TempDir tmp_{"qvloader"};
  const bool keptMapped_ = FFLoader().KeepLibrariesMapped();
  bool leaksUnchecked_ = false;
};

TEST_F(LoaderTest, FileNamesFollowTheSonamesOfTheHeaders) {
  const std::pair<TLibraryKind, const char*> cases[] = {
      {lkAVUtil, "libavutil.so.57"},   {lkSwResample, "libswresample.so.4"}, {lkSwScale, "libswscale.so.6"},
      {lkPostProc, "libpostproc.so.56"}, {lkAVCodec, "libavcodec.so.59"},     {lkAVFormat, "libavformat.so.59"},
      {lkAVFilter, "libavfilter.so.8"}, {lkAVDevice, "libavdevice.so.59"},   {lkSDL, "libSDL2-2.0.so.0"},
      {lkLibC, "libc.so.6"},
  };
  for (auto [kind, name] : cases) EXPECT_EQ(TFFmpegLoader::FileName(kind), name);
}

TEST_F(LoaderTest, LibrariesMissingFromTheFolderAreLoadedBySystemName) {
  const fs::path libav = MakeLibAV();
  FFLoader().SetLibraryFolder(libav.string());
  ASSERT_TRUE(FFLoader().LoadLibraries(PlaybackLibrarySet)) << FFLoader().LastErrorMessage();
  EXPECT_TRUE(FFLoader().LibrariesLoaded(PlaybackLibrarySet));
  EXPECT_FALSE(FFLoader().LibraryLoaded(lkAVDevice));
  EXPECT_EQ(FFLoader().LoadedFrom(lkAVCodec).find(libav.string()), std::string::npos);

  // Bound entry points of every library work.
  ASSERT_NE(ff::avformat_open_input, nullptr);
  EXPECT_EQ(ff::avcodec_version() >> 16, LIBAVCODEC_VERSION_MAJOR);
  EXPECT_EQ(ff::avformat_version() >> 16, LIBAVFORMAT_VERSION_MAJOR);
  EXPECT_NE(ff::av_guess_format("mp4", nullptr, nullptr), nullptr);
  EXPECT_EQ(ff::strtol("42", nullptr, 10), 42);
  EXPECT_NE(ff::SDL_GetTicks, nullptr);

  FFLoader().UnloadLibraries(PlaybackLibrarySet);
  EXPECT_FALSE(FFLoader().LibraryLoaded(lkAVUtil));
  EXPECT_EQ(ff::avformat_open_input, nullptr);
  EXPECT_EQ(ff::avutil_version, nullptr);
  EXPECT_EQ(ff::SDL_GetTicks, nullptr);
}

TEST_F(LoaderTest, CopiesInTheFolderSatisfyEachOtherAndLoadOnce) {
  UnmapOnUnload();
  const fs::path libav = MakeLibAV();
  const fs::path avutil = libav / "libavutil.so.57";
  const fs::path swresample = libav / "libswresample.so.4";
  fs::copy_file(SystemPath(lkAVUtil), avutil);
  fs::copy_file(SystemPath(lkSwResample), swresample);
  FFLoader().SetLibraryFolder(libav.string() + "/");  // a trailing separator is fine too

  const TLibrarySet set{lkAVUtil, lkSwResample};
  ASSERT_TRUE(FFLoader().LoadLibraries(set)) << FFLoader().LastErrorMessage();
  EXPECT_EQ(FFLoader().LoadedFrom(lkAVUtil), avutil.string());
  EXPECT_EQ(FFLoader().LoadedFrom(lkSwResample), swresample.string());
  // libswresample's own need for libavutil.so.57 went to the copy.
  void* bySoname = ::dlopen("libavutil.so.57", RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(bySoname, FFLoader().ModuleHandle(lkAVUtil));
  if (bySoname) ::dlclose(bySoname);

  void* first = FFLoader().ModuleHandle(lkAVUtil);
  ASSERT_TRUE(FFLoader().LoadLibraries(set));
  EXPECT_EQ(FFLoader().ModuleHandle(lkAVUtil), first);

  // One unload releases everything: the second load took no further reference.
  FFLoader().UnloadLibraries(set);
  EXPECT_FALSE(IsMapped(avutil));
  EXPECT_FALSE(IsMapped(swresample));
}

TEST_F(LoaderTest, BrokenLibraryIsReportedAndNotLeftLoaded) {
  UnmapOnUnload();
  struct Case {
    const char* fake;
    std::string expectedStart;
  };
  const fs::path libav = MakeLibAV();
  const fs::path target = libav / "libavcodec.so.59";
  const Case cases[] = {
      {QV_FAKE_AVCODEC_MISSING, "Load function avcodec_send_packet@libavcodec.so.59 error: "},
      {QV_FAKE_AVCODEC_OLD, "Load library " + target.string() + " error: major version 58 found, version 59 required"},
  };
  FFLoader().SetLibraryFolder(libav.string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fake);
    fs::copy_file(c.fake, target, fs::copy_options::overwrite_existing);
    EXPECT_FALSE(FFLoader().LoadLibrary(lkAVCodec));
    EXPECT_EQ(FFLoader().LastErrorMessage().rfind(c.expectedStart, 0), 0u) << FFLoader().LastErrorMessage();
    EXPECT_FALSE(FFLoader().LibraryLoaded(lkAVCodec));
    EXPECT_EQ(FFLoader().ModuleHandle(lkAVCodec), nullptr);
    EXPECT_FALSE(IsMapped(target));
    EXPECT_EQ(ff::avcodec_version, nullptr);
    EXPECT_EQ(ff::avcodec_send_packet, nullptr);
  }
}

TEST_F(LoaderTest, FailedSetUnloadsOnlyWhatItLoaded) {
  const fs::path libav = MakeLibAV();
  fs::copy_file(QV_FAKE_AVCODEC_MISSING, libav / "libavcodec.so.59");
  FFLoader().SetLibraryFolder(libav.string());
  // Loaded earlier, for instance by a player that is still running.
  ASSERT_TRUE(FFLoader().LoadLibrary(lkAVUtil));

  EXPECT_FALSE(FFLoader().LoadLibraries(ConversionLibrarySet));
  EXPECT_NE(FFLoader().LastErrorMessage().find("avcodec_send_packet@libavcodec.so.59"), std::string::npos);
  EXPECT_TRUE(FFLoader().LibraryLoaded(lkAVUtil));
  EXPECT_FALSE(FFLoader().LibraryLoaded(lkSwResample));
  EXPECT_FALSE(FFLoader().LibraryLoaded(lkSwScale));
  EXPECT_NE(ff::av_malloc, nullptr);
  EXPECT_EQ(ff::swr_alloc, nullptr);
}

TEST_F(LoaderTest, FolderEntriesThatAreNoLibrary) {
  const fs::path libav = MakeLibAV();
  FFLoader().SetLibraryFolder(libav.string());

  // A directory of the library's name is passed over for the system's copy.
  fs::create_directory(libav / "libavutil.so.57");
  EXPECT_TRUE(FFLoader().LoadLibrary(lkAVUtil)) << FFLoader().LastErrorMessage();

  // A file that is no library fails with its place and the system's reason.
  const fs::path broken = libav / "libswscale.so.6";
  { std::ofstream(broken) << "not a shared object"; }
  EXPECT_FALSE(FFLoader().LoadLibrary(lkSwScale));
  EXPECT_EQ(FFLoader().LastErrorMessage().rfind("Load library " + broken.string() + " error: ", 0), 0u)
      << FFLoader().LastErrorMessage();
  EXPECT_GT(FFLoader().LastErrorMessage().size(), ("Load library " + broken.string() + " error: ").size());
  EXPECT_FALSE(FFLoader().LibraryLoaded(lkSwScale));

  // The C library is the process's own, whatever the folder holds.
  { std::ofstream(libav / "libc.so.6") << "not a shared object"; }
  EXPECT_TRUE(FFLoader().LoadLibrary(lkLibC)) << FFLoader().LastErrorMessage();
}

TEST_F(LoaderTest, KeptLibrariesAreUnboundButStayMapped) {
  const fs::path libav = MakeLibAV();
  const fs::path avutil = libav / "libavutil.so.57";
  fs::copy_file(SystemPath(lkAVUtil), avutil);
  FFLoader().SetLibraryFolder(libav.string());
  FFLoader().SetKeepLibrariesMapped(true);

  ASSERT_TRUE(FFLoader().LoadLibrary(lkAVUtil)) << FFLoader().LastErrorMessage();
  void* first = FFLoader().ModuleHandle(lkAVUtil);
  FFLoader().UnloadLibrary(lkAVUtil);
  EXPECT_FALSE(FFLoader().LibraryLoaded(lkAVUtil));
  EXPECT_EQ(ff::avutil_version, nullptr);
  EXPECT_TRUE(IsMapped(avutil));

  // Loading again binds the copy that stayed.
  ASSERT_TRUE(FFLoader().LoadLibrary(lkAVUtil)) << FFLoader().LastErrorMessage();
  EXPECT_EQ(FFLoader().ModuleHandle(lkAVUtil), first);
  EXPECT_EQ(ff::avutil_version() >> 16, LIBAVUTIL_VERSION_MAJOR);
}

// An owner that outlives its library is a programming error that must not
// pass unnoticed (the object could be neither freed nor reported).
TEST_F(LoaderTest, AnObjectFreedAfterItsLibraryWasUnloadedStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(FFLoader().LoadLibraries(ConversionLibrarySet)) << FFLoader().LastErrorMessage();
  EXPECT_DEATH(
      {
        qv::PacketPtr packet(ff::av_packet_alloc());
        FFLoader().UnloadLibraries(ConversionLibrarySet);
      },
      "outlived its library: av_packet_free is no longer bound");
  // Freed in time, nothing happens.
  qv::PacketPtr packet(ff::av_packet_alloc());
  packet.reset();
}

}  // namespace
