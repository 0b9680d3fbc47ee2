// Id of the calling thread as the kernel knows it (gettid), the key of the
// logger's pending lines and the ThreadID of log events.
#pragma once

#include <cstdint>

namespace qv {
uint32_t CurrentThreadId() noexcept;
}
