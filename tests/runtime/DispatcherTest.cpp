#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/runtime/CodecLock.h"
#include "engine/runtime/MainThread.h"

namespace {

class DispatcherTest : public testing::Test {
 protected:
  void SetUp() override { qv::SetMainThreadDispatcher(&dispatcher_); }
  void TearDown() override { qv::SetMainThreadDispatcher(nullptr); }
  // Delivers main-thread calls until `done`.
  void PumpUntil(const std::atomic<bool>& done) {
    while (!done) dispatcher_.WaitAndProcess(std::chrono::milliseconds(5));
  }
  qv::TPlainDispatcher dispatcher_;
};

TEST_F(DispatcherTest, WorkerCallsRunOnTheMainThreadAndTheWorkerWaits) {
  const auto mainId = std::this_thread::get_id();
  std::thread::id ranOn;
  bool ranBeforeReturn = false;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    bool ran = false;
    RunInMainThread([&] {
      ranOn = std::this_thread::get_id();
      ran = true;
    });
    ranBeforeReturn = ran;
    done = true;
  });
  PumpUntil(done);
  worker.join();
  EXPECT_EQ(ranOn, mainId);
  EXPECT_TRUE(ranBeforeReturn);
}

TEST_F(DispatcherTest, PostedCallsRunLaterOnTheMainThreadInOrder) {
  const auto mainId = std::this_thread::get_id();
  std::vector<int> order;
  std::vector<std::thread::id> ranOn;
  std::thread worker([&] {
    qv::PostToMainThread([&] { order.push_back(1), ranOn.push_back(std::this_thread::get_id()); });
    qv::PostToMainThread([] { throw std::runtime_error("nobody waits for this"); });
    qv::PostToMainThread([&] { order.push_back(3), ranOn.push_back(std::this_thread::get_id()); });
  });
  worker.join();  // the worker did not wait for the calls
  EXPECT_TRUE(order.empty());
  dispatcher_.ProcessPending();
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  for (const auto& id : ranOn) EXPECT_EQ(id, mainId);
  // On the main thread a posted call runs at once.
  qv::PostToMainThread([&] { order.push_back(4); });
  EXPECT_EQ(order.back(), 4);
}

TEST_F(DispatcherTest, MainThreadCallsRunDirectlyAndErrorsReachTheCaller) {
  int calls = 0;
  RunInMainThread([&] { ++calls; });
  EXPECT_EQ(calls, 1);

  std::atomic<bool> done{false};
  std::string caught;
  std::thread worker([&] {
    try {
      RunInMainThread([] { throw std::runtime_error("handler failed"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    done = true;
  });
  PumpUntil(done);
  worker.join();
  EXPECT_EQ(caught, "handler failed");
}

TEST_F(DispatcherTest, MainThreadWaitingForTheCodecLockKeepsDeliveringCalls) {
  // A worker holds the codec lock and needs the main thread (a library that
  // logs while a codec opens); the main thread meanwhile wants the lock.
  std::atomic<bool> holding{false}, done{false};
  bool delivered = false;
  std::thread worker([&] {
    qv::TCodecLock lock;
    holding = true;
    RunInMainThread([&] { delivered = true; });
    done = true;
  });
  while (!holding) std::this_thread::yield();
  { qv::TCodecLock lock; }
  worker.join();
  EXPECT_TRUE(delivered);
  EXPECT_TRUE(done);
}

// A call that waits on the main thread for a second worker, whose own call
// was queued right behind it, must still get that call delivered.
TEST_F(DispatcherTest, CallThatWaitsOnTheMainThreadFindsTheCallsQueuedBehindIt) {
  std::atomic<bool> firstQueued{false}, secondDone{false}, firstDone{false};
  std::thread second;
  std::thread first([&] {
    RunInMainThread([&] {
      qv::WaitPumping([&] { return secondDone.load(); });
    });
    firstDone = true;
  });
  second = std::thread([&] {
    while (!firstQueued) std::this_thread::yield();
    RunInMainThread([] {});
    secondDone = true;
  });
  // Let both calls queue up before the main thread takes any of them.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  firstQueued = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  PumpUntil(firstDone);
  first.join();
  second.join();
  EXPECT_TRUE(secondDone);
}

TEST(Dispatcher, WithoutDispatcherCallsRunOnTheCallingThread) {
  std::thread::id ranOn;
  std::thread worker([&] { RunInMainThread([&] { ranOn = std::this_thread::get_id(); }); });
  const auto workerId = worker.get_id();
  worker.join();
  EXPECT_EQ(ranOn, workerId);
  ProcessPendingMessages();  // nothing to do, and no harm
}

}  // namespace
