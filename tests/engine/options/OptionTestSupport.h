// Shared set-up of the option tests: the conversion libraries loaded, the
// logger's lines collected, and a task whose output files, streams and
// opened inputs are played by the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/options/TaskOptions.h"
#include "engine/runtime/FFmpegException.h"
#include "engine/runtime/FFmpegLoader.h"
#include "support/LogRecorder.h"

namespace qv::test {

class TTestTask : public TTaskOptions {
 public:
  int outputFiles = 0;
  std::vector<AVMediaType> newStreams;
  // What each new stream would be made of: "video mpeg4 320x240 scale=..." or
  // "audio mp2".
  std::vector<std::string> streamSettings;
  std::vector<AVRational> inputRates;

  // An input state as opening a 720x576 PAL file leaves it.
  void OpenPalInput() {
    State().frameWidth = 720;
    State().frameHeight = 576;
    State().frameRate = {25, 1};
  }

 protected:
  int OutputFileCount() const override { return outputFiles; }
  void NewStream(AVMediaType type) override {
    newStreams.push_back(type);
    const TOptionState& s = State();
    if (type == AVMEDIA_TYPE_VIDEO)
      streamSettings.push_back("video " + s.videoCodecName + " " + std::to_string(s.frameWidth) + "x" +
                               std::to_string(s.frameHeight) + " " + s.videoFilters);
    else if (type == AVMEDIA_TYPE_AUDIO)
      streamSettings.push_back("audio " + s.audioCodecName);
    else
      streamSettings.push_back("subtitle " + s.subtitleCodecName);
  }
  std::vector<AVRational> InputVideoFrameRates() const override { return inputRates; }
};

class OptionTest : public testing::Test {
 protected:
  // Loaded for every test: one of them unloads the libraries.
  void SetUp() override {
    ASSERT_TRUE(FFLoader().LoadLibraries(ConversionLibrarySet)) << FFLoader().LastErrorMessage();
  }

  // The lines logged so far at `level` (all levels with llQuiet) that contain `part`.
  std::vector<std::string> Logged(const std::string& part, TLogLevel level = llQuiet) const {
    return log_.Logged(part, level);
  }
  void ClearLog() { log_.Clear(); }

  // The message of the FFmpegException that `call` raises ("" when none).
  template <class F>
  static std::string ErrorOf(F&& call) {
    try {
      call();
    } catch (const FFmpegException& e) {
      return e.what();
    }
    return {};
  }

  static std::string Get(void* object, const char* name) {
    uint8_t* text = nullptr;
    if (ff::av_opt_get(object, name, 0, &text) < 0) return "<unset>";
    std::string value = reinterpret_cast<char*>(text);
    ff::av_free(text);
    return value;
  }

  TLogRecorder log_{llVerbose};
};

}  // namespace qv::test
