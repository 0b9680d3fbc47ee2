// The rubber-band rectangle without a window: zones, drags and when a drag
// counts as a change.
#include <gtest/gtest.h>

#include "editing/TrackerGeometry.h"

namespace qv {
namespace {

TTrackerGeometry At(TBounds b) {
  TTrackerGeometry g;
  g.SetBounds(b);
  return g;
}

// Presses at (x, y), moves the pointer by the given steps (each in the
// rectangle's coordinates at that moment, as a widget that moves under the
// pointer sees them) and releases; returns whether a change was reported.
bool Drag(TTrackerGeometry& g, int x, int y, std::initializer_list<std::pair<int, int>> steps) {
  g.MouseDown(x, y);
  for (auto [dx, dy] : steps) {
    const TBounds before = g.Bounds();
    x += dx;
    y += dy;
    g.MouseMove(x, y);
    // The pointer stays put on the screen: its own coordinates follow the move.
    x -= g.Bounds().left - before.left;
    y -= g.Bounds().top - before.top;
  }
  return g.MouseUp();
}

TEST(TrackerGeometry, ZonesOfA65PixelSquare) {
  const TTrackerGeometry g;  // created at 65 x 65: MW = MH = 33 - 3 = 30
  EXPECT_EQ(g.Bounds(), (TBounds{0, 0, 65, 65}));
  struct Case {
    int x, y;
    TTrackerZone zone;
  };
  const Case cases[] = {
      {0, 0, tzTopLeft},   {4, 4, tzTopLeft},  {64, 64, tzBottomRight}, {2, 62, tzBottomLeft},
      {62, 2, tzTopRight}, {0, 30, tzLeft},    {4, 34, tzLeft},         {64, 32, tzRight},
      {30, 0, tzTop},      {34, 64, tzBottom}, {32, 32, tzMove},        {3, 3, tzTopLeft},
      {1, 10, tzNone},     {10, 1, tzNone},    {63, 20, tzNone},        {5, 5, tzMove},
      {2, 2, tzTopLeft},  // on the corner square and inside the inner rectangle: the corner wins
      {65, 65, tzNone},
  };
  for (const Case& c : cases) EXPECT_EQ(g.ZoneAt(c.x, c.y), c.zone) << c.x << "," << c.y;
  EXPECT_EQ(g.HandleRect(tzRight), (TIntRect{60, 30, 65, 35}));
  EXPECT_EQ(CursorOfZone(tzMove), TTrackerCursor::SizeAll);
  EXPECT_EQ(CursorOfZone(tzTopRight), TTrackerCursor::SizeBDiag);
  EXPECT_EQ(CursorOfZone(tzNone), TTrackerCursor::Default);
}

TEST(TrackerGeometry, NeverSmallerThanTenByTen) {
  TTrackerGeometry g = At({0, 0, 5, 3});
  EXPECT_EQ(g.Bounds(), (TBounds{0, 0, 10, 10}));
}

TEST(TrackerGeometry, LeftEdgeStopsAtTheMinimumAndComesBack) {
  TTrackerGeometry g = At({100, 100, 30, 40});
  // Dragging the left handle (0, MH) right by 25 in steps of 5.
  Drag(g, 1, 18, {{5, 0}, {5, 0}, {5, 0}, {5, 0}, {5, 0}});
  const TBounds stopped = g.Bounds();
  EXPECT_EQ(stopped, (TBounds{120, 100, 10, 40}));
  // Further to the right: nothing changes; back to the left always works.
  Drag(g, 1, 18, {{5, 0}});
  EXPECT_EQ(g.Bounds(), stopped);
  Drag(g, 1, 18, {{-15, 0}});
  EXPECT_EQ(g.Bounds().width, 25);
  EXPECT_EQ(g.Bounds().left, stopped.left - 15);
}

TEST(TrackerGeometry, OneLongStepPastTheMinimumKeepsTheOppositeEdge) {
  TTrackerGeometry g = At({100, 100, 30, 40});
  Drag(g, 1, 18, {{200, 0}});  // left handle, far beyond the right edge at once
  EXPECT_EQ(g.Bounds(), (TBounds{120, 100, 10, 40}));
  g = At({100, 100, 30, 40});
  Drag(g, 1, 1, {{200, 300}});  // top-left corner
  EXPECT_EQ(g.Bounds(), (TBounds{120, 130, 10, 10}));
  EXPECT_FALSE(g.MouseUp()) << "a release without a press";
}

TEST(TrackerGeometry, EachZoneMovesItsEdges) {
  const TBounds start{100, 100, 60, 40};  // MW = 27, MH = 17
  struct Case {
    const char* what;
    int x, y;
    int dx, dy;
    TBounds expected;
  };
  const Case cases[] = {
      {"left", 1, 18, -5, 7, {95, 100, 65, 40}},
      {"right", 59, 18, 6, 7, {100, 100, 66, 40}},
      {"top", 28, 1, 7, -4, {100, 96, 60, 44}},
      {"bottom", 28, 39, 7, 4, {100, 100, 60, 44}},
      {"top-left", 1, 1, -3, -4, {97, 96, 63, 44}},
      {"top-right", 59, 1, 3, -4, {100, 96, 63, 44}},
      {"bottom-left", 1, 39, -3, 4, {97, 100, 63, 44}},
      {"bottom-right", 59, 39, 3, 4, {100, 100, 63, 44}},
      {"move", 30, 20, -20, 15, {80, 115, 60, 40}},
      {"border strip does nothing", 1, 10, 20, 20, {100, 100, 60, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTrackerGeometry g = At(start);
    Drag(g, c.x, c.y, {{c.dx, c.dy}});
    EXPECT_EQ(g.Bounds(), c.expected);
  }
}

TEST(TrackerGeometry, CornerAtTheMinimumHeightMovesOnlySideways) {
  TTrackerGeometry g = At({100, 100, 40, 10});
  Drag(g, 1, 1, {{-5, 6}});  // top-left, down would shrink below 10
  EXPECT_EQ(g.Bounds(), (TBounds{95, 100, 45, 10}));
  Drag(g, 44, 1, {{5, 6}});  // top-right likewise
  EXPECT_EQ(g.Bounds(), (TBounds{95, 100, 50, 10}));
}

TEST(TrackerGeometry, MovingNeverChangesTheSize) {
  TTrackerGeometry g = At({100, 100, 60, 40});
  Drag(g, 30, 20, {{-500, 3}, {7, -900}, {1000, 1000}});
  EXPECT_EQ(g.Bounds().width, 60);
  EXPECT_EQ(g.Bounds().height, 40);
}

TEST(TrackerGeometry, ChangeReportedOnlyWhenTheBoundsDiffer) {
  TTrackerGeometry g = At({100, 100, 60, 40});
  EXPECT_FALSE(Drag(g, 30, 20, {{10, 5}, {-10, -5}})) << "a drag back to the start";
  EXPECT_FALSE(Drag(g, 1, 10, {{10, 5}})) << "a press in the border strip";
  EXPECT_TRUE(Drag(g, 59, 39, {{2, 0}}));
  EXPECT_EQ(g.DragZone(), tzNone);
  EXPECT_EQ(g.LastX(), -1);
  EXPECT_EQ(g.LastY(), -1);
  EXPECT_EQ(g.FrameRect(), (TIntRect{102, 102, 160, 138}));
}

}  // namespace
}  // namespace qv
