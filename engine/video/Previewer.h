// The preview window of a running task. The engine knows only the interface
// below; the application installs a factory that makes the toolkit's window
// (a small always-on-top tool window). Every call of a window runs on the
// main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/runtime/FrameBitmap.h"

namespace qv {

// The process-wide preview lock: held only to read or change the tasks'
// preview flags and their last-preview times, never while waiting for the
// main thread.
std::mutex& PreviewLock();

// Preview flags of a task.
inline constexpr int kPreviewWindow = 1;
inline constexpr int kPreviewBitmaps = 2;

class IPreviewWindow {
 public:
  virtual ~IPreviewWindow() = default;
  // Shows `bitmap` (the window's client area takes its size; the window
  // appears on the first call) with `caption` as its title. The bitmap is
  // valid only during the call.
  virtual void ShowPicture(const TFrameBitmap& bitmap, const std::string& caption) = 0;
};

// Makes a window; the window calls `closed` (on the main thread) when the
// user closes it. Runs on the main thread.
using TPreviewWindowFactory = std::function<std::unique_ptr<IPreviewWindow>(std::function<void()> closed)>;

// Installs the factory of every task's preview window (empty removes it:
// previews then have no window to go to and the window flag is turned off).
void SetPreviewWindowFactory(TPreviewWindowFactory factory);
bool HasPreviewWindowFactory();

// A task's preview window. Show runs on the task's thread; the window itself
// is made, drawn and destroyed on the main thread.
class TPreviewer {
 public:
  TPreviewer();
  // Destroys the window on the main thread (waits for it there).
  ~TPreviewer();
  TPreviewer(const TPreviewer&) = delete;
  TPreviewer& operator=(const TPreviewer&) = delete;

  // Shows the bitmap with its time (µs) as caption, making the window on the
  // first call. False once the user closed the window, after Close, or when
  // no window can be made.
  bool Show(const TFrameBitmap& bitmap, int frameNumber, int64_t pts);
  // Any thread: no more pictures. On the main thread the window goes at once;
  // elsewhere it goes with the previewer.
  void Close();
  bool Closed() const { return state_->closed.load(); }

  int FrameNumber() const { return frameNumber_; }
  int64_t Pts() const { return pts_; }

 private:
  // Shared with the calls handed to the main thread.
  struct TState {
    std::atomic<bool> closed{false};
    std::unique_ptr<IPreviewWindow> window;  // main thread only
  };
  std::shared_ptr<TState> state_;
  bool windowMade_ = false;  // a window may exist on the main thread
  int frameNumber_ = 0;
  int64_t pts_ = 0;
};

}  // namespace qv
