/*
 * Sets up and tears down each component test and gives it helpers to drive conversions. SetUp
 * installs the test's own dispatcher as the main-thread dispatcher, quietens the logger and
 * creates a fresh engine, and TearDown destroys the engine before removing the dispatcher.
 * RecordEnds hooks OnTerminate and stores each record with the calling thread under a mutex.
 * PumpUntil and WaitForFinal deliver queued main-thread calls on the test thread while they poll
 * that list.
 */
#include "ComponentTestSupport.h"

#include "engine/runtime/FFLogger.h"

namespace qv::test {

void ComponentTest::SetUp() {
  SetMainThreadDispatcher(&dispatcher_);
  FFLogger()->SetLogLevel(llError);
  FFLogger()->SetTriggerEventInMainThread(false);
  engine_ = std::make_unique<TConvertEngine>();
}

void ComponentTest::TearDown() {
  // The engine is destroyed while the dispatcher is still installed, and only then is the
  // dispatcher removed.
  engine_.reset();
  SetMainThreadDispatcher(nullptr);
}

TOutputOptions ComponentTest::SmallAvi() {
  TOutputOptions o;
  o.FileFormat = "avi";
  o.VideoCodec = "mpeg4";
  o.AudioCodec = "mp2";
  o.FrameSize = "160x120";
  return o;
}

TOutputOptions ComponentTest::SmallAviFor(double seconds) {
  TOutputOptions o = SmallAvi();
  // Converts seconds to microseconds: 0.6 gives 600000.
  o.RecordingTime = static_cast<int64_t>(seconds * 1e6);
  return o;
}

TInputOptions ComponentTest::RealTime() {
  TInputOptions o;
  o.ExtOptions = "re=1";
  return o;
}

int ComponentTest::AddConversion(Fixture input, const std::string& output, const TOutputOptions& options,
                                 const TInputOptions* inputOptions) {
  const int index = engine_->AddTask(FixturePath(input).string(), inputOptions);
  if (index < 0) {
    ADD_FAILURE() << "AddTask: " << engine_->LastErrorMessage();
    return -1;
  }
  if (!engine_->SetOutputFile(index, Out(output).string(), &options)) {
    ADD_FAILURE() << "SetOutputFile: " << engine_->LastErrorMessage();
    return -1;
  }
  return index;
}

void ComponentTest::RecordEnds(std::function<void(const TTerminateInfo&)> also) {
  engine_->OnTerminate = [this, also](TCustomConvertEngine*, const TTerminateInfo& info) {
    {
      std::lock_guard lock(endsMutex_);
      // The thread id is stored so tests can check which thread delivered each record.
      ends_.push_back({info, std::this_thread::get_id()});
    }
    // Runs outside the lock, so `also` may call Ends without deadlocking.
    if (also) also(info);
  };
}

std::vector<TEnd> ComponentTest::Ends() {
  std::lock_guard lock(endsMutex_);
  return ends_;
}

bool ComponentTest::PumpUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    // The deadline is checked only between waits, so the call can overrun by one 5 ms wait plus a
    // call to ready.
    if (std::chrono::steady_clock::now() > until) return false;
    dispatcher_.WaitAndProcess(std::chrono::milliseconds(5));
  }
  return true;
}

bool ComponentTest::WaitForFinal(std::chrono::milliseconds timeout) {
  return PumpUntil(
      [this] {
        std::lock_guard lock(endsMutex_);
        for (const TEnd& e : ends_)
          if (e.info.TaskIndex == -1) return true;
        return false;
      },
      timeout);
}

std::vector<int> Indexes(const std::vector<TEnd>& ends) {
  std::vector<int> indexes;
  for (const TEnd& e : ends) indexes.push_back(e.info.TaskIndex);
  return indexes;
}

}  // namespace qv::test
