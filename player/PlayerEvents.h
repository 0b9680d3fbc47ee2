// The states a player reports and the small per-player queue that carries
// positions and states from the play context's threads to the thread that
// delivers them to the host.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

enum TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };

namespace qv {

enum class TPlayerEventKind { Position = 1, State = 2, EndOfDelivery = 3 };

struct TPlayerEvent {
  TPlayerEventKind kind = TPlayerEventKind::Position;
  TPlayState state = psPlay;
  int64_t position = 0;  // µs
};

// A ring of 10 slots holding at most nine entries. A new entry of the same
// kind as the newest queued one replaces it (positions, or states, collapse
// to the latest); when the ring is full the oldest entry is dropped. Any
// thread may post; one thread takes.
class TPlayerEventQueue {
 public:
  void Post(const TPlayerEvent& event);
  void PostPosition(int64_t position) { Post({TPlayerEventKind::Position, psPlay, position}); }
  void PostState(TPlayState state) { Post({TPlayerEventKind::State, state, 0}); }
  void PostEndOfDelivery() { Post({TPlayerEventKind::EndOfDelivery, psPlay, 0}); }

  // The oldest entry, or nothing when the queue is empty.
  std::optional<TPlayerEvent> Take();
  // Waits until an entry is queued (at most `timeoutMs`, negative: no limit)
  // and takes it; nothing on time-out.
  std::optional<TPlayerEvent> WaitTake(int timeoutMs = -1);
  bool Empty() const;

 private:
  static constexpr int kSlots = 10;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  TPlayerEvent slots_[kSlots];
  int read_ = 0, write_ = 0;
};

}  // namespace qv
