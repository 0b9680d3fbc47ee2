// Shared set-up of the transcoder tests: the engine test fixture (the
// conversion libraries, a log recorder, a temporary folder for outputs), a
// few media files of their own and helpers that configure and run one task.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/transcode/FFmpeg.h"
#include "support/Fixtures.h"
#include "support/LibraryTest.h"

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

// Output options that choose the encoders (and extra options).
TOutputOptions Codecs(const char* video, const char* audio, const std::string& ext = "");

class TranscoderTest : public EngineTest {
 protected:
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
                     const TOutputOptions* outputOptions = nullptr,
                     const TInputOptions* inputOptions = nullptr);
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
