// The progress window of a batch: a modal window that starts the engine's
// tasks when it is shown, shows the running file's times, size and place in
// the batch, the batch's time left and a live picture of the converted
// frames, and offers Pause, Resume and Cancel. The main window feeds it the
// engine's reports and closes it when the run has ended.
#pragma once

#include <QDialog>
#include <QImage>
#include <functional>
#include <vector>

#include "app/jobs/BatchProgress.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class TCustomConvertEngine;

namespace qv::ui {

// The colour of the preview box around the picture.
inline constexpr QRgb kProgressPreviewBack = 0xFFA6CAF0;

class TfrmProgress : public QDialog {
  Q_OBJECT
 public:
  // `conversionPreview` is the main window's latest converted frame; the
  // 100 ms timer draws it.
  TfrmProgress(TCustomConvertEngine& engine, const QImage& conversionPreview, QWidget* parent = nullptr);

  // Shows the window modally: empties the value labels, enables Pause,
  // starts the timer and the engine's tasks (StartTask(1)), and returns when
  // the window has closed. `taskLengths` are the tasks' expected lengths
  // (µs, -1 unknown) for the batch's time left.
  int RunBatch(std::vector<int64_t> taskLengths);

  // One progress report of the engine; `caption` is the task's row caption.
  void ShowProgress(const TProgressInfo& report, const std::string& caption);
  // A task ended; `succeeded` shows 100 on the bar.
  void TaskEnded(int task, bool succeeded);
  // The run has ended: stops the timer and closes the window. While Cancel
  // is still waiting for the tasks to stop, `afterwards` waits too; it runs
  // once the window has closed.
  void EndRun(std::function<void()> afterwards);

  // The snapshot button saves the shown frame through this handler (full
  // size: the converted frame; small: the whole preview picture). Without
  // a handler the button is disabled.
  using TSnapshotHandler = std::function<void(const QImage& full, const QImage& small)>;
  void SetSnapshotHandler(TSnapshotHandler handler);

  // Draws the latest converted frame into the preview picture (the timer's
  // work).
  void tmrPreviewTimer();
  // The preview picture as drawn last.
  const QImage& PreviewPicture() const { return picture_; }

  void btnPauseClick();
  void btnResumeClick();
  // Stops the tasks and waits for them, then closes the window.
  void btnCancelClick();
  void imgbtnSnapshotClick();

  QLabel* imgPreview;
  QLabel* lblCurrentTime;
  QLabel* lblLength;
  QLabel* lblFileSize;
  QLabel* lblProgress;
  QLabel* lblTimeLeft;
  QLabel* lblFile;
  QProgressBar* pbProgress;
  QCheckBox* ckShutDown;
  QCheckBox* ckOpenFolder;
  QPushButton* btnPause;
  QPushButton* btnResume;
  QPushButton* btnCancel;
  QToolButton* imgbtnSnapshot;
  QTimer* tmrPreview;

 protected:
  // Closing the window in any other way cancels the run.
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void StopAndClose();
  void CloseWindow();
  void ShowBatchState();
  static double Now();

  TCustomConvertEngine& engine_;
  const QImage& conversionPreview_;
  QImage picture_;
  TBatchClock clock_;
  TSnapshotHandler snapshot_;
  std::function<void()> afterStop_;
  bool running_ = false;
  bool stopping_ = false;
  bool paused_ = false;
  bool hasFrame_ = false;
};

}  // namespace qv::ui
