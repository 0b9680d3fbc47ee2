// Calls that must run on the main thread. The application installs a
// dispatcher (a Qt one in app/qtsupport, TPlainDispatcher for the command line
// and tests); without one, calls run on the calling thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace qv {

class IMainThreadDispatcher {
 public:
  virtual ~IMainThreadDispatcher() = default;
  virtual bool IsMainThread() const = 0;
  // Called from another thread: runs `call` on the main thread and returns
  // once it has run there. An exception of the call is rethrown here.
  virtual void RunAndWait(const std::function<void()>& call) = 0;
  // Called on the main thread: runs every call handed over so far (and, in a
  // window system, delivers the pending window events).
  virtual void ProcessPending() = 0;
  // Called from another thread: queues `call` for the main thread and
  // returns at once. A dispatcher that cannot queue runs it and waits.
  virtual void Post(std::function<void()> call) { RunAndWait(call); }
};

// Installs the dispatcher (nullptr removes it). The dispatcher must outlive
// every thread that may call RunInMainThread.
void SetMainThreadDispatcher(IMainThreadDispatcher* dispatcher);
IMainThreadDispatcher* MainThreadDispatcher();
// True on the dispatcher's main thread; false on any thread without a dispatcher.
bool IsMainThread();

// A dispatcher without a window system: the thread that creates it is the
// main thread, and handed-over calls run when that thread calls
// ProcessPending or WaitAndProcess.
class TPlainDispatcher : public IMainThreadDispatcher {
 public:
  TPlainDispatcher();
  // Runs the calls still queued, so no producing thread is left waiting.
  ~TPlainDispatcher() override;

  bool IsMainThread() const override;
  void RunAndWait(const std::function<void()>& call) override;
  void ProcessPending() override;
  void Post(std::function<void()> call) override;
  // Waits up to `timeout` for a call to arrive, then runs what is queued.
  // Returns whether anything ran.
  bool WaitAndProcess(std::chrono::milliseconds timeout);

 private:
  struct TCall {
    const std::function<void()>* fn;
    bool done = false;
    std::exception_ptr error;
    std::function<void()> posted;  // a posted call owns its function; nobody waits for it
  };
  std::thread::id mainThread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::condition_variable finished_;
  std::deque<TCall*> queue_;
};

// Marks the calling thread, for the scope's life, as one that must never
// wait for the main thread (the main thread may be waiting for it without
// taking calls). The logger hands such a thread's lines over without
// waiting.
class TNoMainThreadWait {
 public:
  TNoMainThreadWait();
  ~TNoMainThreadWait();
  TNoMainThreadWait(const TNoMainThreadWait&) = delete;
  TNoMainThreadWait& operator=(const TNoMainThreadWait&) = delete;

 private:
  bool previous_;
};
// False on a thread inside a TNoMainThreadWait scope.
bool MayWaitForMainThread();

// Runs `call` on the main thread: at once when already there (or without a
// dispatcher), otherwise queued without waiting.
void PostToMainThread(std::function<void()> call);

// Waits on the main thread in short cycles that keep delivering main-thread
// calls until `ready` returns true; on any other thread just polls `ready`.
void WaitPumping(const std::function<bool()>& ready);

}  // namespace qv

// Runs `call` on the main thread: directly when already there (or when no
// dispatcher is installed), otherwise hands it over and waits until it has run.
void RunInMainThread(const std::function<void()>& call);
// On the main thread: delivers every pending main-thread call and window event.
void ProcessPendingMessages();
