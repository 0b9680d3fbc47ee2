// The main window's batch: Start, the engine's events, the end-of-batch
// actions.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

#include "app/core/Folders.h"
#include "app/desktop/DesktopNotification.h"
#include "app/desktop/PowerOff.h"
#include "app/desktop/SleepInhibitor.h"
#include "app/joblist/JobList.h"
#include "app/jobs/BatchProgress.h"
#include "app/jobs/BatchStart.h"
#include "app/qtsupport/FrameBitmapImage.h"
#include "app/ui/Application.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgressWindow.h"
#include "app/ui/Snapshot.h"
#include "engine/component/ConvertEngine.h"
#include "widgets/MessageBoxes.h"

namespace qv::ui {

namespace {

// The warning StartBatch shows when no row of the job list has its check box set; that Start then
// queues nothing and leaves the preview playing.
constexpr const char* kNoCheckedRow = "Please select a file by clicking the check box!";

}  // namespace

// Creates the engine and routes its four events to the window's handlers through lambdas that
// capture this, so each handler checks detached_ before doing anything. It must run before
// ProgressDialog or StartBatch, which both dereference engine_.
void TfrmMain::ConnectEngine() {
  engine_ = std::make_unique<TConvertEngine>();
  // Bitmaps only: with a bitmap handler no preview window opens.
  engine_->SetPreview(true);
  engine_->SetPreviewBitmap(true);
  engine_->OnProgress = [this](TCustomConvertEngine* s, PProgressInfo i) { VxEngineProgress(s, i); };
  engine_->OnPreviewBitmap = [this](TCustomConvertEngine* s, const TPreviewInfo& i) {
    VxEnginePreviewBitmap(s, i);
  };
  engine_->OnTerminate = [this](TCustomConvertEngine* s, const TTerminateInfo& i) {
    VxEngineTerminate(s, i);
  };
  engine_->OnCustomHook = [this](TCustomConvertEngine* s, PHookInfo i) { VxEngineCustomHook(s, i); };
  // task and message are captured by value, so the queued call owns its copies after the
  // converting thread's message is gone.
  batchEffects_.OnMessage = [this](int task, const std::string& message) {
    // On the converting thread: the log is the main thread's.
    QMetaObject::invokeMethod(
        this,
        [this, task, message] {
          AppendLog(QStringLiteral("Task %1: %2").arg(task).arg(QString::fromStdString(message)));
        },
        Qt::QueuedConnection);
  };
  // Created once here; StartBatch acquires it for a run, and BatchEnded or a failed RunBatch
  // releases it.
  sleepInhibitor_ = std::make_unique<qv::TSleepInhibitor>();

  // The button and both menus' Start entries all go through btnStartClick, so every Start gets the
  // same error handling.
  connect(imgbtnStart, &QPushButton::clicked, this, &TfrmMain::btnStartClick);
  for (QAction* a : {mnuFileStart, mnuEditStart})
    connect(a, &QAction::triggered, this, &TfrmMain::btnStartClick);
}

// Created on first use with the engine and conversionPreview_. Its snapshots are saved with
// openFolder false, unlike the preview's snapshot button.
TfrmProgress& TfrmMain::ProgressDialog() {
  if (!progress_) {
    progress_ = new TfrmProgress(*engine_, conversionPreview_, this);
    progress_->SetSnapshotHandler(
        [this](const QImage& full, const QImage& small) { SaveSnapshotPictures(full, small, false); });
  }
  return *progress_;
}

void TfrmMain::btnStartClick() {
  // The error of a Start goes to the application's error box from here: an
  // exception must not unwind through Qt's event delivery, which frees
  // nothing on its way (the event's copies leak).
  try {
    StartBatch();
  } catch (...) {
    TApplication::HandleError(std::current_exception());
  }
}

void TfrmMain::StartBatch() {
  // A second Start while tasks run is ignored; the Start commands are also disabled for the run.
  if (batchRunning_) return;
  TJobListModel& model = jobList->Model();
  // A local copy of the rows: taskRows_ later indexes this copy, not the live model, so edits to
  // the list during preparation do not shift it.
  const std::vector<TJobRow> rows = model.JobRows();
  if (std::none_of(rows.begin(), rows.end(), [](const TJobRow& r) { return r.Checked; })) {
    ShowMessageBox(this,
                   {QString::fromLatin1(kNoCheckedRow), QStringLiteral("Warning"), QMessageBox::Warning});
    return;
  }
  // The preview stops before a batch.
  btnStopClick();
  // The libraries are loaded on each Start; a failure shows the engine's last error and nothing is
  // queued.
  if (!engine_->LoadLibraries(qv::ExecutableFolder() + "LibAV")) {
    ShowMessageBox(this, {QString::fromStdString(engine_->LastErrorMessage()), QStringLiteral("Warning"),
                          QMessageBox::Warning});
    return;
  }

  // Preparing may raise (settings the engine cannot use): that ends the
  // Start before the progress window opens.
  TBatchStart start(*engine_, *global_);
  // Preparation can ask the user this yes/no question through a message box and use the answer.
  start.AskDefaultSize = [this] {
    return AskYesNo(this, QString::fromLatin1(kDefaultSizeQuestion), QStringLiteral("Warning"));
  };
  // Effects from an earlier run are dropped before the new tasks are numbered, because they are
  // keyed by task index.
  batchEffects_.Clear();
  try {
    start.PrepareRows(rows);
  } catch (...) {
    // The rows queued so far go, with the outputs they opened.
    engine_->ClearTasks();
    throw;
  }
  model.ApplyStartResults(start.RowResults());
  // Task index -> list row; a negative row is a task with no list row, which keeps an empty
  // caption and a length of -1.
  taskRows_ = start.TaskRows();

  // What each task needs while it runs is copied now: the rows may change
  // before their tasks end.
  taskCaptions_.assign(taskRows_.size(), {});
  // For example, taskRows_ {2, -1, 0} gives captions {rows[2].Caption, "", rows[0].Caption} and
  // lengths {length of row 2, -1, length of row 0}.
  std::vector<int64_t> lengths(taskRows_.size(), -1);
  for (size_t task = 0; task < taskRows_.size(); ++task) {
    const int row = taskRows_[task];
    if (row < 0) continue;
    const TJobRow& r = rows[static_cast<size_t>(row)];
    taskCaptions_[task] = r.Caption;
    lengths[task] = qv::ExpectedLength(*r.Record);
    batchEffects_.Add(static_cast<int>(task), *r.Record);
  }
  // A row with a result but no task (Task < 0) is marked Failed with its error and logged; rows
  // with no result are skipped.
  for (size_t row = 0; row < start.RowResults().size(); ++row) {
    const auto& result = start.RowResults()[row];
    if (!result || result->Task >= 0) continue;
    model.SetProgress(static_cast<int>(row), QStringLiteral("Failed"), QString::fromStdString(result->Error));
    AppendLog(QString::fromStdString(rows[row].Caption + ": " + result->Error));
  }
  // When every row failed, no run starts: batchRunning_ stays false and the commands stay enabled.
  if (engine_->TaskCount() == 0) return;

  // converted_ counts the successes TaskTerminated sees, for the end-of-run summary.
  converted_ = 0;
  conversionPreview_ = QImage();
  batchRunning_ = true;
  EnableBatchCommands(false);
  sleepInhibitor_->Acquire(QString::fromStdString(global_->ProductName()),
                           QStringLiteral("Converting videos"));
  try {
    // The undo steps in the handler below run only when RunBatch throws.
    ProgressDialog().RunBatch(std::move(lengths));
  } catch (...) {
    // The run did not start.
    batchRunning_ = false;
    sleepInhibitor_->Release();
    EnableBatchCommands(true);
    throw;
  }
}

void TfrmMain::VxEngineProgress(TCustomConvertEngine*, PProgressInfo AProgressInfo) {
  // Reports that come after exit, carry no info or arrive before the progress window exists are
  // dropped.
  if (detached_ || !AProgressInfo || !progress_) return;
  const TProgressInfo& info = *AProgressInfo;
  // The index is checked because it reads both taskRows_ and taskCaptions_, which StartBatch sized
  // alike.
  if (info.TaskIndex < 0 || info.TaskIndex >= static_cast<int>(taskRows_.size())) return;
  const int row = taskRows_[static_cast<size_t>(info.TaskIndex)];
  const int percent = qv::cli::PercentDone({{}, info.OutputTime, info.TotalDuration, 0});
  // A negative percent leaves the row's text as it was.
  if (percent >= 0) jobList->Model().SetProgress(row, QStringLiteral("%1%").arg(percent));
  progress_->ShowProgress(info, taskCaptions_[static_cast<size_t>(info.TaskIndex)]);
}

void TfrmMain::VxEnginePreviewBitmap(TCustomConvertEngine*, const TPreviewInfo& APreviewInfo) {
  if (detached_ || !APreviewInfo.Bitmap) return;
  const TFrameBitmap& bitmap = *APreviewInfo.Bitmap;
  // A bitmap with no width or height is ignored and the previous picture stays.
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return;
  // copy() makes a deep copy, so conversionPreview_ does not depend on the engine's bitmap once
  // this returns.
  conversionPreview_ = qv::WrapFrameBitmap(bitmap).copy();
}

void TfrmMain::VxEngineCustomHook(TCustomConvertEngine*, PHookInfo AHookInfo) {
  if (detached_ || !AHookInfo) return;
  // Draws the effects StartBatch added for this hook's task.
  batchEffects_.Render(*AHookInfo);
}

void TfrmMain::VxEngineTerminate(TCustomConvertEngine*, const TTerminateInfo& ATerminateInfo) {
  // detached_ is checked here and again when the queued call runs, because the exit can happen in
  // between; info is copied into the lambda.
  if (detached_) return;
  // Possibly on an engine thread: everything it changes is the main
  // thread's, in the order the records came.
  QMetaObject::invokeMethod(
      this,
      [this, info = ATerminateInfo] {
        if (!detached_) TaskTerminated(info);
      },
      Qt::QueuedConnection);
}

void TfrmMain::TaskTerminated(const TTerminateInfo& info) {
  // A negative task index marks the end of the whole run, not of one task.
  if (info.TaskIndex < 0) {
    // The run has ended. While Cancel still waits for the tasks to stop,
    // the clearing waits too, so no task it walks is freed under it.
    const bool inFront = QApplication::activeWindow() != nullptr;
    ProgressDialog().EndRun([this, inFront] { BatchEnded(inFront); });
    return;
  }
  // A task that neither succeeded nor has Failed set leaves its row's text unchanged.
  const bool succeeded = TaskSucceeded(info.Finished, info.Failed);
  if (info.TaskIndex < static_cast<int>(taskRows_.size())) {
    const int row = taskRows_[static_cast<size_t>(info.TaskIndex)];
    if (succeeded)
      jobList->Model().SetProgress(row, QStringLiteral("100%"));
    else if (info.Failed)
      jobList->Model().SetProgress(row, QStringLiteral("Failed"), QString::fromStdString(info.ErrorMessage));
  }
  if (info.Failed)
    AppendLog(QString::fromStdString(taskCaptions_.size() > static_cast<size_t>(info.TaskIndex)
                                         ? taskCaptions_[static_cast<size_t>(info.TaskIndex)] + ": " +
                                               info.ErrorMessage
                                         : info.ErrorMessage));
  // Counted for the summary BatchEnded shows.
  if (succeeded) ++converted_;
  ProgressDialog().TaskEnded(info.TaskIndex, succeeded);
  // The after-batch actions follow only a successful last task; with 3 tasks, index 2 must
  // succeed, so a failed task 2 skips them even if tasks 0 and 1 succeeded.
  if (succeeded && info.TaskIndex == engine_->TaskCount() - 1) AfterLastTask();
}

void TfrmMain::BatchEnded(bool inFront) {
  // Read before ClearTasks below, which empties the engine's task list.
  const int tasks = engine_->TaskCount();
  batchRunning_ = false;
  sleepInhibitor_->Release();
  EnableBatchCommands(true);
  // Tasks and effects are cleared so the next Start begins with none.
  engine_->ClearTasks();
  batchEffects_.Clear();
  // The desktop notification is shown only when none of the program's windows was active at the
  // run's end.
  if (!inFront)
    qv::TDesktopNotification::Show(QString::fromStdString(global_->ProductName()),
                                   QString::fromStdString(qv::BatchSummary(converted_, tasks)));
}

void TfrmMain::AfterLastTask() {
  // progress_ exists here: TaskTerminated called ProgressDialog() just before calling this.
  if (progress_->ckOpenFolder->isChecked()) btnOpenClick();
  if (progress_->ckShutDown->isChecked()) PowerOff();
}

void TfrmMain::PowerOff() {
  // The QPointer lets the result callback do nothing when the window is gone by then; a message
  // appears only when the shutdown was refused.
  qv::TPowerOff::Request([window = QPointer<TfrmMain>(this)](const qv::TPowerOffResult& result) {
    if (result.accepted || !window) return;
    ShowMessageBox(window, {QStringLiteral("The computer could not be shut down: %1").arg(result.reason),
                            QStringLiteral("Warning"), QMessageBox::Warning});
  });
}

void TfrmMain::EnableBatchCommands(bool enabled) {
  // Only Add and Start are switched here; UpdateListCommands then sets the row-dependent commands.
  for (QWidget* w : std::initializer_list<QWidget*>{imgbtnAdd, imgbtnStart}) w->setEnabled(enabled);
  for (QAction* a : {mnuFileAdd, mnuEditAdd, mnuFileStart, mnuEditStart}) a->setEnabled(enabled);
  UpdateListCommands();
}

void TfrmMain::SaveSnapshotPictures(const QImage& full, const QImage& small, bool openFolder) {
  // The saver writes the pictures as the settings ask; each path it could not write goes to the
  // hidden log.
  const TSnapshotResult result = TSnapshotSaver(*global_).Save(full, small);
  for (const std::string& path : result.failed)
    AppendLog(QStringLiteral("Cannot write the snapshot ") + QString::fromStdString(path));
  // The folder opens only when asked and when the saver reported one.
  if (openFolder && !result.folder.empty()) OpenFolder(QString::fromStdString(result.folder));
}

}  // namespace qv::ui
