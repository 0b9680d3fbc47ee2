// A queue of demuxed packets between the read thread and one decoder. Next
// to packets it carries the flush marker (drop the decoder's state: a seek
// happened) and the end marker (an empty packet: the file has ended, drain
// the decoder).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "engine/runtime/FFPtr.h"

namespace qv {

enum class TQueuedKind { Packet, Flush, End };

struct TQueuedPacket {
  TQueuedKind kind = TQueuedKind::Packet;
  PacketPtr packet;  // only for kind Packet
  int serial = 0;    // kind Flush: which seek it belongs to
};

class TPacketQueue {
 public:
  // Bytes each entry counts on top of its payload.
  static constexpr int64_t kEntryOverhead = 72;

  // Takes the packet's payload over (a packet without its own buffer is
  // copied). Answers false when that fails or the queue was aborted.
  bool Put(AVPacket* packet);
  void PutFlush(int serial = 0);
  void PutEnd();

  // Under the mutex: -1 when aborted; 1 with an entry taken; 0 when empty
  // and not blocking. Blocking waits until an entry arrives or abort.
  int Get(TQueuedPacket& entry, bool block);

  // Wakes every waiter; Get answers -1 from then on.
  void Abort();
  // Frees every entry.
  void Flush();

  int Count() const;
  int64_t Size() const;
  bool Aborted() const;

 private:
  void Append(TQueuedPacket entry, int64_t bytes);

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<TQueuedPacket> entries_;
  int64_t size_ = 0;
  bool abort_ = false;
};

}  // namespace qv
