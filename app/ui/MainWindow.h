// The main window: a borderless frame with its own title bar, the File, Edit
// and Help menus, the command buttons, the job list and preview areas, the
// output folder field and the output format list. It owns TGlobalObject.
#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/core/GlobalObject.h"
#include "app/jobs/BatchEffects.h"
#include "app/jobs/PreviewRules.h"
#include "app/ui/PreviewPlayer.h"
#include "editing/ui/CropPlayer.h"
#include "engine/options/EngineRecords.h"

class TConvertEngine;
class TCustomConvertEngine;

namespace qv {
class TSleepInhibitor;
}

class QAction;
class QFrame;
class QLabel;
class QTimer;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace qv::ui {

class TTitleBar;
class TFormatField;
class TJobList;
class TfmDirectory;
class TfrmPreference;
class TfrmAbout;
class TfrmSettings;
class TfrmCrop;
class TfrmTrim;
class TfrmWaterMark;
class TfrmFileInfo;
class TfrmProgress;
class TTrackBar2;

class TfrmMain : public QWidget {
  Q_OBJECT
 public:
  // Creates TGlobalObject, sets the application title to the product name
  // and installs the handler of unhandled errors.
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  TGlobalObject& Global() { return *global_; }
  // The hidden log of diagnostic lines (never shown to the user).
  const QStringList& Log() const { return log_; }
  void AppendLog(const QString& line);

  // Title bar and menu row.
  TTitleBar* titleBar;
  QPushButton* btnFile;
  QPushButton* btnEdit;
  QPushButton* btnHelp;
  QPushButton* btnPreference;
  QPushButton* btnWebsite;
  QPushButton* btnSettings;
  QMenu* mnuFile;
  QMenu* mnuEdit;
  QMenu* mnuHelp;
  // File menu.
  QAction* mnuFileAdd;
  QAction* mnuFileRemove;
  QAction* mnuFileClear;
  QAction* mnuFileStart;
  QAction* mnuFileSettings;
  QAction* mnuFileExit;
  // Edit menu (the entries other than Add need a selected row).
  QAction* mnuEditCrop;
  QAction* mnuEditTrim;
  QAction* mnuEditWaterMark;
  QAction* mnuEditAdd;
  QAction* mnuEditRemove;
  QAction* mnuEditClear;
  QAction* mnuEditStart;
  QAction* mnuEditInformation;
  // Help menu.
  QAction* mnuHelpHelp;
  QAction* mnuHelpSupport;
  QAction* mnuHelpAbout;
  // Image buttons.
  QToolButton* imgbtnAdd;
  QToolButton* imgbtnRemove;
  QToolButton* imgbtnClear;
  QToolButton* imgbtnEdit;
  QToolButton* imgbtnSettings;
  QPushButton* imgbtnStart;
  // The areas the job list and the preview fill; the preview's has an
  // empty vertical layout for its content.
  QFrame* pnlJobList;
  QFrame* pnlPreview;
  // The files of the next batch, in pnlJobList.
  TJobList* jobList;
  // The preview, in pnlPreview: the screen the player draws on, its
  // buttons, bars and time labels.
  QFrame* pnlVideo;
  QToolButton* imgbtnPlay;
  QToolButton* imgbtnPause;
  QToolButton* imgbtnStop;
  QToolButton* imgbtnPrevious;
  QToolButton* imgbtnNext;
  QToolButton* imgbtnSnapshot;
  QToolButton* imgbtnMute;
  TTrackBar2* trcPosition;
  TTrackBar2* trcVolume;
  QLabel* lblPosition;
  QLabel* lblDuration;
  // Output folder and format.
  QLineEdit* edtOutPutDir;
  QPushButton* btnBrowse;
  QPushButton* btnOpen;
  TFormatField* fmtOutput;
  std::vector<QToolButton*> shareButtons;

  // Dialogs, created on first use and reused.
  TfmDirectory& DirectoryDialog();
  TfrmPreference& PreferenceDialog();
  TfrmAbout& AboutDialog();
  TfrmSettings& SettingsDialog();
  TfrmFileInfo& FileInfoDialog();
  TfrmProgress& ProgressDialog();

  // The conversion component of the batches.
  TConvertEngine& VxEngine() { return *engine_; }

  // Command handlers.
  void btnBrowseClick();
  void btnOpenClick();
  void btnPreferenceClick();
  void btnWebsiteClick();
  void mnuHelpHelpClick();
  void mnuHelpSupportClick();
  void mnuHelpAboutClick();
  void ShareClick(int index);
  // The output settings dialog, from the Settings button, image button and
  // menu entry; the format list is rebuilt after Ok.
  void ShowSettings();
  // Shows the file information window for a file (the Edit menu's
  // information command, for the selected row).
  void ShowFileInformation(const std::string& fileName);
  // The Edit menu's crop command: a new crop dialog for the selected row,
  // whose record takes the dialog's values on OK.
  void mnuEditCropClick();
  // The crop dialog while it is open (null otherwise).
  TfrmCrop* CropDialog() const { return crop_; }
  // Makes the player each crop dialog plays its file through (by default
  // one on the play context).
  void SetCropPlayerFactory(qv::TCropPlayerFactory factory) { cropPlayerFactory_ = std::move(factory); }
  // The Edit menu's trim command: the trim dialog for the selected row (the
  // first row when none is selected); OK writes the row's trim and its
  // "Trimmed Length".
  void mnuEditTrimClick();
  // The trim dialog, created on first use and reused.
  TfrmTrim& TrimDialog();
  // The Edit menu's watermark command: a new watermark editor for the
  // selected row (playing through the crop dialog's kind of player), whose
  // record takes the editor's items on OK.
  void mnuEditWaterMarkClick();
  // The watermark editor while it is open (null otherwise).
  TfrmWaterMark* WaterMarkDialog() const { return waterMark_; }

  // Start: the start button and the menus' Start entries.
  void btnStartClick();
  // Turns the checked rows into the engine's tasks and shows the progress
  // window, which runs them; returns when that window has closed. Without
  // a checked row it only warns.
  void StartBatch();
  // Task index -> list row of the last Start.
  const std::vector<int>& TaskRows() const { return taskRows_; }
  // The latest converted frame of the running batch.
  const QImage& ConversionPreview() const { return conversionPreview_; }
  // A batch runs (from Start until the engine's final report is handled).
  bool BatchRunning() const { return batchRunning_; }

  // The engine's events. Progress and pictures arrive on the main thread;
  // the end of a task or run may arrive on an engine thread and is handed
  // to the main thread; the hook runs on the converting thread.
  void VxEngineProgress(TCustomConvertEngine* Sender, PProgressInfo AProgressInfo);
  void VxEnginePreviewBitmap(TCustomConvertEngine* Sender, const TPreviewInfo& APreviewInfo);
  void VxEngineTerminate(TCustomConvertEngine* Sender, const TTerminateInfo& ATerminateInfo);
  void VxEngineCustomHook(TCustomConvertEngine* Sender, PHookInfo AHookInfo);

  // The preview's player (none until one is given: Play then only notes
  // that in the log). The window sets its reports.
  void SetPreviewPlayer(std::unique_ptr<IPreviewPlayer> player);
  IPreviewPlayer* PreviewPlayer() const { return player_.get(); }
  const qv::TPreviewState& PreviewState() const { return preview_; }
  bool Seeking() const { return seeking_; }
  bool PlayWhenAdded() const;

  // The preview's commands.
  void btnPlayClick();
  void btnPauseClick();
  // Also before Start, before the editing dialogs and when the list empties.
  void btnStopClick();
  void btnPreviousClick();
  void btnNextClick();
  void btnSnapshotClick();
  void btnMuteClick();
  // The player's reports.
  void PlayerFileOpen(TPreviewFileOpen& info);
  void PlayerPosition(int64_t APTS);
  void PlayerEnd();
  // Sets the volume bar and the mute picture from the settings (at the
  // first show, and after the crop dialog).
  void LoadPreviewVolume();

  // Saves a snapshot (the preview's or the progress window's) as the
  // settings ask; files that cannot be written are noted in the hidden log.
  // `openFolder`: show the snapshot folder afterwards.
  void SaveSnapshotPictures(const QImage& full, const QImage& small, bool openFolder);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildMenus();
  QWidget* BuildPreview(QWidget* parent);
  void ConnectPreview();
  // Opens the current row in the preview.
  void PlayCurrentRow();
  // Previous/next for the current row.
  void UpdateNeighbourButtons();
  // Shows the preview state's commands on the buttons and the bar.
  void ShowPreviewControls();
  void ShowMuted(bool muted);
  QWidget* BuildMenuRow();
  QWidget* BuildToolRow();
  QWidget* BuildWorkArea();
  QWidget* BuildOutputRows();
  // Shown once, before anything uses the folders: repairs the output and
  // snapshot folders, shows the version and builds the format list.
  void FirstShow();
  // Everything the accepted exit stores or stops.
  void ShutDown();
  // The job list's commands, menus and request signals.
  void ConnectJobList();
  // Enables the list commands for the rows and selection there are.
  void UpdateListCommands();
  // The engine's handlers and settings.
  void ConnectEngine();
  // A task's end and the run's end, on the main thread; `inFront`: one of
  // the program's windows was active when the run ended (else a desktop
  // notification tells of it).
  void TaskTerminated(const TTerminateInfo& info);
  void BatchEnded(bool inFront);
  // The actions the user chose for after the batch: open the output
  // folder, switch the computer off.
  void AfterLastTask();
  void PowerOff();
  // The add, remove, clear and start commands (off while a batch runs).
  void EnableBatchCommands(bool enabled);

  std::unique_ptr<TGlobalObject> global_;
  QStringList log_;
  TfmDirectory* directory_ = nullptr;
  TfrmPreference* preference_ = nullptr;
  TfrmAbout* about_ = nullptr;
  TfrmSettings* settings_ = nullptr;
  TfrmFileInfo* fileInfo_ = nullptr;
  TfrmCrop* crop_ = nullptr;
  TfrmWaterMark* waterMark_ = nullptr;
  qv::TCropPlayerFactory cropPlayerFactory_;
  TfrmTrim* trim_ = nullptr;
  TfrmProgress* progress_ = nullptr;
  bool shown_ = false;

  // The batch.
  std::unique_ptr<TConvertEngine> engine_;
  std::vector<int> taskRows_;
  std::vector<std::string> taskCaptions_;
  QImage conversionPreview_;
  qv::TBatchEffects batchEffects_;
  std::unique_ptr<qv::TSleepInhibitor> sleepInhibitor_;
  bool batchRunning_ = false;
  int converted_ = 0;
  // The preview.
  std::unique_ptr<IPreviewPlayer> player_;
  qv::TPreviewState preview_;
  bool seeking_ = false;
  QTimer* seekSettle_ = nullptr;
  bool muted_ = false;
  bool loadingVolume_ = false;

  // Set on exit: the engine's events are ignored from then on.
  std::atomic<bool> detached_{false};
};

}  // namespace qv::ui
