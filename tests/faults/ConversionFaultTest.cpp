// Conversions that meet faults: the output's file system fills up, a source
// is cut or removed while the batch runs, and sources in the output folder
// that must never be overwritten.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "CliTestSupport.h"
#include "support/Fixtures.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qv::test::Fixture;
using qv::test::FixturePath;
using qv::test::RunCli;
using qv::test::TempDir;

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  return files;
}

class ConversionFault : public testing::Test {
 protected:
  void SetUp() override { qv::test::FreshSettings(); }
};

// ---- a full disk ----------------------------------------------------------

enum class TFill { SmallTmpfs, FileSizeLimit };

// A tmpfs of `bytes` mounted on `dir` for the object's life; Mounted() is
// false where this process may not mount (no root).
class TSmallTmpfs {
 public:
  TSmallTmpfs(const fs::path& dir, int bytes) : dir_(dir) {
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~TSmallTmpfs() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  fs::path dir_;
  bool mounted_ = false;
};

// No file of this process may grow beyond `bytes` for the object's life; a
// write beyond fails with EFBIG instead of raising SIGXFSZ.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit saved_{};
  sighandler_t previousHandler_ = SIG_DFL;
};

class FullDisk : public ConversionFault, public testing::WithParamInterface<TFill> {};

// The file system fills up half-way through: the file fails with the
// system's reason, and what was written of it is deleted rather than left
// looking like a result. The source stays as it was.
TEST_P(FullDisk, ConversionFailsClearlyAndLeavesNoPartialOutput) {
  const TempDir out("qvfull");
  const TempDir sources("qvfullsrc");
  const fs::path source = sources / "clip.mov";
  fs::copy_file(FixturePath(Fixture::MovMpeg4Pcm), source);
  const std::string before = Bytes(source);
  constexpr int kRoom = 48 * 1024;  // a fraction of the output

  std::optional<TSmallTmpfs> tmpfs;
  std::optional<TFileSizeLimit> limit;
  const char* reason = nullptr;
  if (GetParam() == TFill::SmallTmpfs) {
    tmpfs.emplace(out.path(), kRoom);
    if (!tmpfs->Mounted()) GTEST_SKIP() << "this process cannot mount a tmpfs";
    reason = "No space left on device";
  } else {
    limit.emplace(kRoom);
    reason = "File too large";
  }
  const auto r = RunCli({"--convert", source.string(), "--out", out.path().string(), "--format", "0"});
  limit.reset();

  EXPECT_EQ(r.rc, qv::cli::kExitFailed) << r.out << r.err;
  EXPECT_NE(r.err.find(source.string() + ": "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("0 of 1 file converted, 1 failed"), std::string::npos) << r.out;
  EXPECT_TRUE(FilesIn(out.path()).empty());
  EXPECT_EQ(Bytes(source), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, FullDisk, testing::Values(TFill::SmallTmpfs, TFill::FileSizeLimit),
                         [](const testing::TestParamInfo<TFill>& p) {
                           return p.param == TFill::SmallTmpfs ? "SmallTmpfs" : "FileSizeLimit";
                         });

// ---- sources are never written --------------------------------------------

struct TSourceCase {
  const char* name;
  Fixture fixture;
  const char* fileName;  // the source's name in its folder
  int format;
  bool intoSourceFolder;
};
void PrintTo(const TSourceCase& c, std::ostream* os) {
  *os << c.name;
}

class SourceUntouched : public ConversionFault, public testing::WithParamInterface<TSourceCase> {};

// Whatever the format and the output folder, even the source's own folder
// with a source named like an earlier result, the source keeps every byte.
TEST_P(SourceUntouched, EveryByteOfTheSourceStays) {
  const TSourceCase& c = GetParam();
  const TempDir sources("qvsrc");
  const TempDir elsewhere("qvsrcout");
  const fs::path source = sources / c.fileName;
  fs::copy_file(FixturePath(c.fixture), source);
  const std::string before = Bytes(source);
  const fs::path out = c.intoSourceFolder ? sources.path() : elsewhere.path();

  const auto r = RunCli({"--convert", source.string(), "--out", out.string(), "--format",
                         std::to_string(c.format), "--option", "t=1"});
  EXPECT_EQ(r.rc, qv::cli::kExitOk) << r.err;
  EXPECT_EQ(Bytes(source), before);
  const std::vector<fs::path> files = FilesIn(out);
  ASSERT_EQ(files.size(), c.intoSourceFolder ? 2u : 1u);
  for (const fs::path& file : files) {
    if (file != source) EXPECT_GT(fs::file_size(file), 0u) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SourceUntouched,
    testing::Values(TSourceCase{"Mp4IntoItsFolder", Fixture::Mp4H264Aac, "clip.mp4", 0, true},
                    TSourceCase{"NamedLikeAResult", Fixture::Mp4H264Aac, "clip_(new).mp4", 103, true},
                    TSourceCase{"Mp3IntoItsFolder", Fixture::Mp3Audio, "tone.mp3", 200, true},
                    TSourceCase{"WavIntoItsFolder", Fixture::WavAudio, "tone.wav", 204, true},
                    TSourceCase{"MovIntoAvi", Fixture::MovMpeg4Pcm, "clip.mov", 104, false}),
    [](const testing::TestParamInfo<TSourceCase>& p) { return p.param.name; });

// ---- sources that change while the batch runs -----------------------------

enum class TChange { Cut, Remove };

struct TChangeCase {
  const char* name;
  TChange change;
  int which;  // 0: the file being converted, 1: the next one, not yet started
  bool changedFileConverts;
};
void PrintTo(const TChangeCase& c, std::ostream* os) {
  *os << c.name;
}

class SourceChanges : public ConversionFault, public testing::WithParamInterface<TChangeCase> {};

// Once the first file's conversion is under way, one source is cut to a
// third or removed. A cut file fails with that reason; a removed one is
// still read to its end through the open file (its data stays until the last
// reader closes it), so it converts completely. Either way the other file
// converts as usual.
TEST_P(SourceChanges, OnlyThatFileIsAffectedAndTheBatchGoesOn) {
  const TChangeCase& c = GetParam();
  const TempDir sources("qvchange");
  const TempDir out("qvchangeout");
  const fs::path first = sources / "first.mov", second = sources / "second.mov";
  fs::copy_file(FixturePath(Fixture::MovMpeg4Pcm), first);
  fs::copy_file(FixturePath(Fixture::MovMpeg4Pcm), second);
  const fs::path changed = c.which == 0 ? first : second;
  const fs::path firstOutput = out / "first_(new).mp4";

  std::atomic<bool> done{false}, applied{false};
  std::thread changer([&] {
    // Real-time reading makes each file take three seconds.
    while (!done && !(fs::exists(firstOutput) && fs::file_size(firstOutput) > 0))
      std::this_thread::sleep_for(5ms);
    if (done) return;
    std::this_thread::sleep_for(200ms);
    if (c.change == TChange::Cut)
      fs::resize_file(changed, fs::file_size(changed) / 3);
    else
      fs::remove(changed);
    applied = true;
  });
  const auto r = RunCli({"--convert", first.string(), second.string(), "--out", out.path().string(),
                         "--format", "0", "--input-option", "re=1"});
  done = true;
  changer.join();
  ASSERT_TRUE(applied) << r.err;

  const fs::path untouched = c.which == 0 ? second : first;
  const auto decoded = [&](const fs::path& source) {
    return qv::test::DecodeMediaFully(out / (source.stem().string() + "_(new).mp4"));
  };
  const qv::test::MediaFacts other = decoded(untouched);
  ASSERT_NE(other.First(AVMEDIA_TYPE_VIDEO), nullptr);
  EXPECT_NEAR(other.First(AVMEDIA_TYPE_VIDEO)->endTime, 3.0, 0.2);
  EXPECT_EQ(other.First(AVMEDIA_TYPE_VIDEO)->decodeErrors, 0);
  if (c.changedFileConverts) {
    EXPECT_EQ(r.rc, qv::cli::kExitOk) << r.err;
    EXPECT_NE(r.out.find("2 of 2 files converted"), std::string::npos) << r.out;
    const qv::test::MediaFacts facts = decoded(changed);
    ASSERT_NE(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_NEAR(facts.First(AVMEDIA_TYPE_VIDEO)->endTime, 3.0, 0.2);
  } else {
    EXPECT_EQ(r.rc, qv::cli::kExitFailed) << r.err;
    EXPECT_NE(r.out.find("1 of 2 files converted, 1 failed"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(changed.string() + ": the file was cut while it was being read"), std::string::npos)
        << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, SourceChanges,
                         testing::Values(TChangeCase{"CutWhileConverted", TChange::Cut, 0, false},
                                         TChangeCase{"CutBeforeItsTurn", TChange::Cut, 1, false},
                                         TChangeCase{"RemovedWhileConverted", TChange::Remove, 0, true},
                                         TChangeCase{"RemovedBeforeItsTurn", TChange::Remove, 1, true}),
                         [](const testing::TestParamInfo<TChangeCase>& p) { return p.param.name; });

}  // namespace
