// The main window's job list: the rows of the next batch (TJobListModel)
// shown by TJobListView, and the commands that fill and empty it. Files are
// added from the open dialog, by dropping files and folders on the list, or
// by the program's arguments; they are probed off the main thread
// (TSourceProber), and a strip under the list shows the progress when
// there are more than a few.
#pragma once

#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>

#include "app/core/GlobalObject.h"
#include "app/joblist/JobListModel.h"

class QLabel;
class QProgressBar;
class QToolButton;

namespace qv::ui {

class TJobListView;
class TSourceProber;

// The progress strip shows once a run of adding holds more files than this.
inline constexpr int kAddProgressAfter = 3;

class TJobList : public QWidget {
  Q_OBJECT
 public:
  // New rows read the chosen format and the output folder through global.
  explicit TJobList(const TGlobalObject& global, QWidget* parent = nullptr);
  // Stops adding (StopAdding).
  ~TJobList() override;

  TJobListModel& Model() const { return *model_; }
  TJobListView* View() const { return view_; }

  // AddFiles: loads the conversion libraries (nothing happens when that
  // fails; the reason goes to logLine), shows the open dialog in the folder
  // used last, and adds the chosen files (AddPaths).
  void AddFiles();
  // Adds files the way AddFiles does, without the dialog: folders are
  // skipped, or with expandFolders replaced by the media files inside
  // them; files already listed and files the engine cannot open are
  // skipped (logLine says why). Returns at once: rows appear as the files
  // are probed, in the given order; when rows were added the first row is
  // selected at the end, and addingFinished follows.
  void AddPaths(const QStringList& paths, bool expandFolders);
  // RemoveSelected: deletes the selected row; the row that takes its index
  // (the new last row when it was last) is selected. An emptied list
  // loses its columns and asks for the preview to stop.
  void RemoveSelected();
  // ClearAll: drops the files still waiting to be added, then deletes every
  // row and asks for the preview to stop. Nothing happens on an empty list.
  void ClearAll();
  // The record of a row; null for an index outside the list.
  TlvFilesRecord* RecordOf(int row) const { return model_->RecordOf(row); }

  int RowCount() const { return model_->RowCount(); }
  // The selected row, -1 when none.
  int SelectedRow() const;
  // Selects a row and gives it the focus mark; -1 selects nothing.
  void SelectRow(int row);

  // Files are still being added.
  bool IsAdding() const;
  // Drops the files still waiting and ends the thread that probes them;
  // nothing is added afterwards. For the window's exit.
  void StopAdding();

  // The Play button on an empty list: once an add has put rows into the
  // list, playWhenAdded asks for the selected row to be played, and the
  // request is forgotten. It lasts until then (or CancelPlayWhenAdded).
  void RequestPlayWhenAdded() { playWhenAdded_ = true; }
  void CancelPlayWhenAdded() { playWhenAdded_ = false; }
  bool PlayWhenAddedPending() const { return playWhenAdded_; }

  // The add dialog's folder: the one used last, else the user's videos.
  QString AddDialogFolder() const;

 signals:
  // The selected row changed (-1: none).
  void selectionChanged(int row);
  void rowCountChanged(int count);
  // See RequestPlayWhenAdded.
  void playWhenAdded(int row);
  // A double click on a row.
  void playRequested(int row);
  // The list became empty.
  void stopPreviewRequested();
  // The right button (or the menu key) over the list.
  void menuRequested(const QPoint& globalPos);
  // A run of adding ended; `added` rows were appended.
  void addingFinished(int added);
  // A diagnostic line: why a file was skipped, a library that did not load.
  void logLine(const QString& line);

 private:
  void AppendProbed(const TJobSource& source, int slot);
  void AddingDone();
  void ShowProgress(int done, int total);
  // Runs calls one at a time: a message box that MakeOutputPath shows
  // delivers further results, which must wait for the row being added.
  void Serialize(std::function<void()> call);

  const TGlobalObject& global_;
  TJobListModel* model_;
  TJobListView* view_;
  TSourceProber* prober_;
  QWidget* progressStrip_;
  QLabel* progressLabel_;
  QProgressBar* progressBar_;
  QToolButton* progressStop_;
  std::deque<std::function<void()>> calls_;
  bool running_ = false;
  int added_ = 0;
  bool playWhenAdded_ = false;
};

}  // namespace qv::ui
