/*
 * Builds the job list widget from the view, its model and a progress strip, and feeds rows into
 * the model from the asynchronous prober. Files go through AddPaths, or AddFiles, which asks for
 * them first, to the prober's queue together with the captions already listed. Each probed result
 * and the end of a run pass through Serialize, so they run one after another: a row is appended
 * and selected, and at the end come addingFinished and any pending play request. The added_
 * counter spans one run of adding; it resets when a new run starts and when the run ends.
 */
#include "app/joblist/JobList.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/core/Folders.h"
#include "app/core/OutputFolders.h"
#include "app/joblist/JobListView.h"
#include "app/joblist/OpenFilesDialog.h"
#include "app/joblist/SourceProber.h"
#include "settings/SettingsKeys.h"

namespace qv::ui {

TJobList::TJobList(const TGlobalObject& global, QWidget* parent)
    : QWidget(parent), global_(global), model_(new TJobListModel(this)), prober_(new TSourceProber(this)) {
  setObjectName(QStringLiteral("jobList"));
  // The estimator captures this, so the model's tooltips read the global settings through the
  // list; the model is a child of this widget and does not outlive it.
  model_->SetSizeEstimator([this](const TJobSource& source, const TlvFilesRecord& record) {
    return EstimateOutputBytes(global_, source, record);
  });
  view_ = new TJobListView(this);
  view_->setModel(model_);

  progressStrip_ = new QWidget(this);
  progressStrip_->setObjectName(QStringLiteral("jobAddProgress"));
  progressStrip_->setAttribute(Qt::WA_StyledBackground);
  progressLabel_ = new QLabel(progressStrip_);
  progressBar_ = new QProgressBar(progressStrip_);
  progressBar_->setTextVisible(false);
  progressBar_->setFixedHeight(8);
  progressStop_ = new QToolButton(progressStrip_);
  progressStop_->setText(QStringLiteral("Stop"));
  progressStop_->setToolTip(QStringLiteral("Stop adding files"));
  auto* strip = new QHBoxLayout(progressStrip_);
  strip->setContentsMargins(8, 4, 6, 4);
  strip->setSpacing(8);
  strip->addWidget(progressLabel_);
  strip->addWidget(progressBar_, 1);
  strip->addWidget(progressStop_);
  progressStrip_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view_, 1);
  layout->addWidget(progressStrip_);

  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { emit selectionChanged(SelectedRow()); });
  connect(view_, &TJobListView::deletePressed, this, &TJobList::RemoveSelected);
  connect(view_, &TJobListView::menuRequested, this, &TJobList::menuRequested);
  connect(view_, &TJobListView::filesDropped, this,
          [this](const QStringList& paths) { AddPaths(paths, true); });
  connect(view_, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { emit playRequested(index.row()); });

  // Results and the end of a run go through Serialize, so one that arrives while an earlier one is
  // still being appended waits in calls_ instead of running nested.
  connect(prober_, &TSourceProber::probed, this, [this](const TJobSource& source, int slot) {
    Serialize([this, source, slot] { AppendProbed(source, slot); });
  });
  connect(prober_, &TSourceProber::skipped, this, [this](const QString& path, const QString& reason) {
    emit logLine(QStringLiteral("Not added: %1 (%2)").arg(path, reason));
  });
  connect(prober_, &TSourceProber::progressed, this, &TJobList::ShowProgress);
  connect(prober_, &TSourceProber::finished, this, [this] { Serialize([this] { AddingDone(); }); });
  connect(progressStop_, &QToolButton::clicked, prober_, &TSourceProber::Cancel);
}

TJobList::~TJobList() {
  StopAdding();
  // The prober's component delivers what is still pending as it goes, so
  // it goes first, while the rows and the view showing them are whole (Qt
  // would free the rows, then the prober, then the view).
  delete prober_;
  prober_ = nullptr;
}

QString TJobList::AddDialogFolder() const {
  const QString last = QString::fromStdString(
      global_.Settings().ReadString(qv::settings::kSection, qv::settings::kAddFilesDir, ""));
  // A remembered folder that no longer exists falls through to the user's videos folder, and then
  // to the home folder.
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  const QString videos = QString::fromStdString(qv::UserDirectory("VIDEOS", "Videos"));
  return QFileInfo(videos).isDir() ? videos : QDir::homePath();
}

void TJobList::AddFiles() {
  if (!prober_->LoadLibraries()) {
    emit logLine(QString::fromStdString(prober_->LastErrorMessage()));
    return;
  }
  const QStringList files = ChooseFilesToOpen(
      window(), {QStringLiteral("Open"), AddDialogFolder(), AddDialogFilters(qv::DemuxerExtensions())});
  // A cancelled dialog gives an empty list and leaves the remembered folder unchanged.
  if (files.isEmpty()) return;
  global_.Settings().WriteString(qv::settings::kSection, qv::settings::kAddFilesDir,
                                 QFileInfo(files.front()).absolutePath().toStdString());
  AddPaths(files, false);
}

void TJobList::AddPaths(const QStringList& paths, bool expandFolders) {
  if (paths.isEmpty()) return;
  if (!prober_->LoadLibraries()) {
    emit logLine(QString::fromStdString(prober_->LastErrorMessage()));
    return;
  }
  std::vector<TSourceProber::TItem> items;
  for (int k = 0; k < paths.size(); ++k) {
    // Dropped paths are made absolute; paths from the dialog are passed as they are. Each item
    // carries its position k in paths and whether folders are to be expanded.
    const QString path = expandFolders ? QFileInfo(paths[k]).absoluteFilePath() : paths[k];
    items.push_back({path.toStdString(), k, expandFolders});
  }
  // The captions already listed go with the batch; AppendProbed checks again against the rows
  // present when each result arrives.
  std::set<std::string> listed;
  for (int r = 0; r < model_->RowCount(); ++r) listed.insert(model_->RecordOf(r)->FileName);
  // A new run counts from zero; paths added while a run is still busy join it and add to the same
  // count.
  if (!prober_->IsBusy()) added_ = 0;
  prober_->Enqueue(std::move(items), listed);
}

void TJobList::Serialize(std::function<void()> call) {
  calls_.push_back(std::move(call));
  // A call made while the loop is running is only queued; the outermost call drains the deque,
  // including calls queued by the ones it runs, so calls run in arrival order and never nest.
  if (running_) return;
  running_ = true;
  while (!calls_.empty()) {
    // The call is moved out of the deque before it runs, because running it may push further
    // calls.
    const std::function<void()> next = std::move(calls_.front());
    calls_.pop_front();
    next();
  }
  running_ = false;
}

void TJobList::AppendProbed(const TJobSource& source, int slot) {
  if (model_->HasCaption(source.FileName)) {
    emit logLine(
        QStringLiteral("Not added: %1 (already listed)").arg(QString::fromStdString(source.FileName)));
    return;
  }
  const TAddDefaults defaults = ReadAddDefaults(global_);
  // Rows already listed count as taken, so the list shows different
  // destinations for sources of the same name.
  const std::string output = MakeOutputPath(global_, source.FileName, defaults.Suffix, model_->OutputFiles());
  auto record = std::make_unique<TlvFilesRecord>(
      NewJobRecord(slot, source.FileName, output, source.Duration, defaults.ZoomMode));
  // AppendRow refuses a caption that is already listed; such a result is neither counted nor
  // selected.
  if (model_->AppendRow(std::move(record), source) < 0) return;
  ++added_;
  // The first row is selected; while files keep arriving, a row the user
  // picked meanwhile stays selected until the end of the run.
  if (SelectedRow() < 0) SelectRow(0);
  emit rowCountChanged(model_->RowCount());
}

void TJobList::AddingDone() {
  progressStrip_->hide();
  const int added = added_;
  added_ = 0;
  // Only when rows were added is the first row selected, replacing any row the user picked during
  // the run.
  if (added > 0) SelectRow(0);
  emit addingFinished(added);
  if (playWhenAdded_ && model_->RowCount() > 0) {
    playWhenAdded_ = false;
    // With nothing selected, the request asks for row 0.
    emit playWhenAdded(std::max(0, SelectedRow()));
  }
}

void TJobList::ShowProgress(int done, int total) {
  // The strip shows only for runs of more than kAddProgressAfter files and hides on the last one:
  // with 3 files it never shows; with 10 it reads "Adding files: 1 of 10" at done 0 and hides at
  // done 10.
  if (total <= kAddProgressAfter || done >= total) {
    progressStrip_->hide();
    return;
  }
  progressLabel_->setText(QStringLiteral("Adding files: %1 of %2").arg(done + 1).arg(total));
  progressBar_->setRange(0, total);
  progressBar_->setValue(done);
  progressStrip_->show();
}

void TJobList::RemoveSelected() {
  const int row = SelectedRow();
  if (row < 0) return;
  model_->RemoveRow(row);
  SelectRow(qv::RowAfterRemoval(row, model_->RowCount()));
  emit rowCountChanged(model_->RowCount());
  if (model_->RowCount() == 0) emit stopPreviewRequested();
  view_->viewport()->update();
}

void TJobList::ClearAll() {
  // The cancel comes before the empty check, so files still waiting are dropped even when the list
  // has no rows.
  prober_->Cancel();
  if (model_->RowCount() == 0) return;
  model_->Clear();
  emit rowCountChanged(0);
  emit selectionChanged(-1);
  emit stopPreviewRequested();
}

int TJobList::SelectedRow() const {
  const QModelIndexList rows = view_->selectionModel()->selectedRows();
  // Only the first selected row is reported.
  return rows.isEmpty() ? -1 : rows.front().row();
}

void TJobList::SelectRow(int row) {
  QItemSelectionModel* selection = view_->selectionModel();
  if (row < 0 || row >= model_->RowCount()) {
    selection->clear();
    return;
  }
  // ClearAndSelect with Rows replaces the selection with the whole row and makes it current;
  // scrollTo then brings it into view.
  selection->setCurrentIndex(model_->index(row, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view_->scrollTo(model_->index(row, 0));
}

bool TJobList::IsAdding() const {
  return prober_->IsBusy();
}

void TJobList::StopAdding() {
  // The destructor relies on this stop before it deletes the prober.
  prober_->Stop();
  progressStrip_->hide();
}

}  // namespace qv::ui
