// The main window preview's rules without a window or player: commands per
// step, rows, labels, bar arithmetic, the stored volume.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/jobs/PreviewRules.h"
#include "settings/IniFile.h"
#include "support/TempDir.h"

namespace {

using qv::TPreviewControls;
using qv::TPreviewState;

// The five control flags are compared as a whole. Stopped gives {true,false,false,false,false},
// playing {false,true,true,true,true}, and paused {true,false,true,true,true}. Between BeginOpen
// and Opened every flag is off.
TEST(PreviewRules, CommandsThroughPlayPauseStopAndTheEnd) {
  TPreviewState state;
  EXPECT_TRUE(state.Stopped());
  EXPECT_FALSE(state.Paused());
  EXPECT_EQ(state.Controls(), (TPreviewControls{true, false, false, false, false}));

  state.BeginOpen();
  EXPECT_EQ(state.Controls(), (TPreviewControls{false, false, false, false, false}));
  state.FileOpened(5'000'000);
  state.Opened();
  EXPECT_FALSE(state.Stopped());
  EXPECT_EQ(state.Controls(), (TPreviewControls{false, true, true, true, true}));

  state.Pause();
  EXPECT_TRUE(state.Paused());
  EXPECT_EQ(state.Controls(), (TPreviewControls{true, false, true, true, true}));
  state.Pause();  // nothing more
  EXPECT_TRUE(state.Paused());

  state.Resume();
  EXPECT_FALSE(state.Paused());
  EXPECT_EQ(state.Controls(), (TPreviewControls{false, true, true, true, true}));

  // Reaching the end gives the same controls as a fresh state and clears the pause.
  state.Ended();
  EXPECT_TRUE(state.Stopped());
  EXPECT_FALSE(state.Paused());
  EXPECT_EQ(state.Controls(), (TPreviewControls{true, false, false, false, false}));

  state.BeginOpen();
  state.FileOpened(1);
  state.Opened();
  // Stop right after Opened also returns to the stopped controls.
  state.Stop();
  EXPECT_TRUE(state.Stopped());
  EXPECT_EQ(state.Controls(), (TPreviewControls{true, false, false, false, false}));
}

TEST(PreviewRules, ThePositionBarNeedsAKnownLength) {
  // Durations of -1 and 0 keep the position bar off both after FileOpened and after Opened.
  // DurationUs returns the value as given, -1 included.
  for (int64_t duration : {int64_t{-1}, int64_t{0}, int64_t{200'000}}) {
    TPreviewState state;
    state.BeginOpen();
    state.FileOpened(duration);
    EXPECT_EQ(state.Controls().positionBar, duration > 0) << duration;
    state.Opened();
    EXPECT_EQ(state.Controls().positionBar, duration > 0) << duration;
    EXPECT_EQ(state.DurationUs(), duration);
  }
}

TEST(PreviewRules, RowsAndTheirNeighbours) {
  // No selection (-1) maps to row 0.
  EXPECT_EQ(qv::CurrentPreviewRow(-1), 0);
  EXPECT_EQ(qv::CurrentPreviewRow(3), 3);
  struct Case {
    int row, count;
    bool previous, next;
    int previousRow, nextRow;
  };
  // PreviousRow gives -1 at row 0, and NextRow gives -1 at the last row.
  const Case cases[] = {
      {0, 1, false, false, -1, -1}, {0, 3, false, true, -1, 1},  {1, 3, true, true, 0, 2},
      {2, 3, true, false, 1, -1},   {0, 0, false, true, -1, -1},  // an empty list: next stays on, plays
                                                                  // nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " of " << c.count);
    EXPECT_EQ(qv::RowNeighbours(c.row, c.count), (qv::TRowNeighbours{c.previous, c.next}));
    EXPECT_EQ(qv::PreviousRow(c.row), c.previousRow);
    EXPECT_EQ(qv::NextRow(c.row, c.count), c.nextRow);
  }
}

TEST(PreviewRules, TimeTextsRoundToWholeSecondsHalfToEven) {
  struct Case {
    int64_t us;
    const char* text;
  };
  // 500000 rounds to 0 and 1500000 and 2500000 both to 2, half to even. 3725000000 µs is 3725 s,
  // shown as 1:02:05. Negative times show as zero.
  for (const Case c : {Case{0, "0:00:00"}, Case{499'999, "0:00:00"}, Case{500'000, "0:00:00"},
                       Case{1'500'000, "0:00:02"}, Case{2'500'000, "0:00:02"}, Case{3'725'000'000, "1:02:05"},
                       Case{-1, "0:00:00"}, Case{-5'000'000, "0:00:00"}})
    EXPECT_EQ(qv::PreviewTimeText(c.us), c.text) << c.us;
}

TEST(PreviewRules, BarArithmeticNeverDividesByZero) {
  // 2.5 s of 10 s on a 300-step bar is 75. 9999999 gives 299, so the result truncates. The product
  // 36e9 × 1000 needs 64 bits.
  EXPECT_EQ(qv::BarPositionFor(2'500'000, 10'000'000, 300), 75);
  EXPECT_EQ(qv::BarPositionFor(9'999'999, 10'000'000, 300), 299);
  EXPECT_EQ(qv::BarPositionFor(36'000'000'000, 72'000'000'000, 1000), 500);  // ten hours of a twenty
  EXPECT_EQ(qv::BarPositionFor(1'000'000, 0, 300), 0);
  EXPECT_EQ(qv::BarPositionFor(1'000'000, -1, 300), 0);

  // SeekTimeFor is the inverse: 75 ÷ 300 × 10 s = 2.5 s. A zero bar maximum or an unknown duration
  // gives 0.
  EXPECT_EQ(qv::SeekTimeFor(75, 300, 10'000'000), 2'500'000);
  EXPECT_EQ(qv::SeekTimeFor(300, 300, 10'000'000), 10'000'000);
  EXPECT_EQ(qv::SeekTimeFor(10, 0, 10'000'000), 0);
  EXPECT_EQ(qv::SeekTimeFor(10, 300, -1), 0);

  // width 310, thumb 20: x ÷ 300 × max.
  EXPECT_EQ(qv::BarValueUnderPointer(150, 310, 20, 310), 155);
  // 150 ÷ 300 × 128 = 64. A pointer left of the bar gives a negative value (-30 → -12) without
  // clamping, and a bar no wider than its thumb gives 0.
  EXPECT_EQ(qv::BarValueUnderPointer(150, 310, 20, 128), 64);
  EXPECT_EQ(qv::BarValueUnderPointer(-30, 310, 20, 128), -12);
  EXPECT_EQ(qv::BarValueUnderPointer(150, 10, 20, 128), 0);
  EXPECT_EQ(qv::BarValueUnderPointer(150, 0, 0, 128), 0);
}

TEST(PreviewRules, StoredVolumeFallsBackTo64) {
  qv::test::TempDir dir("volume");
  qv::IniFile settings((dir.path() / "s.ini").string());
  // Stored values are kept within 0..128. Anything outside that range or non-numeric falls back to
  // 64, as the cases show.
  EXPECT_EQ(qv::StoredPreviewVolume(settings), 64);  // a fresh installation
  struct Case {
    const char* stored;
    int volume;
  };
  for (const Case c :
       {Case{"0", 0}, Case{"128", 128}, Case{"90", 90}, Case{"129", 64}, Case{"-1", 64}, Case{"loud", 64}}) {
    settings.WriteString("settings", "volume", c.stored);
    EXPECT_EQ(qv::StoredPreviewVolume(settings), c.volume) << c.stored;
  }
}

}  // namespace
