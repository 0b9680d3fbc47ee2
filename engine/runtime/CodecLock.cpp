#include "engine/runtime/CodecLock.h"

#include <chrono>

#include "engine/runtime/MainThread.h"

namespace qv {

std::recursive_timed_mutex& CodecMutex() {
  static std::recursive_timed_mutex mutex;
  return mutex;
}

TCodecLock::TCodecLock() {
  std::recursive_timed_mutex& m = CodecMutex();
  if (!IsMainThread()) {
    m.lock();
    return;
  }
  while (!m.try_lock_for(std::chrono::milliseconds(5))) ProcessPendingMessages();
}

TCodecLock::~TCodecLock() { CodecMutex().unlock(); }

}  // namespace qv
