/*
 * Runs a player's two per-file threads over one shared session. The play thread polls for quit or
 * a finished context, closes the context, then sets playThreadDone. The event thread hands queued
 * events to the deliver callback until psStop, an end-of-delivery entry, or a closed file with an
 * empty queue, then sets eventThreadDone. Each Join first waits for its thread's done flag while
 * serving main-thread calls, and only then joins.
 */
#include "player/PlayerThreads.h"

#include <exception>

#include "engine/runtime/FFLogger.h"
#include "engine/runtime/MainThread.h"

namespace {

// How often a waiting thread looks at the other ways of ending.
constexpr int kPollMs = 50;

}  // namespace

TEventThread::TEventThread(std::shared_ptr<qv::TPlayerSession> session, TDeliver deliver)
    : session_(std::move(session)), deliver_(std::move(deliver)) {
  thread_ = std::thread(&TEventThread::Execute, this);
}

TEventThread::~TEventThread() {
  Join();
}

void TEventThread::Join() {
  // A thread cannot join itself, so a call from the event thread returns without waiting.
  if (!thread_.joinable() || IsCurrentThread()) return;
  // Serving main-thread calls while waiting lets a delivery that waits for the main thread finish
  // before join blocks.
  qv::WaitPumping([this] { return session_->eventThreadDone.IsSet(); });
  thread_.join();
}

void TEventThread::Execute() {
  qv::TPlayerSession& s = *session_;
  for (;;) {
    const auto entry = s.events.WaitTake(kPollMs);
    if (!entry) {
      // psStop is always posted before the file counts as closed; a queue
      // found empty after that has nothing more to say.
      if (s.playThreadDone.IsSet() && s.events.Empty()) break;
      continue;
    }
    if (entry->kind == qv::TPlayerEventKind::EndOfDelivery) break;
    const bool stop = entry->kind == qv::TPlayerEventKind::State && entry->state == psStop;
    if (stop) s.stopTaken = true;
    try {
      deliver_(*entry);
    } catch (const std::exception& e) {
      FFLogger()->Log(this, llError, std::string("Error occurs in a player event: ") + e.what());
    } catch (...) {
      FFLogger()->Log(this, llError, "Error occurs in a player event");
    }
    if (stop) break;
  }
  s.eventThreadDone.Set();
}

TPlayThread::TPlayThread(std::shared_ptr<qv::TPlayerSession> session) : session_(std::move(session)) {
  thread_ = std::thread(&TPlayThread::Execute, this);
}

TPlayThread::~TPlayThread() {
  Join();
}

void TPlayThread::Join() {
  if (!thread_.joinable() || std::this_thread::get_id() == thread_.get_id()) return;
  qv::WaitPumping([this] { return session_->playThreadDone.IsSet(); });
  thread_.join();
}

void TPlayThread::Execute() {
  qv::TNoMainThreadWait noWait;  // the main thread waits for this thread
  qv::TPlayerSession& s = *session_;
  qv::TPlayContext& context = *s.context;
  // Checks every kPollMs: the loop ends when quit is signalled or the context has finished by
  // itself.
  while (!s.quit.Wait(kPollMs) && !context.Finished()) {
  }
  try {
    context.Close();
  } catch (const std::exception& e) {
    FFLogger()->Log(this, llFatal, std::string("PlayThread Exception: ") + e.what());
  }
  // Set only after Close, so the event thread's empty-queue check also sees every event Close
  // posted.
  s.playThreadDone.Set();
}
