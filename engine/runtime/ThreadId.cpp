/*
 * Returns the kernel thread id, fetched once per thread and cached thread-locally.
 */
#include "engine/runtime/ThreadId.h"

#include <unistd.h>

namespace qv {

uint32_t CurrentThreadId() noexcept {
  thread_local const uint32_t id = static_cast<uint32_t>(::gettid());
  return id;
}

}  // namespace qv
