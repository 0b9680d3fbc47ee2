/*
 * Checks that the player event queue merges back-to-back posts of one kind, keeps a bounded number
 * of entries, and lets WaitTake block until another thread posts. Drain empties the queue by
 * calling Take until it returns no value.
 */
#include <gtest/gtest.h>

#include <thread>

#include "player/PlayerEvents.h"

namespace qv {
namespace {

std::vector<TPlayerEvent> Drain(TPlayerEventQueue& q) {
  std::vector<TPlayerEvent> all;
  while (auto e = q.Take()) all.push_back(*e);
  return all;
}

// Traced: 1000 and 2000 merge into 2000, then pause, then 3000, then resume and end merge into
// end. That leaves four entries, with the latest value of each run kept.
TEST(PlayerEventQueue, ConsecutiveEntriesOfOneKindCollapseToTheLatest) {
  TPlayerEventQueue q;
  q.PostPosition(1000);
  q.PostPosition(2000);
  q.PostState(psPause);
  q.PostPosition(3000);
  q.PostState(psResume);
  q.PostState(psEnd);
  const auto all = Drain(q);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].position, 2000);
  EXPECT_EQ(all[1].state, psPause);
  EXPECT_EQ(all[2].position, 3000);
  EXPECT_EQ(all[3].state, psEnd);
  EXPECT_TRUE(q.Empty());
}

// The kinds alternate, so nothing merges and eleven entries reach the queue. The test expects the
// oldest two, position 0 and state 1, to be dropped, leaving positions 2 through 10 at the ends.
TEST(PlayerEventQueue, ElevenAlternatingPostsKeepTheLastNine) {
  TPlayerEventQueue q;
  for (int i = 0; i < 11; ++i) {
    if (i % 2 == 0)
      q.PostPosition(i);
    else
      q.PostState(static_cast<TPlayState>(i % 6));
  }
  const auto all = Drain(q);
  ASSERT_EQ(all.size(), 9u);
  EXPECT_EQ(all.front().kind, TPlayerEventKind::Position);
  EXPECT_EQ(all.front().position, 2);
  EXPECT_EQ(all.back().position, 10);
}

TEST(PlayerEventQueue, WaitTakeWakesForAPostFromAnotherThread) {
  TPlayerEventQueue q;
  // With nothing posted, a 10 ms wait returns empty. The later 10 s wait covers however long the
  // thread takes to start.
  EXPECT_FALSE(q.WaitTake(10).has_value());
  std::thread poster([&] { q.PostState(psStop); });
  const auto e = q.WaitTake(10000);
  poster.join();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->state, psStop);
}

}  // namespace
}  // namespace qv
