// Shared set-up of the transcoder tests: the conversion libraries, a log
// recorder, a temporary folder for outputs, a few media files of their own
// and helpers that configure and run one task.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/FFmpeg.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace qv::test {

// Media written for these tests, once per process.
enum class TranscoderFile {
  Long,       // "long.mp4": 16 s of MPEG-4 160x120 at 25 fps (a key frame every 12) and AAC
  Subtitles,  // "lines.srt": three subtitle lines
};
const std::filesystem::path& TranscoderFilePath(TranscoderFile file);

// What one run reported.
struct TRunResult {
  bool finished = false;
  bool failed = false;
  std::string error;
  int terminateCalls = 0;
  std::vector<TProgressInfo> progress;
};

class TranscoderTest : public testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path Out(const std::string& name) const { return dir_ / name; }

  // A task with `input` opened and `output` added; the test fails (and the
  // result is null) when either step fails.
  std::unique_ptr<TFFmpeg> MakeTask(const std::filesystem::path& input, const std::filesystem::path& output,
                                    const TOutputOptions* outputOptions = nullptr,
                                    const TInputOptions* inputOptions = nullptr);
  // Runs the task on this thread, recording progress and the terminate call.
  // `onProgress` (optional) sees every report first.
  TRunResult RunTask(TFFmpeg& task, int64_t progressInterval = 0,
                     std::function<void(TFFmpeg&, const TProgressInfo&)> onProgress = nullptr);
  // MakeTask + RunTask.
  TRunResult Convert(const std::filesystem::path& input, const std::filesystem::path& output,
                     const TOutputOptions* outputOptions = nullptr, const TInputOptions* inputOptions = nullptr);

  // The lines logged so far that contain `part`.
  std::vector<std::string> Logged(const std::string& part);

  TempDir dir_{"qvtranscode"};

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Expectations on a converted file, checked by probing and decoding it all.
struct TExpected {
  std::string demuxer;     // AVInputFormat name
  std::string videoCodec;  // empty: no video stream
  int width = 0, height = 0;
  std::string audioCodec;  // empty: no audio stream
  double durationSec = 0;  // of each stream, within one frame
};
// Checks a converted file; returns its facts for further checks.
MediaFacts ExpectMedia(const std::filesystem::path& file, const TExpected& expected);

}  // namespace qv::test
