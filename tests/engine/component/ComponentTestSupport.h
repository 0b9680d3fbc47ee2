// Shared set-up of the component tests: the conversion libraries, a plain
// main-thread dispatcher on the test's thread, a component, a recorder of its
// terminate records, and small conversions of the media fixtures.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/component/ConvertEngine.h"
#include "engine/runtime/MainThread.h"
#include "support/Fixtures.h"
#include "support/LibraryTest.h"

namespace qv::test {

// One OnTerminate call.
struct TEnd {
  TTerminateInfo info;
  std::thread::id thread;
};

class ComponentTest : public LibraryTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path Out(const std::string& name) const { return dir_ / name; }

  // MPEG-4 video at 160x120 and MP2 audio in AVI: quick to make.
  static TOutputOptions SmallAvi();
  // Input options that read the input at its own pace ("re"), so a task
  // lasts as long as the part of the input it converts.
  static TInputOptions RealTime();
  // Output options of SmallAvi limited to `seconds` of the input.
  static TOutputOptions SmallAviFor(double seconds);

  // AddTask + SetOutputFile; the test fails (and -1 comes back) when either fails.
  int AddConversion(Fixture input, const std::string& output, const TOutputOptions& options = SmallAvi(),
                    const TInputOptions* inputOptions = nullptr);

  // Records every OnTerminate call; `also` (optional) runs after recording.
  void RecordEnds(std::function<void(const TTerminateInfo&)> also = nullptr);
  std::vector<TEnd> Ends();
  // Delivers main-thread calls until the final record has arrived; false
  // after `timeout`.
  bool WaitForFinal(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Delivers main-thread calls until `ready` holds; false after `timeout`.
  bool PumpUntil(const std::function<bool()>& ready,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));

  TempDir dir_{"qvcomponent"};
  TPlainDispatcher dispatcher_;
  std::unique_ptr<TConvertEngine> engine_;

 private:
  std::mutex endsMutex_;
  std::vector<TEnd> ends_;
};

// The indexes of the records, in order of delivery.
std::vector<int> Indexes(const std::vector<TEnd>& ends);

}  // namespace qv::test
