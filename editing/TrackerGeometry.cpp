/*
 * Computes the rubber-band rectangle's handle squares and zones from its bounds, and turns pointer
 * events into new bounds. MouseDown records the bounds and the zone under the press. Each
 * MouseMove measures the pointer against the last point and resizes or moves the rectangle through
 * SetBounds, which keeps each size at least kTrackerMinimum. MouseUp ends the drag and tells
 * whether anything changed. CursorOfZone maps a zone to the pointer shape the widget shows.
 */
#include "editing/TrackerGeometry.h"

#include <algorithm>

namespace qv {

// Opposite edges share a shape, as do opposite corners; tzNone and any other value fall back to
// Default.
TTrackerCursor CursorOfZone(TTrackerZone zone) {
  switch (zone) {
    case tzLeft:
    case tzRight:
      return TTrackerCursor::SizeHorizontal;
    case tzTop:
    case tzBottom:
      return TTrackerCursor::SizeVertical;
    case tzTopLeft:
    case tzBottomRight:
      return TTrackerCursor::SizeFDiag;
    case tzTopRight:
    case tzBottomLeft:
      return TTrackerCursor::SizeBDiag;
    case tzMove:
      return TTrackerCursor::SizeAll;
    case tzNone:
      break;
  }
  return TTrackerCursor::Default;
}

void TTrackerGeometry::SetBounds(const TBounds& b) {
  // Only the sizes are clamped; left and top pass through, so a shrink from the right or bottom
  // stops at the minimum with the left and top edges kept.
  bounds_ = TBounds{b.left, b.top, std::max(kTrackerMinimum, b.width), std::max(kTrackerMinimum, b.height)};
}

TIntRect TTrackerGeometry::HandleRect(TTrackerZone zone) const {
  const int w = bounds_.width, h = bounds_.height;
  // The middle handles start 3 pixels before the half size, rounded up: for w = 65, mw = 32 + 1 -
  // 3 = 30, a square over 30..35.
  const int mw = w / 2 + w % 2 - 3, mh = h / 2 + h % 2 - 3;
  auto square = [](int x, int y) { return TIntRect{x, y, x + kHandle, y + kHandle}; };
  switch (zone) {
    case tzLeft:
      return square(0, mh);
    case tzRight:
      return square(w - kHandle, mh);
    case tzTop:
      return square(mw, 0);
    case tzBottom:
      return square(mw, h - kHandle);
    case tzTopLeft:
      return square(0, 0);
    case tzTopRight:
      return square(w - kHandle, 0);
    case tzBottomLeft:
      return square(0, h - kHandle);
    case tzBottomRight:
      return square(w - kHandle, h - kHandle);
    default:
      return {};
  }
}

TIntRect TTrackerGeometry::InnerRect() const {
  return TIntRect{kTrackerInset, kTrackerInset, bounds_.width - kTrackerInset,
                  bounds_.height - kTrackerInset};
}

TIntRect TTrackerGeometry::FrameRect() const {
  return TIntRect{bounds_.left + kTrackerInset, bounds_.top + kTrackerInset, bounds_.Right() - kTrackerInset,
                  bounds_.Bottom() - kTrackerInset};
}

TTrackerZone TTrackerGeometry::ZoneAt(int x, int y) const {
  auto inside = [x, y](const TIntRect& r) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  };
  // Corners are tried before edges, so where squares overlap on a small rectangle the corner wins
  // (for h = 10 the left square spans y 2..7 and the top-left one 0..5); the inside is tested
  // last.
  for (TTrackerZone z :
       {tzTopLeft, tzBottomRight, tzBottomLeft, tzTopRight, tzLeft, tzRight, tzTop, tzBottom})
    if (inside(HandleRect(z))) return z;
  return inside(InnerRect()) ? tzMove : tzNone;
}

void TTrackerGeometry::MouseDown(int x, int y) {
  pressed_ = true;
  downBounds_ = bounds_;
  lastX_ = x;
  lastY_ = y;
  dragZone_ = ZoneAt(x, y);
}

void TTrackerGeometry::MouseMove(int x, int y) {
  // Without a press, or after a press outside every zone, moves change nothing.
  if (dragZone_ == tzNone) return;
  int dx = x - lastX_, dy = y - lastY_;
  const int w = bounds_.width, h = bounds_.height;
  // A left or top edge never pushes past the minimum size, however far the
  // pointer jumps in one step: the opposite edge stays where it is.
  const bool movesLeftEdge = dragZone_ == tzLeft || dragZone_ == tzTopLeft || dragZone_ == tzBottomLeft;
  const bool movesTopEdge = dragZone_ == tzTop || dragZone_ == tzTopLeft || dragZone_ == tzTopRight;
  // If kTrackerMinimum is 10, w = 20 with a jump of dx = 15 becomes dx = 10, leaving w = 10 with
  // the right edge in place.
  if (movesLeftEdge && w > kTrackerMinimum) dx = std::min(dx, w - kTrackerMinimum);
  if (movesTopEdge && h > kTrackerMinimum) dy = std::min(dy, h - kTrackerMinimum);
  const int left = bounds_.left, top = bounds_.top;
  // At the minimum size only an outward move (dx or dy ≤ 0) may move the left or top edge; an
  // inward one is dropped rather than shifting the rectangle.
  const bool widthFree = w > kTrackerMinimum || dx <= 0;
  const bool heightFree = h > kTrackerMinimum || dy <= 0;
  switch (dragZone_) {
    case tzLeft:
      // Moving the left or top edge moves the rectangle's origin with the pointer, so in own
      // coordinates the pointer keeps its offset and lastX_/lastY_ stay the reference; drags that
      // leave the origin in place update the last point, as tzRight does.
      if (widthFree) SetBounds({left + dx, top, w - dx, h});
      break;
    case tzRight:
      SetBounds({left, top, w + dx, h});
      lastX_ = x;
      break;
    case tzTop:
      if (heightFree) SetBounds({left, top + dy, w, h - dy});
      break;
    case tzBottom:
      SetBounds({left, top, w, h + dy});
      lastY_ = y;
      break;
    case tzTopLeft:
      // Each axis is judged alone: at the minimum width this corner can still move its top edge,
      // and the reverse.
      if (widthFree) {
        if (!heightFree)
          SetBounds({left + dx, top, w - dx, h});
        else
          SetBounds({left + dx, top + dy, w - dx, h - dy});
      } else if (heightFree) {
        SetBounds({left, top + dy, w, h - dy});
      }
      break;
    case tzTopRight:
      // The top part follows the tzTop rule and the right part is free; only lastX_ is updated
      // because the origin's y moves with the pointer.
      if (heightFree)
        SetBounds({left, top + dy, w + dx, h - dy});
      else
        SetBounds({left, top, w + dx, h});
      lastX_ = x;
      break;
    case tzBottomLeft:
      if (widthFree)
        SetBounds({left + dx, top, w - dx, h + dy});
      else
        SetBounds({left, top, w, h + dy});
      lastY_ = y;
      break;
    case tzBottomRight:
      SetBounds({left, top, w + dx, h + dy});
      lastX_ = x;
      lastY_ = y;
      break;
    case tzMove:
      // The whole rectangle follows the pointer, so the pointer stays at the press point in own
      // coordinates.
      SetBounds({left + dx, top + dy, w, h});
      break;
    case tzNone:
      break;
  }
}

bool TTrackerGeometry::MouseUp() {
  lastX_ = lastY_ = -1;
  dragZone_ = tzNone;
  const bool pressed = pressed_;
  pressed_ = false;
  // A press with no net change, such as a drag that returns to its start, gives false.
  return pressed && !(bounds_ == downBounds_);
}

}  // namespace qv
