#include "engine/component/ThreadPriority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qv {
namespace {

pid_t ThisThread() {
  return static_cast<pid_t>(::syscall(SYS_gettid));
}

}  // namespace

int NiceIncrement(TThreadPriority priority) {
  switch (priority) {
    case tpIdle:
      return 19;
    case tpLowest:
      return 10;
    case tpLower:
      return 5;
    case tpNormal:
      break;
  }
  return 0;
}

int CurrentThreadNice() {
  // getpriority may legitimately return -1: errno tells an error apart.
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(ThisThread()));
  return errno == 0 ? nice : 0;
}

bool ApplyThreadPriority(TThreadPriority priority, int baseNice) {
  const pid_t tid = ThisThread();
  bool ok = true;

  // The policy first: leaving SCHED_IDLE is allowed only within the nice
  // limits, so the nice value follows once the policy is settled.
  sched_param param{};
  param.sched_priority = 0;
  const int wanted = priority == tpIdle ? SCHED_IDLE : SCHED_OTHER;
  if (::sched_getscheduler(tid) != wanted && ::sched_setscheduler(tid, wanted, &param) != 0) ok = false;

  const int nice = std::clamp(baseNice + NiceIncrement(priority), -20, 19);
  if (CurrentThreadNice() != nice && ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0)
    ok = false;
  return ok;
}

}  // namespace qv
