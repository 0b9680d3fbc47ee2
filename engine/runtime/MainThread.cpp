/*
 * Routes calls to one main thread through a dispatcher stored in an atomic global. The free
 * functions run a call on the caller when no dispatcher is installed or when already on the main
 * thread. TPlainDispatcher keeps one mutex-guarded queue of TCall pointers: RunAndWait queues a
 * stack record and blocks until the main thread marks it done, while Post queues a heap record
 * that the consumer deletes. The main thread drains the queue through ProcessPending, either
 * directly or via WaitAndProcess, WaitPumping or ProcessPendingMessages.
 */
#include "engine/runtime/MainThread.h"

#include <atomic>

namespace qv {
namespace {
std::atomic<IMainThreadDispatcher*> g_dispatcher{nullptr};
thread_local bool t_noMainThreadWait = false;
}  // namespace

// Saving the previous value lets scopes nest: an inner scope's destructor puts back true, and only
// the outermost one puts back false.
TNoMainThreadWait::TNoMainThreadWait() : previous_(t_noMainThreadWait) {
  t_noMainThreadWait = true;
}

TNoMainThreadWait::~TNoMainThreadWait() {
  t_noMainThreadWait = previous_;
}

bool MayWaitForMainThread() {
  return !t_noMainThreadWait;
}

void PostToMainThread(std::function<void()> call) {
  IMainThreadDispatcher* d = g_dispatcher.load();
  if (!d || d->IsMainThread())
    call();
  else
    d->Post(std::move(call));
}

void SetMainThreadDispatcher(IMainThreadDispatcher* dispatcher) { g_dispatcher.store(dispatcher); }

IMainThreadDispatcher* MainThreadDispatcher() { return g_dispatcher.load(); }

bool IsMainThread() {
  IMainThreadDispatcher* d = g_dispatcher.load();
  return d != nullptr && d->IsMainThread();
}

TPlainDispatcher::TPlainDispatcher() : mainThread_(std::this_thread::get_id()) {}

TPlainDispatcher::~TPlainDispatcher() { ProcessPending(); }

bool TPlainDispatcher::IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

void TPlainDispatcher::RunAndWait(const std::function<void()>& call) {
  if (IsMainThread()) {
    call();
    return;
  }
  // The record lives on this stack frame, which holds only because the wait below cannot return
  // before the main thread has set done under the same mutex.
  TCall item{&call};
  std::unique_lock lock(mutex_);
  queue_.push_back(&item);
  arrived_.notify_all();
  finished_.wait(lock, [&] { return item.done; });
  if (item.error) std::rethrow_exception(item.error);
}

void TPlainDispatcher::Post(std::function<void()> call) {
  if (IsMainThread()) {
    call();
    return;
  }
  // The heap record's fn points at its own posted member; ProcessPending runs it and then deletes
  // the record.
  auto* item = new TCall{nullptr};
  item->posted = std::move(call);
  item->fn = &item->posted;
  std::lock_guard lock(mutex_);
  queue_.push_back(item);
  arrived_.notify_all();
}

void TPlainDispatcher::ProcessPending() {
  // The calls are taken from the queue one at a time, so that a call that
  // waits on the main thread (and so processes pending calls itself) still
  // finds the ones queued behind it.
  size_t count;
  {
    std::lock_guard lock(mutex_);
    count = queue_.size();
  }
  // count is a snapshot, so calls queued while these run wait for the next round; the empty check
  // covers a nested ProcessPending that already drained the rest.
  for (; count > 0; --count) {
    TCall* c;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) break;
      c = queue_.front();
      queue_.pop_front();
    }
    if (c->posted) {
      // Nobody waits for a posted call: it goes with its own failure.
      try {
        c->posted();
      } catch (...) {
      }
      delete c;
      continue;
    }
    try {
      (*c->fn)();
    } catch (...) {
      c->error = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    c->done = true;
    finished_.notify_all();
  }
}

bool TPlainDispatcher::WaitAndProcess(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    // This is false on timeout with the queue still empty; the predicate also absorbs spurious
    // wake-ups.
    if (!arrived_.wait_for(lock, timeout, [&] { return !queue_.empty(); })) return false;
  }
  ProcessPending();
  return true;
}

void WaitPumping(const std::function<bool()>& ready) {
  // This is decided once: only the main thread delivers queued calls, once per 2 ms cycle, while
  // it waits.
  const bool pump = IsMainThread();
  while (!ready()) {
    if (pump) ProcessPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace qv

void RunInMainThread(const std::function<void()>& call) {
  qv::IMainThreadDispatcher* d = qv::MainThreadDispatcher();
  if (!d || d->IsMainThread()) {
    call();
  } else {
    d->RunAndWait(call);
  }
}

void ProcessPendingMessages() {
  qv::IMainThreadDispatcher* d = qv::MainThreadDispatcher();
  if (d && d->IsMainThread()) d->ProcessPending();
}
