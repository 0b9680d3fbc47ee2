// Priorities of the engine's worker threads. Linux has no per-thread priority
// levels for ordinary threads; each level is a nice value relative to the
// thread that started the run, and "idle" is the SCHED_IDLE policy.
#pragma once

enum TThreadPriority : int { tpIdle, tpLowest, tpLower, tpNormal };

namespace qv {

// The nice increment of a level (idle: the largest one, besides SCHED_IDLE).
int NiceIncrement(TThreadPriority priority);

// The calling thread's nice value.
int CurrentThreadNice();

// Gives the calling thread `priority` relative to the nice value `baseNice`
// (the starting thread's). Raising a priority above what the thread already
// has needs a privilege; without it the thread keeps what it has. Returns
// whether every change was accepted.
bool ApplyThreadPriority(TThreadPriority priority, int baseNice);

}  // namespace qv
