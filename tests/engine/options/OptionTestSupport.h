// Shared set-up of the option tests: the conversion libraries loaded, the
// logger's lines collected, and a task whose output files, streams and
// opened inputs are played by the test.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/TaskOptions.h"
#include "engine/runtime/FFmpegException.h"
#include "engine/runtime/FFmpegLoader.h"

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

struct TLogLine {
  TLogLevel level;
  std::string text;
};

class OptionTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FFLoader().LoadLibraries(ConversionLibrarySet)) << FFLoader().LastErrorMessage();
    FFLogger()->SetLogLevel(llVerbose);
    FFLogger()->SetTriggerEventInMainThread(false);
    FFLogger()->OnLog = [this](const void*, uint32_t, TLogLevel level, const std::string& text) {
      std::lock_guard lock(mutex_);
      lines_.push_back({level, text});
    };
  }
  void TearDown() override {
    FFLogger()->OnLog = nullptr;
    FFLogger()->SetLogLevel(llInfo);
    FFLogger()->SetTriggerEventInMainThread(true);
  }

  // The lines logged so far at `level` (all levels with llQuiet) that contain `part`.
  std::vector<std::string> Logged(const std::string& part, TLogLevel level = llQuiet) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    for (const TLogLine& l : lines_)
      if ((level == llQuiet || l.level == level) && l.text.find(part) != std::string::npos)
        found.push_back(l.text);
    return found;
  }
  void ClearLog() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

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

  std::mutex mutex_;
  std::vector<TLogLine> lines_;
};

}  // namespace qv::test
