/*
 * Shows a modal progress window for a batch conversion run by the engine. RunBatch resets the
 * controls, starts the batch clock and the preview timer, starts the engine and then blocks in
 * exec. The engine's reports come in through ShowProgress and TaskEnded, which update the labels,
 * the bar, the title percentage and the time left. Every 100 ms the timer scales the shared
 * conversion preview image into picture_. Cancel, the close button and Escape all go through
 * StopAndClose, which stops the engine with waiting. EndRun ends a normal run; if it arrives
 * during that wait, its continuation is held in afterStop_ until the window has closed.
 */
#include "app/ui/ProgressWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/component/ConvertEngine.h"
#include "settings/TextUtil.h"
#include "widgets/ElidedLabel.h"
#include "widgets/Icons.h"

namespace qv::ui {
namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 460;
constexpr int kPreviewWidth = 396;
constexpr int kPreviewHeight = 228;
constexpr int kFileLabelWidth = 283;
constexpr int kPreviewIntervalMs = 100;

QLabel* Caption(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("fieldCaption"));
  return label;
}

// Value labels cannot be selected or clicked into.
QLabel* Value(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  // With autoDefault off, no button becomes the dialog's default on focus, so Enter does not press
  // Pause, Resume or Cancel.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TfrmProgress::TfrmProgress(TCustomConvertEngine& engine, const QImage& conversionPreview, QWidget* parent)
    : QDialog(parent), engine_(engine), conversionPreview_(conversionPreview) {
  setObjectName(QStringLiteral("frmProgress"));
  setWindowTitle(QStringLiteral("Progress"));
  setModal(true);
  setFixedSize(kWidth, kHeight);

  imgPreview = new QLabel(this);
  imgPreview->setObjectName(QStringLiteral("imgPreview"));
  imgPreview->setFixedSize(kPreviewWidth, kPreviewHeight);
  // picture_ keeps the preview's fixed size; each converted frame is fitted into it.
  picture_ = QImage(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32);
  picture_.fill(QColor::fromRgb(kProgressPreviewBack));
  imgPreview->setPixmap(QPixmap::fromImage(picture_));

  lblCurrentTime = Value(this, "lblCurrentTime");
  lblLength = Value(this, "lblLength");
  lblFileSize = Value(this, "lblFileSize");
  lblProgress = Value(this, "lblProgress");
  lblTimeLeft = Value(this, "lblTimeLeft");
  // A name still too wide for the label keeps both of its ends.
  lblFile = new TElidedLabel(this);
  lblFile->setObjectName(QStringLiteral("lblFile"));
  lblFile->setFixedWidth(kFileLabelWidth);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(4);
  grid->addWidget(Caption(this, QStringLiteral("Current Time:")), 0, 0);
  grid->addWidget(lblCurrentTime, 0, 1);
  grid->addWidget(Caption(this, QStringLiteral("Progress:")), 0, 2);
  grid->addWidget(lblProgress, 0, 3);
  grid->addWidget(Caption(this, QStringLiteral("Length:")), 1, 0);
  grid->addWidget(lblLength, 1, 1);
  grid->addWidget(Caption(this, QStringLiteral("Time Left:")), 1, 2);
  grid->addWidget(lblTimeLeft, 1, 3);
  grid->addWidget(Caption(this, QStringLiteral("File Size:")), 2, 0);
  grid->addWidget(lblFileSize, 2, 1);
  grid->addWidget(Caption(this, QStringLiteral("File:")), 3, 0);
  grid->addWidget(lblFile, 3, 1, 1, 3, Qt::AlignLeft);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);

  pbProgress = new QProgressBar(this);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  pbProgress->setRange(0, 100);
  pbProgress->setValue(0);
  pbProgress->setTextVisible(true);
  pbProgress->setAlignment(Qt::AlignCenter);
  pbProgress->setFixedHeight(18);

  ckShutDown = new QCheckBox(QStringLiteral("Shut down computer after conversion"), this);
  ckShutDown->setObjectName(QStringLiteral("ckShutDown"));
  ckOpenFolder = new QCheckBox(QStringLiteral("Open the output folder after conversion"), this);
  ckOpenFolder->setObjectName(QStringLiteral("ckOpenFolder"));

  imgbtnSnapshot = new QToolButton(this);
  imgbtnSnapshot->setObjectName(QStringLiteral("imgbtnSnapshot"));
  imgbtnSnapshot->setIcon(MakeIcon(TIcon::Camera, 24));
  imgbtnSnapshot->setIconSize(QSize(24, 24));
  imgbtnSnapshot->setToolTip(QStringLiteral("Save snapshot picture"));
  imgbtnSnapshot->setFocusPolicy(Qt::NoFocus);
  imgbtnSnapshot->setEnabled(false);
  btnPause = Button(this, "btnPause", QStringLiteral("Pause"));
  btnResume = Button(this, "btnResume", QStringLiteral("Resume"));
  btnCancel = Button(this, "btnCancel", QStringLiteral("Cancel"));

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addWidget(imgbtnSnapshot);
  buttons->addStretch(1);
  buttons->addWidget(btnPause);
  buttons->addWidget(btnResume);
  buttons->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 10);
  layout->setSpacing(8);
  layout->addWidget(imgPreview, 0, Qt::AlignHCenter);
  layout->addLayout(grid);
  layout->addWidget(pbProgress);
  layout->addWidget(ckShutDown);
  layout->addWidget(ckOpenFolder);
  layout->addStretch(1);
  layout->addLayout(buttons);

  tmrPreview = new QTimer(this);
  tmrPreview->setInterval(kPreviewIntervalMs);
  connect(tmrPreview, &QTimer::timeout, this, &TfrmProgress::tmrPreviewTimer);
  connect(btnPause, &QPushButton::clicked, this, &TfrmProgress::btnPauseClick);
  connect(btnResume, &QPushButton::clicked, this, &TfrmProgress::btnResumeClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmProgress::btnCancelClick);
  connect(imgbtnSnapshot, &QToolButton::clicked, this, &TfrmProgress::imgbtnSnapshotClick);
}

double TfrmProgress::Now() {
  // One static clock serves every instance and starts on the first call. Only differences between
  // Now values mean anything.
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

int TfrmProgress::RunBatch(std::vector<int64_t> taskLengths) {
  // The dialog is reused across runs, so the last run's texts are cleared first.
  for (QLabel* l : {lblCurrentTime, lblLength, lblFileSize, lblProgress, lblTimeLeft, lblFile}) l->clear();
  // The shut-down box keeps the user's last choice.
  ckOpenFolder->setChecked(true);
  btnPause->setEnabled(true);
  btnResume->setEnabled(false);
  paused_ = false;
  picture_.fill(QColor::fromRgb(kProgressPreviewBack));
  imgPreview->setPixmap(QPixmap::fromImage(picture_));
  hasFrame_ = false;
  pbProgress->setRange(0, 100);
  pbProgress->setValue(0);
  setWindowTitle(QStringLiteral("Progress"));
  // Centres the window over its parent before it is shown.
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());

  clock_.Begin(std::move(taskLengths), Now());
  // Drops any continuation left over from an earlier run.
  afterStop_ = nullptr;
  running_ = true;
  stopping_ = false;
  tmrPreview->start();
  // If StartTask throws, the running flag and the timer are reset before rethrowing, so no timer
  // runs on without a run and exec is never entered.
  try {
    engine_.StartTask(1);
  } catch (...) {
    running_ = false;
    tmrPreview->stop();
    throw;
  }
  return exec();
}

void TfrmProgress::ShowProgress(const TProgressInfo& report, const std::string& caption) {
  // The engine pauses the tasks that run when asked; one that started
  // after Pause is held at its first report.
  if (paused_) engine_.Pause();
  const TProgressTexts t = ProgressTexts(report, engine_.TaskCount(), caption);
  // A negative percent means unknown, so the bar keeps its last value.
  if (t.Percent >= 0) pbProgress->setValue(t.Percent);
  lblCurrentTime->setText(QString::fromStdString(t.CurrentTime));
  lblLength->setText(QString::fromStdString(t.Length));
  lblFileSize->setText(QString::fromStdString(t.FileSize));
  lblProgress->setText(QString::fromStdString(t.Position));
  lblFile->setText(QString::fromStdString(t.File));
  // The label may elide the name, so the full caption goes into the tooltip.
  lblFile->setToolTip(QString::fromStdString(caption));
  clock_.Progress(report.TaskIndex, report.OutputTime, report.TotalDuration);
  ShowBatchState();
}

void TfrmProgress::TaskEnded(int task, bool succeeded) {
  // A failed task leaves the bar where its last report put it.
  if (succeeded) pbProgress->setValue(100);
  clock_.TaskEnded(task);
  ShowBatchState();
}

void TfrmProgress::ShowBatchState() {
  const int percent = clock_.Percent();
  setWindowTitle(percent >= 0 ? QStringLiteral("Progress - %1%").arg(percent) : QStringLiteral("Progress"));
  const double left = clock_.SecondsLeft(Now());
  // A negative estimate means unknown and leaves the label blank. Otherwise seconds are rounded,
  // e.g. 59.6 shows as 60.
  lblTimeLeft->setText(left < 0 ? QString() : QString::fromStdString(FormatSeconds(std::llround(left))));
}

void TfrmProgress::tmrPreviewTimer() {
  // Nothing is drawn until the preview has a size, so hasFrame_ stays false and snapshots do
  // nothing.
  if (conversionPreview_.width() <= 0 || conversionPreview_.height() <= 0) return;
  const TFitRect r = FitPicture(conversionPreview_.width(), conversionPreview_.height(), picture_.width(),
                                picture_.height());
  // The background is refilled on each tick so that margins left by a differently shaped earlier
  // frame do not remain.
  picture_.fill(QColor::fromRgb(kProgressPreviewBack));
  {
    // The painter lives in its own scope, so painting has finished before the pixmap is taken from
    // picture_.
    QPainter p(&picture_);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(r.x, r.y, r.width, r.height), conversionPreview_);
  }
  imgPreview->setPixmap(QPixmap::fromImage(picture_));
  hasFrame_ = true;
}

void TfrmProgress::btnPauseClick() {
  engine_.Pause();
  paused_ = true;
  // The clock is given the moment of pausing, so its time-left estimate can leave the paused span
  // out.
  clock_.Pause(Now());
  btnPause->setEnabled(false);
  btnResume->setEnabled(true);
}

void TfrmProgress::btnResumeClick() {
  engine_.Resume();
  paused_ = false;
  clock_.Resume(Now());
  btnPause->setEnabled(true);
  btnResume->setEnabled(false);
}

void TfrmProgress::btnCancelClick() {
  StopAndClose();
}

void TfrmProgress::SetSnapshotHandler(TSnapshotHandler handler) {
  snapshot_ = std::move(handler);
  // The snapshot button is enabled only while a handler is set.
  imgbtnSnapshot->setEnabled(static_cast<bool>(snapshot_));
}

void TfrmProgress::imgbtnSnapshotClick() {
  // Nothing is saved before a converted frame has arrived.
  if (!snapshot_ || !hasFrame_) return;
  // The handler gets its own copies, not the images the timer keeps repainting.
  snapshot_(conversionPreview_.copy(), picture_.copy());
}

void TfrmProgress::StopAndClose() {
  // engine_.Stop delivers main-thread calls while it waits, so a second close request during that
  // wait returns here.
  if (stopping_) return;
  if (running_) {
    stopping_ = true;
    // Delivers main-thread calls while it waits; the run's end that
    // arrives meanwhile waits in afterStop_.
    engine_.Stop(true);
    stopping_ = false;
    running_ = false;
  }
  CloseWindow();
  // exchange clears afterStop_ before the call, so the continuation may start a new run that sets
  // it again.
  if (afterStop_) std::exchange(afterStop_, nullptr)();
}

void TfrmProgress::EndRun(std::function<void()> afterwards) {
  // The run ended while StopAndClose was waiting; its continuation runs after the window has
  // closed.
  if (stopping_) {
    afterStop_ = std::move(afterwards);
    return;
  }
  running_ = false;
  CloseWindow();
  if (afterwards) afterwards();
}

void TfrmProgress::CloseWindow() {
  tmrPreview->stop();
  // done is called only while the window is shown; it makes exec in RunBatch return Rejected.
  if (isVisible()) done(QDialog::Rejected);
}

void TfrmProgress::closeEvent(QCloseEvent* event) {
  // The close is ignored here; the window closes through done once the engine has stopped.
  event->ignore();
  StopAndClose();
}

void TfrmProgress::reject() {
  // Escape also calls reject, so it stops the engine too instead of only hiding the window.
  StopAndClose();
}

}  // namespace qv::ui
