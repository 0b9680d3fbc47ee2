// The process-wide codec lock, held around opening and closing decoders and
// encoders and around reading stream parameters, by the engine, the probe and
// the player alike. It is recursive, so an owner freed on an error path inside
// a locked section does not dead-lock.
//
// Never hold it across a call that waits for the main thread (an OnLog event
// delivered there, for instance): the main thread may itself be waiting for
// this lock. Taken on the main thread, the wait keeps delivering main-thread
// calls in short cycles.
#pragma once

#include <mutex>

namespace qv {

std::recursive_mutex& CodecMutex();

// Holds the codec lock for its lifetime.
class TCodecLock {
 public:
  TCodecLock();
  ~TCodecLock();
  TCodecLock(const TCodecLock&) = delete;
  TCodecLock& operator=(const TCodecLock&) = delete;
};

}  // namespace qv
