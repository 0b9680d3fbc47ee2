#include "engine/component/EngineThreads.h"

#include <utility>

#include "engine/runtime/MainThread.h"

namespace qv {

void TDoneEvent::Reset() {
  std::lock_guard lock(mutex_);
  set_.store(false);
}

void TDoneEvent::Set() {
  std::lock_guard lock(mutex_);
  set_.store(true);
  changed_.notify_all();
}

void TDoneEvent::Wait() {
  if (IsMainThread()) {
    WaitPumping([this] { return IsSet(); });
    return;
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return set_.load(); });
}

TTaskThread::TTaskThread(std::function<void()> body, TDoneEvent& done)
    : body_(std::move(body)), done_(done) {}

TTaskThread::~TTaskThread() {
  if (!thread_.joinable()) return;
  // The thread may still be on its way out after setting the event: wait for
  // the event first (delivering main-thread calls meanwhile), then join.
  done_.Wait();
  thread_.join();
}

void TTaskThread::Resume() {
  if (thread_.joinable()) return;
  done_.Reset();
  thread_ = std::thread([this] {
    body_();
    done_.Set();
  });
}

TTerminateDeliveryThread::TTerminateDeliveryThread(std::function<void(const TTerminateInfo&)> deliver)
    : deliver_(std::move(deliver)) {
  thread_ = std::thread([this] { Loop(); });
}

TTerminateDeliveryThread::~TTerminateDeliveryThread() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    posted_.notify_all();
  }
  // The last handler may be waiting for the main thread.
  ended_.Wait();
  thread_.join();
}

void TTerminateDeliveryThread::Post(const TTerminateInfo& info) {
  std::lock_guard lock(mutex_);
  queue_.push_back(info);
  posted_.notify_all();
}

void TTerminateDeliveryThread::Loop() {
  for (;;) {
    TTerminateInfo info;
    {
      std::unique_lock lock(mutex_);
      posted_.wait(lock, [this] { return quit_ || !queue_.empty(); });
      if (queue_.empty()) break;  // quit, and everything delivered
      info = std::move(queue_.front());
      queue_.pop_front();
    }
    deliver_(info);
  }
  ended_.Set();
}

}  // namespace qv
