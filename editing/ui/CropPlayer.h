// What the crop dialog needs of a player: open a file and play it with the
// picture hook on, the usual controls, and four events. A player component
// plugs in through an adapter; tests give the dialog pictures through a
// fake without any decoding.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/runtime/FrameBitmap.h"

namespace qv {

// The player's states as the dialog sees them.
enum class TCropPlayState { Play, Pause, Resume, Step, Stop, End };

class ICropPlayer {
 public:
  virtual ~ICropPlayer() = default;

  // Opens the file and starts playing it, with the hook on. False when the
  // file cannot be played.
  virtual bool Open(const std::string& fileName) = 0;
  // Facts of the open file: a video stream and its frame size.
  virtual bool HasVideo() const = 0;
  virtual int VideoWidth() const = 0;
  virtual int VideoHeight() const = 0;

  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual bool IsPaused() const = 0;
  // Stops and closes the file; returns when no hook call is in progress.
  virtual void Stop() = 0;
  // µs from the start; returns at once.
  virtual void Seek(int64_t position) = 0;
  virtual void SetVolume(int volume) = 0;  // 0..128
  virtual void SetMute(bool mute) = 0;

  // Delivered on the main thread: the file is open (duration in µs, -1 or 0
  // when unknown), the position moved (µs), the state changed.
  std::function<void(int64_t duration)> OnFileOpen;
  std::function<void(int64_t position)> OnPosition;
  std::function<void(TCropPlayState state)> OnState;
  // Called on the player's decoding thread for every picture (24-bit, the
  // video's size) while the player's surface is locked; must only copy it.
  std::function<void(const TFrameBitmap& picture, int64_t pts)> OnHook;
};

using TCropPlayerFactory = std::function<std::unique_ptr<ICropPlayer>()>;

}  // namespace qv
