// The watermark editor's rules without a window: list commands and
// selection, layer positions, span and opacity, what OK stores, restoring,
// and the arithmetic of the view and the position bar.
#include <gtest/gtest.h>

#include "editing/WatermarkList.h"

namespace qv {
namespace {

// Every row made here has a 40 by 20 text box at the given position, so a test can tell rows apart
// by their text and place alone.
TWmRec Text(const std::string& text, int left = 0, int top = 0) {
  TWmRec r = TWmRec::NewText(10);
  r.Text = text;
  r.TextLeft = left, r.TextTop = top, r.TextWidth = 40, r.TextHeight = 20;
  return r;
}

// A list with rows "a", "b", "c" (c selected, as after adding).
TWatermarkList ThreeRows() {
  TWatermarkList list;
  // All three layers sit at the origin, so only the row order and the captions distinguish the
  // rows.
  for (const char* t : {"a", "b", "c"}) list.Add(Text(t), TLayerRect{0, 0, 40, 20});
  return list;
}

std::string Captions(const TWatermarkList& list) {
  std::string s;
  // Captions are joined with no separator, so one-letter rows read as "abc" and a picture row adds
  // its file path, as in "new/p.bmp".
  for (const TWmItemRec& r : list.Rows()) s += r.Caption();
  return s;
}

TEST(WatermarkList, DeleteSelectsThePreviousRowOrTheNewFirst) {
  struct Case {
    int rows, selected, expectedSelected;
    std::string left;
  };
  // Each case gives the row count, the index deleted, the index selected afterwards and the
  // captions left: deleting row 2 of 3 selects row 1, deleting row 0 selects the new row 0, and
  // deleting the only row leaves -1.
  const Case cases[] = {{3, 0, 0, "bc"}, {3, 1, 0, "ac"}, {3, 2, 1, "ab"}, {1, 0, -1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, deleting " << c.selected);
    TWatermarkList list;
    for (int i = 0; i < c.rows; ++i) list.Add(Text(std::string(1, static_cast<char>('a' + i))), {});
    list.Select(c.selected);
    EXPECT_TRUE(list.DeleteSelected());
    EXPECT_EQ(list.Selected(), c.expectedSelected);
    EXPECT_EQ(Captions(list), c.left);
  }
  TWatermarkList empty;
  // With no rows there is nothing to delete, so the call reports false.
  EXPECT_FALSE(empty.DeleteSelected());
}

TEST(WatermarkList, UpAndDownSwapWithTheNeighbourAndKeepTheSelection) {
  TWatermarkList list = ThreeRows();
  // The id of "c" is kept to check that the selection follows the moved row rather than staying on
  // an index.
  const uint64_t c = list.Row(2).Id;
  EXPECT_FALSE(list.MoveSelectedDown());  // already last
  EXPECT_TRUE(list.MoveSelectedUp());
  EXPECT_EQ(Captions(list), "acb");
  EXPECT_EQ(list.Selected(), 1);
  EXPECT_TRUE(list.MoveSelectedUp());
  EXPECT_EQ(Captions(list), "cab");
  EXPECT_FALSE(list.MoveSelectedUp());  // already first
  EXPECT_EQ(list.SelectedRow()->Id, c);
  EXPECT_TRUE(list.MoveSelectedDown());
  EXPECT_EQ(Captions(list), "acb");
  // With -1 no row is selected, so a move reports false even where rows could swap.
  list.Select(-1);
  EXPECT_FALSE(list.MoveSelectedUp());
}

TEST(WatermarkList, ABarMovesTheLayerOnlyWhileItsEdgeLiesInTheBarsRange) {
  struct Case {
    double left;
    int value;
    double expected;
  };
  // Range 0..320; an edge left of 0 or right of 320 stays where it is.
  const Case cases[] = {{10.4, 100, 100}, {0, 320, 320}, {-5, 100, -5}, {-0.4, 30, 30}, {320.6, 10, 320.6}};
  // Each edge is set from a 0..320 bar: 10.4 moves to 100, -0.4 counts as inside and moves to 30,
  // while -5 and 320.6 count as outside and stay.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    TWatermarkList list;
    list.Add(Text("t"), TLayerRect{c.left, c.left, 40, 20});
    list.MoveSelectedLeft(c.value, 0, 320);
    list.MoveSelectedTop(c.value, 0, 320);
    // Both bars get the same value, so left and top must end equal.
    EXPECT_EQ(list.Row(0).Layer, (TLayerRect{c.expected, c.expected, 40, 20}));
  }
}

TEST(WatermarkList, StoreRoundsTheLayerHalfToEvenAndKeepsOpacityAndSpan) {
  TWatermarkList list;
  // Half to even: 100.5 gives 100, 49.5 gives 50, 60.5 gives 60 and 21.5 gives 22.
  list.Add(Text("t"), TLayerRect{100.5, 49.5, 60.5, 21.5});
  list.SetSelectedOpacity(128);
  list.SetSelectedSpan(2, 4, 10);
  TWmRec picture = TWmRec::NewImage("/p.bmp", 10, 255);
  list.Add(picture, TLayerRect{-3.5, 7.25, 37, 23});
  // Asking for 300 still stores an opacity of 255.
  list.SetSelectedOpacity(300);
  // Traced: the start 8 is held to 6, and the end 3, below the start, becomes 6 too.
  list.SetSelectedSpan(8, 3, 6);  // kept in range and in order

  const std::vector<TWmRec> items = list.Store();
  ASSERT_EQ(items.size(), 2u);
  const TWmRec& t = items[0];
  EXPECT_EQ((std::array{t.TextLeft, t.TextTop, t.TextWidth, t.TextHeight}), (std::array{100, 50, 60, 22}));
  EXPECT_EQ(t.TextOpacity, 128);
  EXPECT_EQ((std::array{t.StartSecond, t.EndSecond}), (std::array{2, 4}));
  EXPECT_EQ(t.Kind, wkText);
  const TWmRec& p = items[1];
  // -3.5 rounds to the even -4, and 7.25 rounds to 7.
  EXPECT_EQ((std::array{p.ImageLeft, p.ImageTop, p.ImageWidth, p.ImageHeight}), (std::array{-4, 7, 37, 23}));
  EXPECT_EQ(p.ImageOpacity, 255);
  EXPECT_EQ((std::array{p.StartSecond, p.EndSecond}), (std::array{6, 6}));
  EXPECT_EQ(p.Kind, wkImage);
}

TEST(WatermarkList, ALayerShowsExactlyWhileTheWholeSecondLiesInItsSpan) {
  TWatermarkList list;
  list.Add(Text("t"), {});
  // The span is the single second 7, within a limit of 10.
  list.SetSelectedSpan(7, 7, 10);
  const uint64_t id = list.Row(0).Id;
  struct Case {
    int64_t pts;
    bool visible;
    bool changed;
  };
  // Times are in microseconds, and the row shows only within second 7. The first case reports a
  // change, so a newly added row starts visible. 7,999,999 still lies in second 7, so nothing
  // flips and no id is returned. 0 stays hidden.
  const Case cases[] = {{6'999'999, false, true},
                        {7'000'000, true, true},
                        {7'999'999, true, false},
                        {8'000'000, false, true},
                        {0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pts);
    const std::vector<uint64_t> changed = list.ShowAt(c.pts);
    EXPECT_EQ(list.Row(0).Visible, c.visible);
    EXPECT_EQ(changed, c.changed ? std::vector<uint64_t>{id} : std::vector<uint64_t>{});
  }
}

TEST(WatermarkList, RestoreLeavesOutWhatCannotBeShownAndSelectsTheLastRow) {
  std::vector<TWmRec> stored = {Text("first", 5, 6), Text(""), TWmRec::NewImage("/gone.bmp", 10, 200),
                                TWmRec::NewImage("/logo.bmp", 10, 200)};
  // The stored 1 by 1 size of the picture is replaced by the 37 by 23 that the size callback
  // reports.
  stored[3].ImageLeft = 30, stored[3].ImageTop = -4, stored[3].ImageWidth = 1, stored[3].ImageHeight = 1;
  TWatermarkList list;
  std::vector<std::string> skipped;
  list.Restore(
      stored,
      [](const std::string& f) -> std::optional<std::pair<int, int>> {
        if (f == "/logo.bmp") return std::pair{37, 23};
        return std::nullopt;
      },
      &skipped);
  ASSERT_EQ(list.Count(), 2);
  // The empty text row is reported by its empty caption, beside the unreadable picture.
  EXPECT_EQ(skipped, (std::vector<std::string>{"", "/gone.bmp"}));
  EXPECT_EQ(list.Selected(), 1);
  EXPECT_EQ(list.Row(0).Layer, (TLayerRect{5, 6, 40, 20}));
  // A picture's layer has the picture's own size, as the conversion draws it.
  EXPECT_EQ(list.Row(1).Layer, (TLayerRect{30, -4, 37, 23}));
  EXPECT_NE(list.Row(0).Id, list.Row(1).Id);
}

TEST(WatermarkList, AnEmptyTextOrAPictureRowKeepsItsCaption) {
  TWatermarkList list;
  list.Add(Text("keep"), {});
  list.Add(TWmRec::NewImage("/p.bmp", 1, 1), {});
  // An empty text is refused, a picture row takes no text, and index 2 is past the end.
  EXPECT_FALSE(list.SetText(0, ""));
  EXPECT_FALSE(list.SetText(1, "x"));
  EXPECT_FALSE(list.SetText(2, "x"));
  EXPECT_TRUE(list.SetText(0, "new"));
  EXPECT_EQ(Captions(list), "new/p.bmp");
}

TEST(WatermarkFit, TheFrameFitsKeepingItsAspectCentred) {
  struct Case {
    int fw, fh, vw, vh;
    double scale, x, y;
  };
  // 1920x1080 in 480x360 scales by min(0.25, 0.333) = 0.25, giving a height of 270 and (360 - 270)
  // / 2 = 45 above. 200x400 scales by 0.9, giving a width of 180 and 150 at each side. A 0x0 frame
  // gives scale 1.
  const Case cases[] = {{320, 240, 480, 360, 1.5, 0, 0},
                        {1920, 1080, 480, 360, 0.25, 0, 45},
                        {200, 400, 480, 360, 0.9, 150, 0},
                        {0, 0, 480, 360, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fw << "x" << c.fh);
    const TViewFit fit = FitFrame(c.fw, c.fh, c.vw, c.vh);
    EXPECT_DOUBLE_EQ(fit.scale, c.scale);
    EXPECT_DOUBLE_EQ(fit.offsetX, c.x);
    EXPECT_DOUBLE_EQ(fit.offsetY, c.y);
  }
  // The layer is centred on (160, 120): 160 - 20.5 = 139.5 stays fractional, and 120 - 10 = 110.
  EXPECT_EQ(CentredLayer(160, 120, 41, 20), (TLayerRect{139.5, 110, 41, 20}));
}

TEST(WatermarkFit, TheCheckerboardHasThirteenPixelSquares) {
  // The colour follows the parity of x / 13 + y / 13: (26, 12) gives 2 + 0, which is even, so
  // grey.
  EXPECT_EQ(CheckerColorAt(0, 0), kCheckerGrey);
  EXPECT_EQ(CheckerColorAt(12, 12), kCheckerGrey);
  EXPECT_EQ(CheckerColorAt(13, 0), kCheckerWhite);
  EXPECT_EQ(CheckerColorAt(0, 13), kCheckerWhite);
  EXPECT_EQ(CheckerColorAt(13, 13), kCheckerGrey);
  EXPECT_EQ(CheckerColorAt(26, 12), kCheckerGrey);
}

TEST(WatermarkPlayback, BarsOfShortAndLongClipsNeverDivideByZero) {
  struct Case {
    int64_t duration;
    int span, position;
  };
  // Durations are in microseconds. Under half a second both bars are 0. 3.5 s gives a span bar of
  // 3 but a position bar of 4.
  const Case cases[] = {{0, 0, 0},         {-1, 0, 0},        {400'000, 0, 0},     {500'000, 0, 0},
                        {2'500'000, 2, 2}, {3'500'000, 3, 4}, {10'000'000, 10, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    const TPlaybackBars bars = PlaybackBarsFor(c.duration);
    EXPECT_EQ(bars.spanMaximum, c.span);
    EXPECT_EQ(bars.positionMaximum, c.position);
    // Whatever the bars' range, positions and times stay defined.
    EXPECT_GE(PositionBarValue(c.duration / 2, bars.positionMaximum, c.duration), 0);
    EXPECT_GE(PositionTime(1, bars.positionMaximum, c.duration), 0);
  }
  EXPECT_EQ(PositionBarValue(5'000'000, 10, 10'000'000), 5);
  // 12 s is past the 10 s clip, so the bar is held at its maximum.
  EXPECT_EQ(PositionBarValue(12'000'000, 10, 10'000'000), 10);
  EXPECT_EQ(PositionTime(3, 10, 10'000'000), 3'000'000);
  // The thumb's half width is left out of the bar's length.
  EXPECT_EQ(PositionAtX(97, 200, 10), 5);
  // A point past either end is held to 0 or to the maximum, and a bar only 4 wide still gives 0.
  EXPECT_EQ(PositionAtX(-4, 200, 10), 0);
  EXPECT_EQ(PositionAtX(400, 200, 10), 10);
  EXPECT_EQ(PositionAtX(3, 4, 10), 0);
}

}  // namespace
}  // namespace qv
