#include "engine/component/ConvertEngine.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <utility>

#include "engine/runtime/FFLogger.h"
#include "engine/runtime/FFmpegLoader.h"
#include "engine/runtime/FrameBitmap.h"
#include "engine/runtime/MainThread.h"
#include "engine/video/Previewer.h"

namespace {

// The tasks the calling thread runs, or whose event it is delivering right
// now: a waiting Stop on this thread must not wait for them, since they can
// only get on once this thread returns.
thread_local std::vector<const TTaskSlot*> tl_ownedSlots;

class TOwnedScope {
 public:
  explicit TOwnedScope(const TTaskSlot* slot) : count_(1) { tl_ownedSlots.push_back(slot); }
  explicit TOwnedScope(const std::vector<std::shared_ptr<TTaskSlot>>& slots) : count_(slots.size()) {
    for (const auto& s : slots) tl_ownedSlots.push_back(s.get());
  }
  ~TOwnedScope() { tl_ownedSlots.resize(tl_ownedSlots.size() - count_); }
  TOwnedScope(const TOwnedScope&) = delete;
  TOwnedScope& operator=(const TOwnedScope&) = delete;

 private:
  size_t count_;
};

// Delivers a task's event record, stamped with its task index. On the main
// thread the handler gets a copy of its own, and no lock is held while the
// worker waits: the main thread may be busy waiting for some other task. On
// the worker, `record` is filled and handed out under `lock`, one task at a
// time.
template <class TInfo, class TDeliver>
void DeliverEvent(bool inMainThread, TTaskSlot& slot, const TInfo& info, std::mutex& lock, TInfo& record,
                  const TDeliver& deliver) {
  if (inMainThread) {
    TInfo copy = info;
    copy.TaskIndex = slot.index;
    RunInMainThread([&] {
      TOwnedScope owned(&slot);
      deliver(copy);
    });
    return;
  }
  std::lock_guard guard(lock);
  record = info;
  record.TaskIndex = slot.index;
  deliver(record);
}

// Tasks claimed on this thread while it is already starting one: a task that
// ends at once starts the next one from its terminate notification, and the
// outermost start works through them in turn instead of nesting.
struct TStartQueue {
  const TCustomConvertEngine* owner;
  std::deque<std::shared_ptr<TTaskSlot>> pending;
  TStartQueue* outer;
};
thread_local TStartQueue* tl_startQueue = nullptr;

TTerminateInfo FinalRecord() {
  TTerminateInfo info;
  info.TaskIndex = -1;
  info.Finished = true;
  info.Failed = false;
  return info;
}

}  // namespace

// ---- TTaskSlot, TFFmpegList ----

TTaskSlot::TTaskSlot() = default;

TTaskSlot::~TTaskSlot() {
  // Threads first (each waits until it has left the task), then the task.
  worker.reset();
  abandoner.reset();
  task.reset();
}

std::shared_ptr<TTaskSlot> TFFmpegList::Extract(int index) {
  auto it = items_.begin() + index;
  std::shared_ptr<TTaskSlot> slot = std::move(*it);
  items_.erase(it);
  return slot;
}

// ---- construction ----

TCustomConvertEngine::TCustomConvertEngine() = default;

TCustomConvertEngine::~TCustomConvertEngine() {
  // 1. Stop every task and wait for its thread.
  try {
    Stop(true);
  } catch (...) {
  }
  std::vector<TSlotPtr> all;
  {
    std::lock_guard lock(terminateLock_);
    all = tasks_.ExtractAll();
    working_.store(false);
    ++runId_;
  }
  for (const TSlotPtr& s : all) {
    s->worker.reset();
    s->abandoner.reset();
  }
  // 2. Deliver what is still pending: terminate records, then main-thread calls.
  delivery_.reset();
  ProcessPendingMessages();
  // 3. Free the tasks and with them their library objects.
  all.clear();
}

bool TCustomConvertEngine::LoadLibraries(const std::string& folder) {
  FFLoader().SetLibraryFolder(folder);
  if (!FFLoader().LoadLibraries(ConversionLibrarySet)) {
    lastError_ = FFLoader().LastErrorMessage();
    return false;
  }
  return true;
}

void TCustomConvertEngine::CheckNotWorking(const char* operation) const {
  if (working_.load()) throw FFmpegException(std::string("Cannot ") + operation + " while working.");
}

TTaskSlot* TCustomConvertEngine::SlotAt(int taskIndex) const {
  std::lock_guard lock(terminateLock_);
  if (taskIndex < 0 || taskIndex >= tasks_.Count()) return nullptr;
  return tasks_[taskIndex].get();
}

const void* TCustomConvertEngine::TaskLogSender(int taskIndex) const {
  const TTaskSlot* slot = SlotAt(taskIndex);
  return slot && slot->task ? slot->task->LogSender : nullptr;
}

int TCustomConvertEngine::PreviewFlags() const {
  return (preview_.load() ? qv::kPreviewWindow : 0) | (previewBitmap_.load() ? qv::kPreviewBitmaps : 0);
}

// ---- configuration ----

int TCustomConvertEngine::AddTask(const std::string& fileName, const TInputOptions* options) {
  CheckNotWorking("AddTask");
  try {
    auto slot = std::make_shared<TTaskSlot>();
    slot->task = std::make_unique<TFFmpeg>();
    TFFmpeg& task = *slot->task;
    task.State().verbose = verbosity_;
    task.SetPreviewFlags(PreviewFlags());
    TTaskSlot* s = slot.get();
    task.OnPreviewBitmap = [this, s](const TPreviewInfo& info) { TaskPreviewBitmap(*s, info); };

    std::optional<TInputOptions> copy;
    if (options) {
      copy = *options;
      if (copy->FileName.empty()) copy->FileName = fileName;
    }
    if (!task.OpenInputFile(fileName, copy ? &*copy : nullptr)) {
      lastError_ = task.LastErrorMessage();
      return -1;
    }
    if (copy) slot->inputOptions.push_back(*copy);
    ConnectTask(*slot);

    std::lock_guard lock(terminateLock_);
    tasks_.Add(std::move(slot));
    return tasks_.Count() - 1;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return -1;
  }
}

void TCustomConvertEngine::ConnectTask(TTaskSlot& slot) {
  TTaskSlot* s = &slot;
  TFFmpeg& task = *slot.task;
  task.OnProgress = [this, s](const TProgressInfo& info) { TaskProgress(*s, info); };
  task.OnCustomHook = [this, s](THookInfo& info) { TaskHook(*s, info); };
  task.OnTerminate = [this, s](TCustomFFmpeg&) { TaskTerminated(*s); };
}

bool TCustomConvertEngine::SetOutputFile(int taskIndex, const std::string& fileName,
                                         const TOutputOptions* options) {
  CheckNotWorking("SetOutputFile");
  TTaskSlot* slot = SlotAt(taskIndex);
  if (!slot) {
    lastError_ = "Invalid task index " + std::to_string(taskIndex);
    return false;
  }
  TFFmpeg& task = *slot->task;
  const int index = task.OutputFileCount();
  if (index >= qv::kMaxOutputFiles) {
    lastError_ = "max output files " + std::to_string(qv::kMaxOutputFiles) + " reached";
    return false;
  }
  try {
    std::optional<TOutputOptions> copy;
    if (options) {
      copy = *options;
      if (copy->FileName.empty()) copy->FileName = fileName;
    }
    slot->outputOptions[static_cast<size_t>(index)] = copy;
    if (!task.AddOutputFile(fileName, copy ? &*copy : nullptr)) {
      lastError_ = task.LastErrorMessage();
      slot->outputOptions[static_cast<size_t>(index)].reset();
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    slot->outputOptions[static_cast<size_t>(index)].reset();
    return false;
  }
}

void TCustomConvertEngine::RemoveTask(int taskIndex) {
  CheckNotWorking("RemoveTask");
  TSlotPtr slot;
  {
    std::lock_guard lock(terminateLock_);
    if (taskIndex < 0 || taskIndex >= tasks_.Count()) {
      lastError_ = "Invalid task index " + std::to_string(taskIndex);
      return;
    }
    slot = tasks_.Extract(taskIndex);
  }
  FreeSlots({std::move(slot)});
}

void TCustomConvertEngine::ClearTasks() {
  std::vector<TSlotPtr> old;
  {
    std::lock_guard lock(terminateLock_);
    if (working_.load() && terminatedCount_ < tasks_.Count())
      throw FFmpegException("Cannot ClearTasks while working.");
    old = tasks_.ExtractAll();
    lastError_.clear();
    terminatedCount_ = 0;
    nextIndex_ = -1;
    remaining_ = 0;
    finalSent_ = false;
    ++runId_;  // whatever still walks the old run finds nothing more to do
    allDone_.store(false);
    working_.store(false);
  }
  FreeSlots(std::move(old));
}

void TCustomConvertEngine::FreeSlots(std::vector<TSlotPtr> slots) {
  // Outside the terminate lock: a slot waits for its threads as it is freed.
  // A slot that a Stop or a blocking StartTask still holds is freed when that
  // lets go of it.
  slots.clear();
}

int TCustomConvertEngine::TaskCount() const {
  std::lock_guard lock(terminateLock_);
  return tasks_.Count();
}

TAVProbe* TCustomConvertEngine::InputProbe(int taskIndex, int inputIndex) const {
  TTaskSlot* slot = SlotAt(taskIndex);
  return slot ? slot->task->InputProbe(inputIndex) : nullptr;
}

const TInputOptions* TCustomConvertEngine::InputOptions(int taskIndex, int inputIndex) const {
  TTaskSlot* slot = SlotAt(taskIndex);
  if (!slot || inputIndex < 0 || inputIndex >= static_cast<int>(slot->inputOptions.size())) return nullptr;
  return &slot->inputOptions[static_cast<size_t>(inputIndex)];
}

const TOutputOptions* TCustomConvertEngine::OutputOptions(int taskIndex, int outputIndex) const {
  TTaskSlot* slot = SlotAt(taskIndex);
  if (!slot || outputIndex < 0 || outputIndex >= qv::kMaxOutputFiles) return nullptr;
  const auto& copy = slot->outputOptions[static_cast<size_t>(outputIndex)];
  return copy ? &*copy : nullptr;
}

// ---- properties ----

void TCustomConvertEngine::SetPreview(bool value) {
  preview_.store(value);
  SetTasksPreviewFlag(qv::kPreviewWindow, value);
}

void TCustomConvertEngine::SetPreviewBitmap(bool value) {
  previewBitmap_.store(value);
  SetTasksPreviewFlag(qv::kPreviewBitmaps, value);
}

void TCustomConvertEngine::SetTasksPreviewFlag(int flag, bool value) {
  std::lock_guard lock(terminateLock_);
  for (const TSlotPtr& s : tasks_) {
    const int flags = s->task->PreviewFlags();
    s->task->SetPreviewFlags(value ? (flags | flag) : (flags & ~flag));
  }
}

void TCustomConvertEngine::SetProgressInterval(int milliseconds) {
  progressInterval_.store(std::max(milliseconds, 100));
}

// ---- running ----

void TCustomConvertEngine::StartTask(int parallel) {
  std::vector<TSlotPtr> run;
  int runId = 0;
  {
    std::lock_guard lock(terminateLock_);
    CheckNotWorking("StartTask");
    terminatedCount_ = 0;
    nextIndex_ = 0;
    remaining_ = tasks_.Count();
    allDone_.store(false);
    finalSent_ = false;
    parallel_ = parallel > 0;
    baseNice_ = qv::CurrentThreadNice();
    runId = ++runId_;
    working_.store(true);
    for (int i = 0; i < tasks_.Count(); ++i) {
      const TSlotPtr& s = tasks_[i];
      s->index = i;
      s->runId = runId;
      s->state = TTaskSlot::TRunState::Idle;
      run.push_back(s);
    }
    if (parallel_ && !delivery_)
      delivery_ = std::make_unique<qv::TTerminateDeliveryThread>(
          [this](const TTerminateInfo& info) { DeliverTerminate(info); });
  }

  if (run.empty()) {
    DeliverFinalAtOnce();
    return;
  }
  if (parallel > 0) {
    for (int started = 0; started < parallel; ++started) {
      TSlotPtr slot = ClaimNext(runId);
      if (!slot) break;
      StartClaimed(std::move(slot));
    }
    return;
  }
  // Blocking: this thread runs every task of the run; a Stop made on it
  // (from an event handler) must not wait for any of them.
  TOwnedScope owned(run);
  while (TSlotPtr slot = ClaimNext(runId)) RunOnCaller(*slot);
  AbandonLeftovers(run, runId);
}

TCustomConvertEngine::TSlotPtr TCustomConvertEngine::ClaimNext(int runId) {
  std::lock_guard lock(terminateLock_);
  while (runId == runId_ && remaining_ > 0 && nextIndex_ >= 0 && nextIndex_ < tasks_.Count()) {
    --remaining_;
    const TSlotPtr& slot = tasks_[nextIndex_++];
    if (slot->state != TTaskSlot::TRunState::Idle) continue;
    // Marked running here, under the lock Stop inspects the tasks with, so a
    // stop that comes before the task's thread gets going is not lost.
    if (!slot->task->BeginRun()) continue;
    slot->state = TTaskSlot::TRunState::Started;
    return slot;
  }
  return nullptr;
}

void TCustomConvertEngine::StartClaimed(TSlotPtr slot) {
  if (tl_startQueue && tl_startQueue->owner == this) {
    tl_startQueue->pending.push_back(std::move(slot));
    return;
  }
  TStartQueue queue{this, {}, tl_startQueue};
  tl_startQueue = &queue;
  queue.pending.push_back(std::move(slot));
  while (!queue.pending.empty()) {
    TSlotPtr next = std::move(queue.pending.front());
    queue.pending.pop_front();
    StartOne(next);
  }
  tl_startQueue = queue.outer;
}

void TCustomConvertEngine::StartOne(const TSlotPtr& slot) {
  TFFmpeg& task = *slot->task;
  task.SetProgressInterval(static_cast<int64_t>(ProgressInterval()) * 1000);
  // A task without an input or an output is not worth a thread: its run ends
  // at once with the reason, here.
  if (task.InputFileCount() > 0 && task.OutputFileCount() > 0)
    RunOnWorker(slot);
  else
    RunOnCaller(*slot);
}

void TCustomConvertEngine::RunOnWorker(const TSlotPtr& slot) {
  TTaskSlot* s = slot.get();
  TThreadPriority priority = ThreadPriority();
  int baseNice;
  {
    std::lock_guard lock(terminateLock_);
    baseNice = baseNice_;
    s->ranOnWorker = true;
  }
  // Made suspended and stored before it starts: the slot's owner may wait for
  // it as soon as the task has ended.
  s->worker = std::make_unique<qv::TConvertThread>(
      [s, priority, baseNice] {
        qv::ApplyThreadPriority(priority, baseNice);
        TOwnedScope owned(s);
        s->task->Run();
      },
      s->runDone);
  s->worker->Resume();
}

void TCustomConvertEngine::RunOnCaller(TTaskSlot& slot) {
  {
    TOwnedScope owned(&slot);
    slot.runDone.Reset();
    slot.task->Run();
  }
  slot.runDone.Set();
}

void TCustomConvertEngine::AbandonLeftovers(const std::vector<TSlotPtr>& run, int runId) {
  std::vector<TSlotPtr> left;
  {
    std::lock_guard lock(terminateLock_);
    if (runId != runId_) return;
    for (const TSlotPtr& s : run)
      if (s->state == TTaskSlot::TRunState::Abandoned && !s->abandonDone.IsSet()) left.push_back(s);
  }
  for (const TSlotPtr& s : left) {
    s->task->Abandon();
    s->abandonDone.Set();
  }
}

void TCustomConvertEngine::TaskTerminated(TTaskSlot& slot) {
  TTerminateInfo info;
  bool sendFinal = false;
  bool parallel = false;
  TSlotPtr next;
  {
    std::lock_guard lock(terminateLock_);
    if (slot.runId != runId_ || !working_.load()) return;
    info.TaskIndex = slot.index;
    info.Finished = slot.task->Finished();
    info.Failed = slot.task->Failed();
    info.ErrorMessage = slot.task->ErrorMessage();
    ++terminatedCount_;
    parallel = parallel_;
    if (remaining_ <= 0) {
      if (terminatedCount_ >= tasks_.Count() && !finalSent_) {
        finalSent_ = true;
        sendFinal = true;
      }
    } else if (parallel_) {
      next = ClaimNext(runId_);
    }
    // Posted under the lock, so the records keep the order of the ends.
    if (parallel) {
      delivery_->Post(info);
      if (sendFinal) delivery_->Post(FinalRecord());
    }
  }
  // Blocking mode: this is the thread running the tasks; deliver here,
  // without holding any lock.
  if (!parallel) {
    DeliverTerminate(info);
    if (sendFinal) DeliverTerminate(FinalRecord());
  }
  if (next) StartClaimed(std::move(next));
}

void TCustomConvertEngine::DeliverFinalAtOnce() {
  bool parallel;
  {
    std::lock_guard lock(terminateLock_);
    if (finalSent_) return;
    finalSent_ = true;
    parallel = parallel_;
    if (parallel) delivery_->Post(FinalRecord());
  }
  if (!parallel) DeliverTerminate(FinalRecord());
}

void TCustomConvertEngine::DeliverTerminate(const TTerminateInfo& info) {
  if (OnTerminate) {
    try {
      OnTerminate(this, info);
    } catch (const std::exception& e) {
      FFLogger()->Log(this, llError, std::string("Error occurs OnTerminate: ") + e.what());
    }
  }
  if (info.TaskIndex == -1) allDone_.store(true);
}

bool TCustomConvertEngine::CallerOwns(const TTaskSlot& slot) const {
  return std::find(tl_ownedSlots.begin(), tl_ownedSlots.end(), &slot) != tl_ownedSlots.end();
}

void TCustomConvertEngine::Pause() {
  std::lock_guard lock(terminateLock_);
  for (const TSlotPtr& s : tasks_)
    if (s->ranOnWorker && s->state == TTaskSlot::TRunState::Started) s->task->Pause();
}

void TCustomConvertEngine::Resume() {
  std::lock_guard lock(terminateLock_);
  for (const TSlotPtr& s : tasks_)
    if (s->ranOnWorker) s->task->Resume();
}

void TCustomConvertEngine::Stop(bool wait) {
  std::vector<TSlotPtr> toStop, toAbandon;
  bool parallel;
  {
    std::lock_guard lock(terminateLock_);
    if (!working_.load()) return;
    remaining_ = 0;  // nothing starts any more
    parallel = parallel_;
    for (const TSlotPtr& s : tasks_) {
      if (s->runId != runId_) continue;
      if (s->state == TTaskSlot::TRunState::Started) {
        if (!s->runDone.IsSet()) toStop.push_back(s);
      } else if (s->state == TTaskSlot::TRunState::Idle) {
        // Either run or stopped before running, never both.
        s->state = TTaskSlot::TRunState::Abandoned;
        toAbandon.push_back(s);
      }
    }
  }
  for (const TSlotPtr& s : toStop) {
    s->task->RequestStop();
    s->task->Resume();
  }
  // In blocking mode the thread running the tasks sends the notifications of
  // the abandoned ones once its current task has ended, keeping the order.
  if (parallel) {
    for (const TSlotPtr& s : toAbandon) {
      TTaskSlot* raw = s.get();
      s->abandoner =
          std::make_unique<qv::TDoTerminateThread>([raw] { raw->task->Abandon(); }, s->abandonDone);
      s->abandoner->Resume();
    }
  }
  if (!wait) return;
  for (const TSlotPtr& s : toStop)
    if (!CallerOwns(*s)) s->runDone.Wait();
  for (const TSlotPtr& s : toAbandon)
    if (!CallerOwns(*s)) s->abandonDone.Wait();
}

// ---- events ----

void TCustomConvertEngine::TaskProgress(TTaskSlot& slot, const TProgressInfo& info) {
  if (!OnProgress) return;
  DeliverEvent(TriggerEventInMainThread(), slot, info, progressLock_, progressInfo_,
               [this](TProgressInfo& record) { OnProgress(this, &record); });
}

void TCustomConvertEngine::TaskPreviewBitmap(TTaskSlot& slot, const TPreviewInfo& info) {
  if (!OnPreviewBitmap) return;
  DeliverEvent(TriggerEventInMainThread(), slot, info, previewLock_, previewInfo_,
               [this](const TPreviewInfo& record) { OnPreviewBitmap(this, record); });
}

void TCustomConvertEngine::TaskHook(TTaskSlot& slot, THookInfo& info) {
  if (!OnCustomHook) return;
  // On the worker, one frame at a time across all tasks, with the bitmap's
  // drawing surface locked. A handler's exception reaches the task, which
  // logs it and keeps the frame as decoded.
  std::lock_guard lock(hookLock_);
  hookInfo_ = info;
  hookInfo_.TaskIndex = slot.index;
  std::unique_lock<std::mutex> canvas;
  if (info.Bitmap) canvas = std::unique_lock(info.Bitmap->CanvasLock());
  OnCustomHook(this, &hookInfo_);
  info.UpdateBitmap = hookInfo_.UpdateBitmap;
  info.StopHook = hookInfo_.StopHook;
}
