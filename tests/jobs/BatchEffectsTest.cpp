// The batch's frame hook: which tasks get a renderer, and that each hook
// call reaches its own task's effects.
#include <gtest/gtest.h>

#include "app/jobs/BatchEffects.h"

namespace {

int FirstByte(int task, qv::TBatchEffects& effects) {
  TFrameBitmap frame(4, 2);
  std::fill_n(frame.Bits(), frame.SizeInBytes(), uint8_t{100});
  THookInfo info;
  info.TaskIndex = task;
  info.Bitmap = &frame;
  info.PTS = 0;
  effects.Render(info);
  return frame.ScanLine(1)[3];
}

TEST(BatchEffects, EachTaskGetsItsOwnRowsEffects) {
  TlvFilesRecord dark, neutral, picture;
  dark.Contrast = -100;  // every level becomes 170
  picture.WaterMarks.push_back(std::make_unique<TWmRec>(TWmRec::NewImage("/no/such.bmp", 10, 255)));

  qv::TBatchEffects effects;
  std::vector<std::pair<int, std::string>> messages;
  effects.OnMessage = [&](int task, const std::string& text) { messages.emplace_back(task, text); };
  effects.Add(0, dark);
  effects.Add(1, neutral);  // nothing to draw: no renderer
  effects.Add(2, picture);
  dark.Contrast = 0;  // later edits of a row do not reach a running batch

  EXPECT_EQ(FirstByte(0, effects), 170);
  EXPECT_EQ(FirstByte(1, effects), 100);
  EXPECT_EQ(FirstByte(7, effects), 100);
  EXPECT_EQ(FirstByte(2, effects), 100);  // no picture reader installed here
  EXPECT_EQ(FirstByte(2, effects), 100);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, 2);
  EXPECT_NE(messages[0].second.find("/no/such.bmp"), std::string::npos);

  effects.Clear();
  EXPECT_TRUE(effects.Empty());
  EXPECT_EQ(FirstByte(0, effects), 100);
}

}  // namespace
