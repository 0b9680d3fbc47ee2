/*
 * Provides the process-wide recursive codec mutex, created on first use, and its guard; on the
 * main thread the guard polls try_lock, pumping pending messages with a 1 ms sleep between tries,
 * rather than blocking.
 */
#include "engine/runtime/CodecLock.h"

#include <chrono>
#include <thread>

#include "engine/runtime/MainThread.h"

namespace qv {

std::recursive_mutex& CodecMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

TCodecLock::TCodecLock() {
  std::recursive_mutex& m = CodecMutex();
  if (!IsMainThread()) {
    m.lock();
    return;
  }
  while (!m.try_lock()) {
    ProcessPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TCodecLock::~TCodecLock() { CodecMutex().unlock(); }

}  // namespace qv
