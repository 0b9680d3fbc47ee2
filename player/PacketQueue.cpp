/*
 * A thread-shared FIFO of demuxed packets plus flush and end markers: producers append under the
 * mutex and signal `arrived_`, while `Get` pops from the front, optionally waiting. `size_` adds
 * each packet's payload plus `kEntryOverhead` per entry and `Get` subtracts the same amount, so it
 * tracks what is queued for throttling. Once `Abort` is called, `Put` refuses and `Get` answers -1
 * for good. `Flush` empties the queue without clearing that flag.
 */
#include "player/PacketQueue.h"

#include "engine/runtime/FFApi.h"

namespace qv {

bool TPacketQueue::Put(AVPacket* packet) {
  PacketPtr own(ff::av_packet_alloc());
  if (!own) return false;
  // av_packet_ref copies a payload that has no reference-counted buffer.
  if (ff::av_packet_ref(own.get(), packet) < 0) return false;
  // A 1000-byte packet counts 1072; Get subtracts the same 1072, so size_ returns to where it was.
  const int64_t bytes = own->size + kEntryOverhead;
  {
    std::lock_guard lock(mutex_);
    // Checked under the mutex, so a Put racing Abort either lands first or is refused; a refused
    // `own` frees its reference on return.
    if (abort_) return false;
    entries_.push_back(TQueuedPacket{TQueuedKind::Packet, std::move(own)});
    size_ += bytes;
  }
  arrived_.notify_all();
  return true;
}

// Append does not look at abort_, so markers are still queued after Abort, though Get will no
// longer hand them out.
void TPacketQueue::Append(TQueuedPacket entry, int64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    size_ += bytes;
  }
  arrived_.notify_all();
}

void TPacketQueue::PutFlush(int serial) {
  Append(TQueuedPacket{TQueuedKind::Flush, nullptr, serial}, kEntryOverhead);
}

void TPacketQueue::PutEnd() {
  Append(TQueuedPacket{TQueuedKind::End, nullptr}, kEntryOverhead);
}

int TPacketQueue::Get(TQueuedPacket& entry, bool block) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (abort_) return -1;
    if (!entries_.empty()) {
      entry = std::move(entries_.front());
      entries_.pop_front();
      // Markers carry no packet, so only the overhead comes off, matching what Append added for
      // them.
      size_ -= (entry.packet ? entry.packet->size : 0) + kEntryOverhead;
      return 1;
    }
    if (!block) return 0;
    // The loop re-checks abort_ and emptiness after every wakeup, spurious ones included.
    arrived_.wait(lock);
  }
}

void TPacketQueue::Abort() {
  {
    std::lock_guard lock(mutex_);
    abort_ = true;
  }
  arrived_.notify_all();
}

void TPacketQueue::Flush() {
  // Entries are swapped out under the lock and freed when `old` leaves scope, after the mutex is
  // released.
  std::deque<TQueuedPacket> old;
  {
    std::lock_guard lock(mutex_);
    old.swap(entries_);
    size_ = 0;
  }
}

int TPacketQueue::Count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(entries_.size());
}

int64_t TPacketQueue::Size() const {
  std::lock_guard lock(mutex_);
  return size_;
}

bool TPacketQueue::Aborted() const {
  std::lock_guard lock(mutex_);
  return abort_;
}

}  // namespace qv
