/*
 * Keeps one process-wide window factory behind its own mutex, and lets a task show bitmaps in a
 * window that is made and used only inside calls run on the main thread. The previewer shares its
 * state with those calls. The window's close callback reaches that state through a weak pointer,
 * so it writes nothing once the state is gone. Once the closed flag is set it is never cleared,
 * and Show returns false from then on.
 */
#include "engine/video/Previewer.h"

#include "engine/runtime/MainThread.h"
#include "engine/runtime/TextFunctions.h"

namespace qv {
namespace {

std::mutex factoryMutex;
TPreviewWindowFactory& Factory() {
  static TPreviewWindowFactory factory;
  return factory;
}

}  // namespace

std::mutex& PreviewLock() {
  static std::mutex lock;
  return lock;
}

void SetPreviewWindowFactory(TPreviewWindowFactory factory) {
  std::lock_guard lock(factoryMutex);
  Factory() = std::move(factory);
}

bool HasPreviewWindowFactory() {
  std::lock_guard lock(factoryMutex);
  return static_cast<bool>(Factory());
}

TPreviewer::TPreviewer() : state_(std::make_shared<TState>()) {}

TPreviewer::~TPreviewer() {
  if (!windowMade_) return;
  // The captured copy keeps the state alive while the main thread destroys the window.
  std::shared_ptr<TState> state = state_;
  try {
    RunInMainThread([state] { state->window.reset(); });
  } catch (...) {
    // A window that fails to go away must not stop the task's clean-up.
  }
}

bool TPreviewer::Show(const TFrameBitmap& bitmap, int frameNumber, int64_t pts) {
  if (state_->closed.load()) return false;
  frameNumber_ = frameNumber;
  pts_ = pts;
  std::shared_ptr<TState> state = state_;
  bool shown = false;
  try {
    // Set before the call, so the destructor still removes a window made by a call that then
    // threw.
    windowMade_ = true;
    RunInMainThread([&bitmap, &shown, state, pts] {
      if (state->closed.load()) return;
      if (!state->window) {
        TPreviewWindowFactory factory;
        {
          std::lock_guard lock(factoryMutex);
          // The factory is copied under the lock and called outside it.
          factory = Factory();
        }
        if (!factory) return;
        std::weak_ptr<TState> weak = state;
        state->window = factory([weak] {
          if (auto s = weak.lock()) s->closed.store(true);
        });
        if (!state->window) return;
      }
      state->window->ShowPicture(bitmap, TimeText(pts));
      shown = true;
    });
  } catch (...) {
    shown = false;
  }
  // Any failure marks the previewer closed, so later calls to Show return at once.
  if (!shown) state_->closed.store(true);
  return shown && !state_->closed.load();
}

void TPreviewer::Close() {
  state_->closed.store(true);
  // Elsewhere the window stays until the previewer is destroyed.
  if (IsMainThread()) state_->window.reset();
}

}  // namespace qv
