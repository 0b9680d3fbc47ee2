// The command line's progress texts.
#include <gtest/gtest.h>

#include "app/jobs/ProgressText.h"

namespace {

using namespace qv::cli;

TEST(ProgressText, FiguresAndLines) {
  // 5 s of 10 s done in 2 s elapsed: speed is 5 ÷ 2 = 2.5x, and the remaining 5 s at 2.5x take 2
  // s.
  const TFileProgress half{"clip.mov", 5'000'000, 10'000'000, 2.0};
  EXPECT_EQ(PercentDone(half), 50);
  EXPECT_DOUBLE_EQ(SecondsLeft(half), 2.0);
  EXPECT_DOUBLE_EQ(Speed(half), 2.5);
  EXPECT_EQ(ProgressPlainLine(half), "clip.mov: 50% (0:00:02 elapsed, 0:00:02 left, 2.5x real time)");

  // An unknown duration (-1) makes every figure -1. The line then shows "?%" and "-:--:--" and
  // omits the speed.
  const TFileProgress unknown{"clip.mov", 0, -1, 0.4};
  EXPECT_EQ(PercentDone(unknown), -1);
  EXPECT_EQ(SecondsLeft(unknown), -1);
  EXPECT_EQ(Speed(unknown), -1);
  EXPECT_EQ(ProgressPlainLine(unknown), "clip.mov: ?% (0:00:00 elapsed, -:--:-- left)");
  EXPECT_EQ(PercentDone({"x", 12'000'000, 10'000'000, 1}), 100);  // never beyond the end

  for (int width : {40, 80, 200}) {
    // Every bar line fits the width. A long name is cut from its front, so its extension and the
    // percentage stay visible.
    const std::string line =
        ProgressBarLine({std::string(120, 'n') + ".mov", 5'000'000, 10'000'000, 2}, width);
    EXPECT_LE(static_cast<int>(line.size()), width);
    EXPECT_NE(line.find(".mov"), std::string::npos) << line;  // a long name keeps its end
    EXPECT_NE(line.find(" 50%"), std::string::npos) << line;
  }
  const std::string bar = ProgressBarLine(half, 100);
  const size_t open = bar.find('['), close = bar.find(']');
  const std::string inside = bar.substr(open + 1, close - open - 1);
  // At 50% exactly half the inside of the brackets (rounded down) is '#'.
  EXPECT_EQ(std::count(inside.begin(), inside.end(), '#'), static_cast<long>(inside.size() / 2));
}

}  // namespace
