// The rubber-band rectangle's behaviour without a window: its bounds in the
// parent's coordinates, the zones of its eight handles and its inside, and
// the drag rules (never smaller than 10 x 10). The widget feeds it the
// pointer in its own coordinates and moves itself to Bounds().
#pragma once

#include "editing/CropGeometry.h"

namespace qv {

// Zones of the rectangle, in the order of their values.
enum TTrackerZone {
  tzLeft,         // 0: left edge handle
  tzRight,        // 1: right edge handle
  tzTop,          // 2: top edge handle
  tzBottom,       // 3: bottom edge handle
  tzTopLeft,      // 4
  tzTopRight,     // 5
  tzBottomLeft,   // 6
  tzBottomRight,  // 7
  tzMove,         // 8: inside the frame
  tzNone,         // 9
};

// The pointer shape of each zone.
enum class TTrackerCursor { Default, SizeHorizontal, SizeVertical, SizeFDiag, SizeBDiag, SizeAll };
TTrackerCursor CursorOfZone(TTrackerZone zone);

class TTrackerGeometry {
 public:
  static constexpr int kHandle = 5;  // handle squares are 5 x 5
  static constexpr int kDefaultSize = 65;

  TTrackerGeometry() = default;

  const TBounds& Bounds() const { return bounds_; }
  // Sets the bounds, each size at least 10.
  void SetBounds(const TBounds& bounds);

  // The zone under a point in the rectangle's own coordinates; corners win
  // over edges, handles over the inside.
  TTrackerZone ZoneAt(int x, int y) const;
  // The handle square of zones 0..7 in the rectangle's own coordinates.
  TIntRect HandleRect(TTrackerZone zone) const;
  // (2, 2) - (W - 2, H - 2) in own coordinates.
  TIntRect InnerRect() const;
  // The inner rectangle in the parent's coordinates.
  TIntRect FrameRect() const;

  // A left-button press at (x, y), own coordinates.
  void MouseDown(int x, int y);
  // The pointer at (x, y) in the rectangle's own coordinates at the time of
  // the event; changes the bounds as the zone of the press says.
  void MouseMove(int x, int y);
  // Ends a drag; true when the bounds differ from those at the press (false
  // without a press).
  bool MouseUp();

  TTrackerZone DragZone() const { return dragZone_; }
  int LastX() const { return lastX_; }
  int LastY() const { return lastY_; }

 private:
  TBounds bounds_{0, 0, kDefaultSize, kDefaultSize};
  TBounds downBounds_;
  TTrackerZone dragZone_ = tzNone;
  int lastX_ = -1, lastY_ = -1;
  bool pressed_ = false;
};

}  // namespace qv
