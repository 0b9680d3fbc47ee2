// What the player's tests share: the playback libraries with SDL's dummy
// audio driver, a sink that records what the play thread presents, and a
// collector that takes the player's events as a host's delivery thread would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/runtime/FFApi.h"
#include "player/PlayContext.h"
#include "player/PlayerEvents.h"
#include "player/VideoSink.h"

namespace qv::test {

// Loads the playback libraries (FFmpeg and SDL2) once per suite, with SDL's
// "dummy" audio driver.
class PlayerLibraryTest : public testing::Test {
 public:
  static void SetUpTestSuite();
};

struct TPresented {
  TPresentation where;
  double audioClock = 0;  // seconds from the start of the file, at presentation
  std::chrono::steady_clock::time_point at;
  int marker = -1;  // frame marker of the picture (-1 for waveforms)
  bool allBlack = false;
};

class TRecordingSink : public IVideoSink {
 public:
  void Present(const TFrameBitmap& picture, const TPresentation& where) override;
  // Set after Create: the context whose audio clock is recorded.
  void Watch(const TPlayContext* context) {
    std::lock_guard lock(mutex_);
    context_ = context;
  }
  std::vector<TPresented> All() const;
  // Presentations that are not redraws.
  std::vector<TPresented> New() const;
  size_t NewCount() const { return New().size(); }
  TFrameBitmap Last() const;

 private:
  mutable std::mutex mutex_;
  const TPlayContext* context_ = nullptr;
  std::vector<TPresented> all_;
  TFrameBitmap last_;
};

// Takes the events of a player's queue on a thread of its own.
class TEventCollector {
 public:
  explicit TEventCollector(TPlayerEventQueue& queue);
  ~TEventCollector();
  struct TEntry {
    TPlayerEvent event;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<TEntry> All() const;
  int CountState(TPlayState state) const;
  // Waits up to `ms` for a state; true when it came.
  bool WaitState(TPlayState state, int ms) const;

 private:
  TPlayerEventQueue& queue_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<TEntry> entries_;
  std::thread thread_;
};

// Polls `ready` every 10 ms for up to `ms` milliseconds.
bool WaitFor(const std::function<bool()>& ready, int ms);
void SleepMs(int ms);

// The frame index drawn into a fixture picture, read from a bitmap.
int BitmapMarker(const TFrameBitmap& bitmap);

}  // namespace qv::test
