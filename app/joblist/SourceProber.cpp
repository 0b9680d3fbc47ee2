/*
 * Probes queued paths on a worker thread that the first Enqueue starts and only Stop ends, using
 * an engine of its own. The worker takes items one at a time, replaces folders with their media
 * files, skips duplicates through seen_, and posts results, skips, progress and the end of a run
 * to the main thread. Each item and each post carries the generation current when it was queued;
 * Cancel and Stop raise the generation, so older work is neither counted nor delivered. mutex_
 * guards the queue, seen_, the counters and stopping_.
 */
#include "app/joblist/SourceProber.h"

#include <QMetaObject>
#include <algorithm>
#include <filesystem>

#include "app/core/Folders.h"
#include "engine/component/ConvertEngine.h"
#include "engine/runtime/FFmpegLoader.h"
#include "engine/runtime/MainThread.h"

namespace fs = std::filesystem;

namespace qv::ui {

TSourceProber::TSourceProber(QObject* parent)
    : QObject(parent), engine_(std::make_unique<TConvertEngine>()) {}

TSourceProber::~TSourceProber() {
  Stop();
}

bool TSourceProber::LoadLibraries() {
  // Nothing to do when the conversion libraries are already loaded, by this prober or anyone else.
  if (FFLoader().LibrariesLoaded(ConversionLibrarySet)) return true;
  // The thread only runs once the libraries are loaded, so the engine is
  // still the main thread's here.
  if (engine_->LoadLibraries(qv::ExecutableFolder() + "LibAV")) return true;
  lastError_ = engine_->LastErrorMessage();
  return false;
}

void TSourceProber::Enqueue(std::vector<TItem> items, const std::set<std::string>& listed) {
  // An empty list changes nothing: busy_ is not set and no finished() follows.
  if (items.empty()) return;
  {
    std::lock_guard lock(mutex_);
    // After Stop, nothing is queued again and the thread is never restarted.
    if (stopping_) return;
    busy_ = true;
    // The serial names this call; the worker's end-of-run post compares against it.
    const int serial = ++enqueueSerial_;
    // With nothing waiting and done_ equal to total_ (the run ended or was cancelled), the
    // previous run's duplicates are forgotten. During a run, the listed paths add to those already
    // seen.
    if (queue_.empty() && done_ == total_) seen_.clear();
    seen_.insert(listed.begin(), listed.end());
    const int generation = generation_.load();
    for (TItem& item : items) queue_.push_back({std::move(item), generation});
    total_ += static_cast<int>(items.size());
    lastSerial_ = serial;
    // The thread is created once and then lives until Stop.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_one();
}

// Raising the generation makes the worker ignore the item it is reading and makes the main thread
// drop posts already queued, so finished() here is the only end reported.
void TSourceProber::Cancel() {
  {
    std::lock_guard lock(mutex_);
    queue_.clear();
    seen_.clear();
    done_ = total_ = 0;
    ++generation_;
  }
  if (busy_) {
    busy_ = false;
    emit finished();
  }
}

void TSourceProber::Stop() {
  {
    std::lock_guard lock(mutex_);
    // stopping_ makes the worker's wait return, but the worker only sees it after finishing the
    // item in hand.
    stopping_ = true;
    queue_.clear();
    ++generation_;
  }
  busy_ = false;
  wake_.notify_one();
  if (thread_.joinable()) {
    // The thread may be waiting for a main-thread call (the logger's).
    qv::WaitPumping([this] { return exited_.load(); });
    thread_.join();
  }
}

template <class F>
void TSourceProber::Post(int generation, F&& call) {
  // The lambda runs on this object's thread. The generation is checked when the call is delivered,
  // so a Cancel made after posting still drops it.
  QMetaObject::invokeMethod(
      this,
      [this, generation, call = std::forward<F>(call)]() mutable {
        if (generation == generation_.load()) call();
      },
      Qt::QueuedConnection);
}

void TSourceProber::Run() {
  for (;;) {
    TQueued next;
    {
      std::unique_lock lock(mutex_);
      // Sleeps until there is work or a stop; a stop wins even when items are still waiting.
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) break;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    // Handled without the lock, so Enqueue and Cancel are not blocked during a probe.
    Handle(next);
    std::unique_lock lock(mutex_);
    // Cancelled while the item was being read: Cancel has already reset the counters, so nothing
    // is counted.
    if (next.generation != generation_.load()) continue;
    ++done_;
    // The counts are copied under the lock; for example, the third of five items gives
    // progressed(3, 5).
    Post(next.generation, [this, done = done_, total = total_] { emit progressed(done, total); });
    if (queue_.empty()) {
      // The run is over, so the counters are reset for the next Enqueue. A folder's files were
      // pushed to the front before this test, so expanding a folder never ends a run.
      done_ = total_ = 0;
      Post(next.generation, [this, serial = lastSerial_] {
        // A newer Enqueue has its own end to report.
        if (serial != enqueueSerial_ || !busy_) return;
        busy_ = false;
        emit finished();
      });
    }
  }
  // Read by Stop's pumping wait.
  exited_ = true;
}

void TSourceProber::Handle(const TQueued& queued) {
  const std::string& path = queued.item.path;
  auto skip = [&](const std::string& reason) {
    Post(queued.generation, [this, p = QString::fromStdString(path), r = QString::fromStdString(reason)] {
      emit skipped(p, r);
    });
  };
  std::error_code ec;
  // Folders are tested before duplicates, so a folder never enters seen_. A path whose status
  // cannot be read is treated as a file and goes on to the probe.
  if (fs::is_directory(path, ec)) {
    if (queued.item.expandFolder)
      ExpandFolder(queued);
    else
      skip("a folder");
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // The first occurrence of a path wins; the check is made under the lock because Enqueue and
    // Cancel change seen_.
    if (!seen_.insert(path).second) {
      skip("already listed");
      return;
    }
  }
  std::string error;
  std::optional<TJobSource> source;
  // An exception from the probe becomes a skip reason instead of ending the thread.
  try {
    source = ProbeJobSource(*engine_, path, &error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!source) {
    skip(error.empty() ? std::string("cannot be read") : error);
    return;
  }
  // The slot goes with the result so the main thread can place it at its position in the user's
  // selection.
  Post(queued.generation, [this, s = std::move(*source), slot = queued.item.slot] { emit probed(s, slot); });
}

void TSourceProber::ExpandFolder(const TQueued& queued) {
  // Fetched once on the worker thread and kept for later folders.
  if (mediaExtensions_.empty()) mediaExtensions_ = qv::DemuxerExtensions();
  std::vector<std::string> files;
  std::error_code ec;
  // Folders that deny access are passed over; any other error ends the walk, keeping the files
  // found so far.
  fs::recursive_directory_iterator it(queued.item.path, fs::directory_options::skip_permission_denied, ec),
      end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    // Entries whose names start with a dot are skipped, and a hidden folder's contents are not
    // entered.
    if (p.filename().string().starts_with('.')) {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec) && qv::HasExtension(p.string(), mediaExtensions_))
      files.push_back(p.string());
  }
  // Sorted by full path in byte order.
  std::sort(files.begin(), files.end());
  std::lock_guard lock(mutex_);
  // If a Cancel came during the walk, the files found are dropped.
  if (queued.generation != generation_.load()) return;
  // The folder's files take its place in the queue, in name order.
  for (size_t i = files.size(); i-- > 0;)
    queue_.push_front({TItem{files[i], queued.item.slot + static_cast<int>(i), false}, queued.generation});
  // The folder item itself still counts as one done once Handle returns; its files add to the
  // total.
  total_ += static_cast<int>(files.size());
}

}  // namespace qv::ui
