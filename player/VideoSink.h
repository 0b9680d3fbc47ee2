// What a host implements to show a player's pictures. The play context has
// no window: its play thread hands the sink each picture to present and the
// rectangle it takes on the drawing surface (the rest of the surface is
// black).
#pragma once

#include <cstdint>

#include "engine/runtime/FrameBitmap.h"
#include "player/DisplayRect.h"

namespace qv {

struct TPresentation {
  int surfaceWidth = 0, surfaceHeight = 0;  // the drawing surface
  TDisplayRect rect;                        // where the picture goes, inside the surface
  int64_t pts = -1;       // the picture's time in µs from the start of the file; -1: unknown
  bool waveform = false;  // the picture is the waveform of a file without video
  bool repeat = false;    // a redraw of the picture presented before (expose, resize, paused)
};

class IVideoSink {
 public:
  virtual ~IVideoSink() = default;
  // Runs on the play thread. `picture` is valid only during the call: keep a
  // copy. Must not wait for the main thread (hand it a queued call instead).
  virtual void Present(const TFrameBitmap& picture, const TPresentation& where) = 0;
};

}  // namespace qv
