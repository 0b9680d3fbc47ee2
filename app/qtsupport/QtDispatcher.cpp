#include "app/qtsupport/QtDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace qv {
namespace {

// One call handed to the main thread. The waiting side and the main thread
// meet on this mutex and condition variable rather than inside Qt, so the
// hand-over is ordered in a way thread checkers see: everything the caller
// did before handing over happens before the call, and the call happens
// before the caller goes on.
struct THandOver {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::exception_ptr error;

  void Finish(std::exception_ptr e) {
    std::lock_guard lock(mutex);
    if (done) return;
    done = true;
    error = std::move(e);
    finished.notify_all();
  }
};

// Part of the queued call's captures: when Qt drops the call without running
// it (its receiver went away), the caller is released all the same.
class TFinishOnDrop {
 public:
  explicit TFinishOnDrop(std::shared_ptr<THandOver> handOver) : handOver_(std::move(handOver)) {}
  TFinishOnDrop(TFinishOnDrop&&) = default;
  TFinishOnDrop& operator=(TFinishOnDrop&&) = default;
  ~TFinishOnDrop() {
    if (handOver_) handOver_->Finish(nullptr);
  }
  THandOver& operator*() const { return *handOver_; }

 private:
  std::shared_ptr<THandOver> handOver_;
};

}  // namespace

TQtDispatcher::TQtDispatcher(QObject* parent) : QObject(parent) {
  if (QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
}

bool TQtDispatcher::IsMainThread() const { return QThread::currentThread() == thread(); }

void TQtDispatcher::RunAndWait(const std::function<void()>& call) {
  if (IsMainThread()) {
    call();
    return;
  }
  auto handOver = std::make_shared<THandOver>();
  // Held while the call is posted: the main thread takes the mutex before it
  // runs the call, which is after this thread has started to wait.
  std::unique_lock lock(handOver->mutex);
  // The caller's stack stays alive until the call has finished, so the call
  // is captured by reference.
  QMetaObject::invokeMethod(
      this,
      [drop = TFinishOnDrop(handOver), &call]() {
        THandOver& h = *drop;
        { std::lock_guard enter(h.mutex); }
        std::exception_ptr error;
        try {
          call();
        } catch (...) {
          error = std::current_exception();
        }
        h.Finish(std::move(error));
      },
      Qt::QueuedConnection);
  handOver->finished.wait(lock, [&] { return handOver->done; });
  if (handOver->error) std::rethrow_exception(handOver->error);
}

void TQtDispatcher::ProcessPending() {
  if (!IsMainThread()) return;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace qv
