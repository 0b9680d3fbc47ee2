// The hand-over of pictures from a decoding thread to the drawing thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "editing/FrameSlot.h"

namespace qv {
namespace {

TFrameBitmap Filled(int w, int h, uint8_t value) {
  TFrameBitmap f(w, h);
  for (int y = 0; y < h; ++y) std::fill_n(f.ScanLine(y), w * 3, value);
  return f;
}

TEST(FrameSlot, TakesOnlyWhatIsNew) {
  TFrameSlot slot;
  std::unique_ptr<TFrameBitmap> current;
  EXPECT_FALSE(slot.Take(current));
  EXPECT_EQ(current, nullptr);

  slot.Put(Filled(4, 2, 7), 1'000);
  slot.Put(Filled(6, 3, 9), 2'000);  // replaces the one not taken yet
  int64_t pts = 0;
  ASSERT_TRUE(slot.Take(current, &pts));
  EXPECT_EQ(pts, 2'000);
  EXPECT_EQ(current->Width(), 6);
  EXPECT_EQ(current->ScanLine(2)[17], 9);
  EXPECT_FALSE(slot.Take(current)) << "the same picture twice";
  EXPECT_EQ(current->Width(), 6);

  slot.Put(Filled(6, 3, 1));
  slot.Clear();
  EXPECT_FALSE(slot.Take(current));
}

TEST(FrameSlot, EveryTakenPictureIsWhole) {
  // The producer writes pictures of one value each; a picture taken half
  // written would mix two values.
  TFrameSlot slot;
  std::atomic<bool> stop{false};
  std::thread producer([&] {
    for (int i = 0; !stop.load(); ++i) slot.Put(Filled(320, 240, static_cast<uint8_t>(i)));
  });
  std::unique_ptr<TFrameBitmap> current;
  int taken = 0;
  // A loaded machine may leave the producer unscheduled for long: the
  // bound is time, not a number of tries.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (taken < 50 && std::chrono::steady_clock::now() < deadline) {
    if (!slot.Take(current)) {
      std::this_thread::yield();
      continue;
    }
    ++taken;
    const uint8_t first = current->ScanLine(0)[0];
    for (int y = 0; y < 240; y += 17) ASSERT_EQ(current->ScanLine(y)[y % 960], first);
    ASSERT_EQ(current->ScanLine(239)[959], first);
  }
  stop.store(true);
  producer.join();
  EXPECT_GT(taken, 0);
}

}  // namespace
}  // namespace qv
