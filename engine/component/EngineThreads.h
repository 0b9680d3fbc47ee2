// The threads of the conversion component: a task's worker (TConvertThread),
// the short-lived thread that sends the terminate notification of a task
// stopped before it ran (TDoTerminateThread), and the component's delivery
// thread that hands terminate records to the application in order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/options/EngineRecords.h"

namespace qv {

// A manual-reset event.
class TDoneEvent {
 public:
  void Reset();
  void Set();
  bool IsSet() const { return set_.load(); }
  // Waits until the event is set; on the main thread in short cycles that
  // keep delivering main-thread calls, so a thread waiting for the main
  // thread can get on and set it.
  void Wait();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> set_{false};
};

// A thread of one task: created suspended, runs `body` once resumed, then
// sets `done` as the very last thing it does with the task. The object waits
// for the thread when it is destroyed, so it must not be destroyed by the
// thread itself.
class TTaskThread {
 public:
  TTaskThread(std::function<void()> body, TDoneEvent& done);
  ~TTaskThread();
  TTaskThread(const TTaskThread&) = delete;
  TTaskThread& operator=(const TTaskThread&) = delete;

  // Starts the thread (once; later calls do nothing).
  void Resume();

 private:
  std::function<void()> body_;
  TDoneEvent& done_;
  std::thread thread_;
};

// The worker thread of one task: runs the conversion.
class TConvertThread final : public TTaskThread {
 public:
  using TTaskThread::TTaskThread;
};

// Sends the terminate notification of a task that is stopped before it ever
// ran, so that the stopping thread does not run the task's clean-up itself.
class TDoTerminateThread final : public TTaskThread {
 public:
  using TTaskThread::TTaskThread;
};

// One thread per component that calls the application's terminate handler
// with the records posted to it, one at a time and in the order they were
// posted (the last task's record before the final one).
class TTerminateDeliveryThread {
 public:
  explicit TTerminateDeliveryThread(std::function<void(const TTerminateInfo&)> deliver);
  // Delivers the records still queued, then ends the thread (waiting for it
  // as TDoneEvent::Wait does).
  ~TTerminateDeliveryThread();
  TTerminateDeliveryThread(const TTerminateDeliveryThread&) = delete;
  TTerminateDeliveryThread& operator=(const TTerminateDeliveryThread&) = delete;

  void Post(const TTerminateInfo& info);

 private:
  void Loop();

  std::function<void(const TTerminateInfo&)> deliver_;
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<TTerminateInfo> queue_;
  bool quit_ = false;
  TDoneEvent ended_;
  std::thread thread_;
};

}  // namespace qv
