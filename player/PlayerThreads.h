// The two threads a player starts for every open file. Both belong to the
// player, which joins them before it frees what they use.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "player/FFPlay.h"

// Takes positions and states from the file's event queue and hands each to
// `deliver` until psStop was delivered, an end-of-delivery entry arrives,
// or the file is closed and nothing is left to deliver.
class TEventThread {
 public:
  using TDeliver = std::function<void(const qv::TPlayerEvent&)>;
  TEventThread(std::shared_ptr<qv::TPlayerSession> session, TDeliver deliver);
  // Joins (see Join).
  ~TEventThread();
  TEventThread(const TEventThread&) = delete;
  TEventThread& operator=(const TEventThread&) = delete;

  // Waits for the thread to end, delivering main-thread calls meanwhile
  // when called on the main thread.
  void Join();
  bool IsCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void Execute();

  std::shared_ptr<qv::TPlayerSession> session_;
  TDeliver deliver_;
  std::thread thread_;
};

// Waits until the player asks the file to end (or its play context ends by
// itself), then closes the play context on this thread: every thread of
// the file stops and psStop is posted. Signals the session's
// playThreadDone last.
class TPlayThread {
 public:
  explicit TPlayThread(std::shared_ptr<qv::TPlayerSession> session);
  // Joins (see Join).
  ~TPlayThread();
  TPlayThread(const TPlayThread&) = delete;
  TPlayThread& operator=(const TPlayThread&) = delete;

  void Join();

 private:
  void Execute();

  std::shared_ptr<qv::TPlayerSession> session_;
  std::thread thread_;
};
