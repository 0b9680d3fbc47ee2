// The host's drawing area that a player shows its pictures on (the screen
// handle given to Open). A screen is a video sink that also knows its own
// size and tells the player that shows pictures on it when that size
// changes or when the screen goes away. Everything but Present runs on the
// main thread.
#pragma once

#include "player/VideoSink.h"

namespace qv {

class IPlayerScreen;

// The player side of a screen (main thread).
class IScreenOwner {
 public:
  virtual ~IScreenOwner() = default;
  // The drawing area is now width x height pixels.
  virtual void ScreenResized(IPlayerScreen* screen, int width, int height) = 0;
  // The screen is being destroyed (or taken by another player): no further
  // Present may reach it once this returns.
  virtual void ScreenGone(IPlayerScreen* screen) = 0;
};

class IPlayerScreen : public IVideoSink {
 public:
  // The size of the drawing area in pixels.
  virtual void ClientSize(int& width, int& height) const = 0;
  // The player that shows its pictures here from now on; null when it lets
  // go. A screen serves one player at a time: taking it tells the previous
  // owner ScreenGone.
  virtual void SetOwner(IScreenOwner* owner) = 0;
  virtual IScreenOwner* Owner() const = 0;
};

}  // namespace qv
