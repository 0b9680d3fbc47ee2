// The main-thread dispatcher of a Qt application: calls from other threads
// are queued to the thread of the application object, and the caller blocks
// until they have run.
#pragma once

#include <QObject>

#include "engine/runtime/MainThread.h"

namespace qv {

class TQtDispatcher : public QObject, public IMainThreadDispatcher {
 public:
  // Create on the main thread once the application object exists.
  explicit TQtDispatcher(QObject* parent = nullptr);

  bool IsMainThread() const override;
  void RunAndWait(const std::function<void()>& call) override;
  // Delivers queued calls and every pending event of the main thread.
  void ProcessPending() override;
  // Queued to the main thread's event loop.
  void Post(std::function<void()> call) override;
};

}  // namespace qv
