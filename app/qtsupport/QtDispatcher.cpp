#include "app/qtsupport/QtDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace qv {

TQtDispatcher::TQtDispatcher(QObject* parent) : QObject(parent) {
  if (QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
}

bool TQtDispatcher::IsMainThread() const { return QThread::currentThread() == thread(); }

void TQtDispatcher::RunAndWait(const std::function<void()>& call) {
  if (IsMainThread()) {
    call();
    return;
  }
  std::exception_ptr error;
  // The caller's stack stays alive while it blocks, so the call is captured
  // by reference.
  QMetaObject::invokeMethod(
      this,
      [&] {
        try {
          call();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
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
