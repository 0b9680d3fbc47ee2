/*
 * Checks that the packet queue hands out flush markers, packets and end markers in the order they
 * were put, counts each entry's payload plus a fixed overhead, empties on Flush, and on Abort
 * wakes a reader blocked in Get and refuses later Puts.
 */
#include <gtest/gtest.h>

#include <thread>

#include "player/PacketQueue.h"
#include "player/PlayerTestSupport.h"

namespace qv {
namespace {

class PacketQueueTest : public test::PlayerLibraryTest {};

// The payload bytes run 0, 1, 2 and so on, so a packet of a given size is easy to tell apart; a
// failed av_new_packet is recorded as a test failure.
PacketPtr MakePacket(int size) {
  PacketPtr p(ff::av_packet_alloc());
  EXPECT_EQ(ff::av_new_packet(p.get(), size), 0);
  for (int i = 0; i < size; ++i) p->data[i] = static_cast<uint8_t>(i);
  return p;
}

TEST_F(PacketQueueTest, KeepsOrderAndCountsPayloadPlusOverhead) {
  TPacketQueue q;
  q.PutFlush();
  auto a = MakePacket(100), b = MakePacket(10);
  ASSERT_TRUE(q.Put(a.get()));
  ASSERT_TRUE(q.Put(b.get()));
  a.reset();  // the queue holds its own reference
  q.PutEnd();
  EXPECT_EQ(q.Count(), 4);
  // Flush and end entries carry no payload but still count one overhead each: 100 + 10 bytes plus
  // four overheads.
  EXPECT_EQ(q.Size(), 110 + 4 * TPacketQueue::kEntryOverhead);
  TQueuedPacket e;
  const TQueuedKind kinds[] = {TQueuedKind::Flush, TQueuedKind::Packet, TQueuedKind::Packet,
                               TQueuedKind::End};
  const int sizes[] = {0, 100, 10, 0};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(q.Get(e, false), 1);
    EXPECT_EQ(e.kind, kinds[i]);
    EXPECT_EQ(e.packet ? e.packet->size : 0, sizes[i]);
  }
  // Get with false does not wait: it gives 1 for each entry taken and 0 once the queue is empty,
  // which also brings Size back to 0.
  EXPECT_EQ(q.Get(e, false), 0);
  EXPECT_EQ(q.Size(), 0);
}

TEST_F(PacketQueueTest, FlushEmptiesAndAbortReleasesABlockedReader) {
  TPacketQueue q;
  auto p = MakePacket(50);
  q.Put(p.get());
  q.Flush();
  EXPECT_EQ(q.Count(), 0);
  EXPECT_EQ(q.Size(), 0);
  int result = 0;
  std::thread reader([&] {
    TQueuedPacket e;
    result = q.Get(e, true);
  });
  // The sleep gives the reader time to block in Get before Abort; Abort must then release it with
  // -1, and afterwards Put returns false.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  q.Abort();
  reader.join();
  EXPECT_EQ(result, -1);
  EXPECT_FALSE(q.Put(p.get()));
}

}  // namespace
}  // namespace qv
