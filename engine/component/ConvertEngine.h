// The conversion component: a list of tasks (one input file and up to 20
// output files each), configured through option records, run one after
// another or several at a time on worker threads, reporting through four
// events: progress, preview bitmaps, a per-frame drawing hook and the end of
// each task and of the whole run.
//
// Threads and events:
// - OnProgress and OnPreviewBitmap run on the main thread while
//   TriggerEventInMainThread is true (the worker waits), else on the worker.
// - OnCustomHook always runs on the task's worker thread, one frame at a time
//   across all tasks.
// - OnTerminate runs on the thread that called StartTask(0) in blocking mode,
//   and on the component's delivery thread in parallel mode. Either way the
//   records arrive in the order the tasks ended, and the final record
//   (TaskIndex -1) comes last, exactly once per run.
// Event records are valid only during the call. Assign the handlers while no
// run is in progress, and never destroy the component from one of them.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/component/EngineThreads.h"
#include "engine/component/ThreadPriority.h"
#include "engine/options/EngineRecords.h"
#include "engine/runtime/FFBaseComponent.h"
#include "engine/runtime/FFmpegException.h"
#include "engine/transcode/FFmpeg.h"
#include "probe/AVProbe.h"

class TCustomConvertEngine;

using TCustomHookEvent = std::function<void(TCustomConvertEngine* Sender, PHookInfo AHookInfo)>;
using TPreviewBitmapEvent =
    std::function<void(TCustomConvertEngine* Sender, const TPreviewInfo& APreviewInfo)>;
using TProgressEvent = std::function<void(TCustomConvertEngine* Sender, PProgressInfo AProgressInfo)>;
using TTerminateEvent =
    std::function<void(TCustomConvertEngine* Sender, const TTerminateInfo& ATerminateInfo)>;

// One entry of the task list: the task with copies of the option records it
// was given, and the threads that run or abandon it.
struct TTaskSlot {
  enum class TRunState { Idle, Started, Abandoned };

  TTaskSlot();
  // Waits for the task's threads (delivering main-thread calls when on the
  // main thread), then frees the task.
  ~TTaskSlot();

  std::unique_ptr<TFFmpeg> task;
  std::vector<TInputOptions> inputOptions;  // per input index
  std::array<std::optional<TOutputOptions>, qv::kMaxOutputFiles> outputOptions;

  // Run state, under the component's terminate lock.
  TRunState state = TRunState::Idle;
  int index = -1;  // its index in the list when the run started
  int runId = 0;   // the run it belongs to
  bool ranOnWorker = false;

  // Set when the task has left Run (worker or caller) or Abandon.
  qv::TDoneEvent runDone;
  qv::TDoneEvent abandonDone;
  std::unique_ptr<qv::TConvertThread> worker;
  std::unique_ptr<qv::TDoTerminateThread> abandoner;
};

// The component's ordered task list; removing or clearing frees the tasks.
// Entries are shared so that a thread walking a run (Stop, a blocking
// StartTask) keeps the ones it holds alive until it lets go of them.
class TFFmpegList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const std::shared_ptr<TTaskSlot>& operator[](int index) const { return items_[static_cast<size_t>(index)]; }
  void Add(std::shared_ptr<TTaskSlot> slot) { items_.push_back(std::move(slot)); }
  std::shared_ptr<TTaskSlot> Extract(int index);
  std::vector<std::shared_ptr<TTaskSlot>> ExtractAll() {
    std::vector<std::shared_ptr<TTaskSlot>> all;
    all.swap(items_);
    return all;
  }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::shared_ptr<TTaskSlot>> items_;
};

class TCustomConvertEngine : public TFFBaseComponent {
 public:
  TCustomConvertEngine();
  // Stops every task and waits for it, delivers the pending terminate
  // records and main-thread calls, then frees the tasks.
  ~TCustomConvertEngine() override;

  // ---- configuration ----

  // Loads the conversion libraries, from `folder` first. False with
  // LastErrorMessage set to the loader's message.
  bool LoadLibraries(const std::string& folder);
  // Creates a task and opens its input. Returns the task's index, or -1 with
  // LastErrorMessage set. Raises "Cannot AddTask while working.".
  int AddTask(const std::string& fileName, const TInputOptions* options = nullptr);
  // Adds an output file to a task. False with LastErrorMessage set. Raises
  // "Cannot SetOutputFile while working.".
  bool SetOutputFile(int taskIndex, const std::string& fileName, const TOutputOptions* options = nullptr);
  // Frees a task and removes it from the list. Raises while working.
  void RemoveTask(int taskIndex);
  // Frees every task, clears LastErrorMessage and ends the working state.
  // Raises "Cannot ClearTasks while working." while a task of the run has
  // not ended yet. Tasks that a running Stop or StartTask still holds are
  // freed when it lets go of them.
  void ClearTasks();

  // ---- running ----

  // Runs every task. 0: one after another on the calling thread, returning
  // when all have ended; N > 0: on worker threads, at most N at a time,
  // returning at once. Raises "Cannot StartTask while working.". With no
  // task the final event is sent at once.
  void StartTask(int parallel);
  // Hold and release every task that runs on a worker thread, between two
  // packets.
  void Pause();
  void Resume();
  // Ends the run: no further task starts, running tasks are stopped, tasks
  // not yet started report not finished and not failed. With `wait`, returns
  // once each of them has ended (delivering main-thread calls meanwhile when
  // on the main thread), except a task whose own thread or event is the
  // caller.
  void Stop(bool wait);

  int TaskCount() const;
  // The probe of input `inputIndex` of a task (null for bad indexes).
  TAVProbe* InputProbe(int taskIndex, int inputIndex) const;
  // The sender of a task's own log messages (null for bad indexes), so that
  // an application can tell which task a line belongs to.
  const void* TaskLogSender(int taskIndex) const;
  // The component's own probe, for the application's use.
  TAVProbe& Probe() { return probe_; }
  const std::string& LastErrorMessage() const { return lastError_; }
  // The option copies given to AddTask and SetOutputFile (null when none).
  const TInputOptions* InputOptions(int taskIndex, int inputIndex) const;
  const TOutputOptions* OutputOptions(int taskIndex, int outputIndex) const;

  // ---- properties ----

  bool Preview() const { return preview_.load(); }
  void SetPreview(bool value);
  bool PreviewBitmap() const { return previewBitmap_.load(); }
  void SetPreviewBitmap(bool value);
  // Milliseconds; 100 or less becomes 100.
  int ProgressInterval() const { return progressInterval_.load(); }
  void SetProgressInterval(int milliseconds);
  TThreadPriority ThreadPriority() const { return threadPriority_.load(); }
  void SetThreadPriority(TThreadPriority value) { threadPriority_.store(value); }
  bool TriggerEventInMainThread() const { return triggerInMainThread_.load(); }
  void SetTriggerEventInMainThread(bool value) { triggerInMainThread_.store(value); }
  static std::string Version() { return "3.3"; }

  TCustomHookEvent OnCustomHook;
  TPreviewBitmapEvent OnPreviewBitmap;
  TProgressEvent OnProgress;
  TTerminateEvent OnTerminate;

 private:
  using TSlotPtr = std::shared_ptr<TTaskSlot>;

  void CheckNotWorking(const char* operation) const;
  TTaskSlot* SlotAt(int taskIndex) const;
  int PreviewFlags() const;
  // Sets or clears one preview flag on every task.
  void SetTasksPreviewFlag(int flag, bool value);
  void ConnectTask(TTaskSlot& slot);
  void FreeSlots(std::vector<TSlotPtr> slots);

  // The run. ClaimNext takes the next task to start (null when none is
  // left) under the terminate lock; StartClaimed starts it, on a worker in
  // parallel mode; a task that ends at once and so starts the next one does
  // so through the same loop rather than by recursion.
  TSlotPtr ClaimNext(int runId);
  void StartClaimed(TSlotPtr slot);
  void StartOne(const TSlotPtr& slot);
  void RunOnWorker(const TSlotPtr& slot);
  void RunOnCaller(TTaskSlot& slot);
  void AbandonLeftovers(const std::vector<TSlotPtr>& run, int runId);
  void TaskTerminated(TTaskSlot& slot);
  void DeliverTerminate(const TTerminateInfo& info);
  void DeliverFinalAtOnce();
  bool CallerOwns(const TTaskSlot& slot) const;

  // Event callbacks of the tasks.
  void TaskProgress(TTaskSlot& slot, const TProgressInfo& info);
  void TaskHook(TTaskSlot& slot, THookInfo& info);
  void TaskPreviewBitmap(TTaskSlot& slot, const TPreviewInfo& info);

  // The terminate lock: the task list, the run counters and each task's run
  // state. Never held across a call that waits for another thread.
  mutable std::recursive_mutex terminateLock_;
  TFFmpegList tasks_;
  int terminatedCount_ = 0;
  int nextIndex_ = -1;
  int remaining_ = 0;
  int runId_ = 0;
  bool parallel_ = false;
  bool finalSent_ = false;
  int baseNice_ = 0;
  std::atomic<bool> working_{false};
  std::atomic<bool> allDone_{false};
  std::unique_ptr<qv::TTerminateDeliveryThread> delivery_;

  // One record and one lock per event kind.
  std::mutex hookLock_, previewLock_, progressLock_;
  THookInfo hookInfo_;
  TPreviewInfo previewInfo_;
  TProgressInfo progressInfo_;

  std::string lastError_;
  int verbosity_ = 1;
  std::atomic<bool> preview_{false};
  std::atomic<bool> previewBitmap_{false};
  std::atomic<int> progressInterval_{500};
  std::atomic<TThreadPriority> threadPriority_{tpNormal};
  std::atomic<bool> triggerInMainThread_{true};
  TAVProbe probe_;
};

// The component as the application uses it.
class TConvertEngine final : public TCustomConvertEngine {
 public:
  using TCustomConvertEngine::TCustomConvertEngine;
};
