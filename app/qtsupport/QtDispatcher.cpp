#include "app/qtsupport/QtDispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace qv {

TQtDispatcher::TQtDispatcher(QObject* parent) : QObject(parent) {
  if (QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
}

TQtDispatcher::~TQtDispatcher() {
  RunQueued();
}

bool TQtDispatcher::IsMainThread() const { return QThread::currentThread() == thread(); }

void TQtDispatcher::RunAndWait(const std::function<void()>& call) {
  if (IsMainThread()) {
    call();
    return;
  }
  TCall queued{&call};
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(&queued);
  }
  QCoreApplication::postEvent(this, new QEvent(QEvent::User));
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return queued.done; });
  if (queued.error) std::rethrow_exception(queued.error);
}

void TQtDispatcher::RunQueued() {
  for (;;) {
    TCall* call = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      call = queue_.front();
      queue_.pop_front();
    }
    std::exception_ptr error;
    try {
      (*call->fn)();
    } catch (...) {
      error = std::current_exception();
    }
    {
      // The error moves over: its last reference is dropped by the thread
      // that waited, whose access to it is ordered by this mutex.
      std::lock_guard lock(mutex_);
      call->error = std::move(error);
      call->done = true;
    }
    finished_.notify_all();
  }
}

bool TQtDispatcher::event(QEvent* e) {
  // The event itself is not looked at: it was made on the calling thread,
  // and only the queue carries what was handed over.
  RunQueued();
  return QObject::event(e);
}

void TQtDispatcher::Post(std::function<void()> call) {
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void TQtDispatcher::ProcessPending() {
  if (!IsMainThread()) return;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace qv
