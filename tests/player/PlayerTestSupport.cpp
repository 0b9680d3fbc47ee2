/*
 * Carries out the helpers shared by the player tests. TRecordingSink analyses each presented
 * picture outside its lock, then appends the record and keeps a copy of the picture under the
 * mutex, so All, New and Last can be read from the test thread while the play thread presents.
 * TEventCollector drains the queue on its own thread until it is destroyed, and WaitFor and
 * WaitState poll those records.
 */
#include "player/PlayerTestSupport.h"

#include <cstdlib>

#include "engine/runtime/FFmpegLoader.h"
#include "support/Fixtures.h"

namespace qv::test {

void PlayerLibraryTest::SetUpTestSuite() {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The audio driver variable is set before the libraries load, so any SDL audio opened later in
  // the suite sees it.
  ASSERT_TRUE(FFLoader().LoadLibraries(PlaybackLibrarySet)) << FFLoader().LastErrorMessage();
}

int BitmapMarker(const TFrameBitmap& bitmap) {
  if (bitmap.Empty()) return -1;
  // The bitmap holds 3 bytes per pixel, and the green byte stands in for luma. For a 16 x 10
  // bitmap, this buffer is 160 bytes, with a stride equal to the width.
  std::vector<uint8_t> luma(static_cast<size_t>(bitmap.Width()) * bitmap.Height());
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      luma[static_cast<size_t>(y) * bitmap.Width() + x] = bitmap.ScanLine(y)[x * 3 + 1];
  return ReadFrameMarker(luma.data(), bitmap.Width(), bitmap.Width(), bitmap.Height());
}

void TRecordingSink::Present(const TFrameBitmap& picture, const TPresentation& where) {
  TPresented p;
  p.where = where;
  p.at = std::chrono::steady_clock::now();
  // Waveform presentations keep the default marker of -1.
  if (!where.waveform) p.marker = BitmapMarker(picture);
  // The scan stops at the first nonzero byte: the break leaves the row, and `black` ends the outer
  // loop.
  bool black = true;
  for (int y = 0; y < picture.Height() && black; ++y)
    for (int x = 0; x < picture.Width() * 3; ++x)
      if (picture.ScanLine(y)[x] != 0) {
        black = false;
        break;
      }
  p.allBlack = black;
  std::lock_guard lock(mutex_);
  // The audio clock is recorded only after Watch has supplied a context. Until then, audioClock
  // stays 0.
  if (context_) p.audioClock = context_->AudioClockNow() - context_->StartTime() / 1e6;
  all_.push_back(p);
  last_ = picture;
}

std::vector<TPresented> TRecordingSink::All() const {
  std::lock_guard lock(mutex_);
  return all_;
}

std::vector<TPresented> TRecordingSink::New() const {
  std::lock_guard lock(mutex_);
  std::vector<TPresented> fresh;
  for (const auto& p : all_)
    if (!p.where.repeat) fresh.push_back(p);
  return fresh;
}

TFrameBitmap TRecordingSink::Last() const {
  std::lock_guard lock(mutex_);
  return last_;
}

TEventCollector::TEventCollector(TPlayerEventQueue& queue) : queue_(queue) {
  thread_ = std::thread([this] {
    while (!stop_) {
      // The 20 ms timeout bounds how long the thread can take to notice stop_, so the destructor's
      // join returns shortly after the flag is set.
      if (auto e = queue_.WaitTake(20)) {
        std::lock_guard lock(mutex_);
        entries_.push_back({*e, std::chrono::steady_clock::now()});
      }
    }
  });
}

TEventCollector::~TEventCollector() {
  // stop_ must be set before join, or the loop never ends and join never returns.
  stop_ = true;
  thread_.join();
}

std::vector<TEventCollector::TEntry> TEventCollector::All() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

int TEventCollector::CountState(TPlayState state) const {
  int n = 0;
  // The bool comparison adds 0 or 1, counted over a copy taken under the lock by All.
  for (const auto& e : All()) n += e.event.kind == TPlayerEventKind::State && e.event.state == state;
  return n;
}

bool TEventCollector::WaitState(TPlayState state, int ms) const {
  return WaitFor([&] { return CountState(state) > 0; }, ms);
}

bool WaitFor(const std::function<bool()>& ready, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // `ready` is checked before the deadline, so a condition that already holds returns true even
  // when ms is 0. With ms = 100, this polls about ten times, 10 ms apart.
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    SleepMs(10);
  }
  return true;
}

void SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace qv::test
