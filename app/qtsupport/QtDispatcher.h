// The main-thread dispatcher of a Qt application: calls from other threads
// are queued to the thread of the application object, and the caller blocks
// until they have run.
#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "engine/runtime/MainThread.h"

namespace qv {

class TQtDispatcher : public QObject, public IMainThreadDispatcher {
 public:
  // Create on the main thread once the application object exists.
  explicit TQtDispatcher(QObject* parent = nullptr);
  // Runs the calls still queued, so no producing thread is left waiting.
  ~TQtDispatcher() override;

  bool IsMainThread() const override;
  void RunAndWait(const std::function<void()>& call) override;
  // Delivers queued calls and every pending event of the main thread.
  void ProcessPending() override;
  // Queued to the main thread's event loop.
  void Post(std::function<void()> call) override;

 protected:
  // Any event posted to the dispatcher runs the queued calls.
  bool event(QEvent* e) override;

 private:
  // A call waiting in the queue; it lives on the stack of the waiting thread.
  struct TCall {
    const std::function<void()>* fn;
    bool done = false;
    std::exception_ptr error;
  };
  void RunQueued();

  // The calls and their results pass through this mutex and condition
  // variable rather than through Qt, so the hand-over orders the two threads
  // in a way the thread sanitizer sees: a real race across it is still
  // reported, and none is reported where there is none. Qt only carries a
  // plain event that says "look at the queue".
  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<TCall*> queue_;
};

}  // namespace qv
