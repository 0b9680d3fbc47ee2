// Probes the files handed to the job list one after another on a thread of
// its own, through an engine component of its own (AddTask, InputProbe,
// GetFileStreamInfo; see ProbeJobSource), so that the window stays
// responsive while many files are read and a running conversion's
// component is never touched. Results arrive on the main thread as signals,
// in the order the files were queued.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/jobs/JobSource.h"

class TConvertEngine;

namespace qv::ui {

class TSourceProber : public QObject {
  Q_OBJECT
 public:
  // One path to probe; `slot` is its position in the user's selection. A
  // folder is skipped, or with expandFolder replaced by the media files
  // inside it and its subfolders, in name order.
  struct TItem {
    std::string path;
    int slot = 0;
    bool expandFolder = false;
  };

  explicit TSourceProber(QObject* parent = nullptr);
  // Stop().
  ~TSourceProber() override;

  // The engine's LoadLibraries from the executable's folder + "LibAV" (the
  // system's libraries otherwise), unless the libraries are loaded. False
  // with LastErrorMessage set.
  bool LoadLibraries();
  const std::string& LastErrorMessage() const { return lastError_; }

  // Queues paths behind those still waiting. Paths in `listed` (and paths
  // queued before in the same run of work) are skipped as duplicates.
  void Enqueue(std::vector<TItem> items, const std::set<std::string>& listed);
  // Drops every path still waiting and the result of the one being read;
  // finished() follows at once when work was going on.
  void Cancel();
  // Cancel, then waits for the thread to end (delivering main-thread calls
  // meanwhile). Nothing arrives afterwards.
  void Stop();
  // Work was queued and finished() has not come yet.
  bool IsBusy() const { return busy_; }

 signals:
  void probed(const TJobSource& source, int slot);
  void skipped(const QString& path, const QString& reason);
  // `done` of `total` paths handled in this run of work (total grows when a
  // folder is opened).
  void progressed(int done, int total);
  // Every queued path has been handled.
  void finished();

 private:
  struct TQueued {
    TItem item;
    int generation;
  };
  void Run();
  void Handle(const TQueued& queued);
  void ExpandFolder(const TQueued& queued);
  // Hands a call to the main thread for the current generation only.
  template <class F>
  void Post(int generation, F&& call);

  std::unique_ptr<TConvertEngine> engine_;  // used by the thread only, once it runs
  std::string lastError_;
  bool busy_ = false;
  int enqueueSerial_ = 0;  // main thread

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<TQueued> queue_;
  std::set<std::string> seen_;
  std::vector<std::string> mediaExtensions_;
  int done_ = 0, total_ = 0;
  int lastSerial_ = 0;  // the newest Enqueue the thread has seen
  bool stopping_ = false;
  std::atomic<int> generation_{0};
  std::atomic<bool> exited_{false};
  std::thread thread_;
};

}  // namespace qv::ui
