/*
 * Main window of the converter. A frameless fixed-size window whose constructor creates the
 * TGlobalObject first, routes its messages and the application's unhandled errors into message
 * boxes, builds the title bar, menu row, tool row, job list with preview and output rows, then
 * wires them. The preference, about, settings, file-information, trim and directory dialogs are
 * created on first use and kept; crop and watermark are rebuilt for each opening. The first
 * showEvent repairs and reads the folder settings and builds the format list; closing asks for
 * confirmation, then ShutDown stops the engine, progress window and player and closes the kept
 * dialogs. Edit dialogs write back only into a row that still holds the record they were opened
 * for.
 */
#include "app/ui/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/core/Folders.h"
#include "app/core/OutputFolders.h"
#include "app/desktop/SleepInhibitor.h"
#include "app/joblist/JobList.h"
#include "app/ui/AboutDialog.h"
#include "app/ui/Application.h"
#include "app/ui/DirectoryDialog.h"
#include "app/ui/OravurPreviewPlayer.h"
#include "app/ui/PreferenceDialog.h"
#include "app/ui/ProgressWindow.h"
#include "app/ui/ShareLinks.h"
#include "editing/ui/CropDialog.h"
#include "editing/ui/PlayContextCropPlayer.h"
#include "editing/ui/TrimDialog.h"
#include "editing/ui/WaterMarkDialog.h"
#include "engine/component/ConvertEngine.h"
#include "presets/ui/FormatListBox.h"
#include "presets/ui/SettingsDialog.h"
#include "probe/ui/FileInfoDialog.h"
#include "settings/SettingsKeys.h"
#include "widgets/Icons.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Style.h"
#include "widgets/TitleBar.h"

namespace qv::ui {
namespace {

constexpr int kWindowWidth = 900;
constexpr int kWindowHeight = 620;

// Each enumerator is handled; the final return covers a value outside them.
QMessageBox::Icon BoxIcon(TMessageKind kind) {
  switch (kind) {
    case TMessageKind::mkInformation:
      return QMessageBox::Information;
    case TMessageKind::mkWarning:
      return QMessageBox::Warning;
    case TMessageKind::mkError:
      return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

// Tool-row button with a 28-pixel icon above its text; NoFocus keeps a click from taking keyboard
// focus away from the list.
QToolButton* ImageButton(QWidget* parent, const char* name, const QString& text, TIcon icon,
                         const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setIcon(MakeIcon(icon, 28));
  b->setIconSize(QSize(28, 28));
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setToolTip(hint);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// Flat menu-row button that never takes focus, so it looks and behaves like a menu bar entry.
QPushButton* MenuRowButton(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setFocusPolicy(Qt::NoFocus);
  b->setFlat(true);
  return b;
}

QLabel* Caption(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("fieldCaption"));
  return label;
}

}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  // TGlobalObject first: everything below may read the settings.
  global_ = std::make_unique<TGlobalObject>();
  // Messages from the global object become message boxes parented to this window, with the kind
  // mapped by BoxIcon.
  global_->OnMessage = [this](const std::string& text, const std::string& caption, TMessageKind kind) {
    ShowMessageBox(this, {QString::fromStdString(text), QString::fromStdString(caption), BoxIcon(kind)});
  };
  SetApplicationTitle(QString::fromStdString(global_->ProductName()));
  // The handler captures this; the destructor clears it before the window goes away.
  TApplication::SetErrorHandler([this](std::exception_ptr error) { ShowUnhandledError(this, error); });

  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QString::fromStdString(global_->ProductName()));
  setWindowIcon(MakeIcon(TIcon::App, 64));
  setFixedSize(kWindowWidth, kWindowHeight);

  // The menus must exist before BuildMenuRow and BuildToolRow attach them to buttons; reversing
  // the order would attach null menus.
  BuildMenus();
  titleBar = new TTitleBar(this);
  titleBar->TitleLabel()->setText(QString::fromStdString(global_->ProductName()));

  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("mainBody"));
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(12, 10, 12, 10);
  bodyLayout->setSpacing(10);
  // BuildWorkArea creates jobList, which ConnectJobList needs below.
  bodyLayout->addWidget(BuildWorkArea(), 1);
  bodyLayout->addWidget(BuildOutputRows());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  layout->addWidget(titleBar);
  layout->addWidget(BuildMenuRow());
  layout->addWidget(BuildToolRow());
  layout->addWidget(body, 1);
  // The connections come after every row is built, since they reach the actions, buttons and
  // jobList created above.
  ConnectJobList();
  ConnectPreview();
  ConnectEngine();
  SetPreviewPlayer(std::make_unique<TOravurPreviewPlayer>());
}

TfrmMain::~TfrmMain() {
  // The engine and the player go first: their last reports may still call
  // the handlers.
  detached_ = true;
  if (player_) player_->Stop(true);
  player_.reset();
  engine_.reset();
  // Cleared so a later error never calls into this destroyed window; OnMessage likewise below.
  TApplication::SetErrorHandler(nullptr);
  global_->OnMessage = nullptr;
}

void TfrmMain::AppendLog(const QString& line) {
  log_.append(line);
}

void TfrmMain::BuildMenus() {
  // Commands whose feature is not part of the program yet stay disabled.
  auto add = [this](QMenu* menu, const char* caption, bool enabled) {
    // An "&" in the caption marks the mnemonic letter.
    QAction* a = menu->addAction(QString::fromLatin1(caption));
    a->setEnabled(enabled);
    return a;
  };
  mnuFile = new QMenu(this);
  mnuFile->setObjectName(QStringLiteral("mnuFile"));
  mnuFileAdd = add(mnuFile, "&Add", true);
  mnuFileRemove = add(mnuFile, "&Remove", false);
  mnuFileClear = add(mnuFile, "&Clear", false);
  mnuFileStart = add(mnuFile, "&Start", true);
  mnuFileSettings = add(mnuFile, "Se&ttings", true);
  mnuFile->addSeparator();
  mnuFileExit = add(mnuFile, "&Exit", true);

  mnuEdit = new QMenu(this);
  mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
  mnuEditCrop = add(mnuEdit, "&Crop", false);
  mnuEditTrim = add(mnuEdit, "&Trim", false);
  // "&&" shows a literal ampersand in the caption.
  mnuEditWaterMark = add(mnuEdit, "&Video Effect && Water Mark", false);
  mnuEdit->addSeparator();
  mnuEditAdd = add(mnuEdit, "&Add", true);
  mnuEditRemove = add(mnuEdit, "&Remove", false);
  mnuEditClear = add(mnuEdit, "&Clear", false);
  mnuEditStart = add(mnuEdit, "&Start", true);
  mnuEdit->addSeparator();
  mnuEditInformation = add(mnuEdit, "Video &Information", false);

  mnuHelp = new QMenu(this);
  mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
  mnuHelpHelp = add(mnuHelp, "&Help", true);
  mnuHelpSupport = add(mnuHelp, "&Support and Contact", true);
  mnuHelp->addSeparator();
  mnuHelpAbout = add(mnuHelp, "&About", true);

  // Exit goes through close(), so closeEvent's confirmation and ShutDown apply to it too.
  connect(mnuFileExit, &QAction::triggered, this, &QWidget::close);
  connect(mnuHelpHelp, &QAction::triggered, this, &TfrmMain::mnuHelpHelpClick);
  connect(mnuHelpSupport, &QAction::triggered, this, &TfrmMain::mnuHelpSupportClick);
  connect(mnuHelpAbout, &QAction::triggered, this, &TfrmMain::mnuHelpAboutClick);
  // File > Settings, the menu-row Settings button and the tool-row Settings button all lead to
  // ShowSettings.
  connect(mnuFileSettings, &QAction::triggered, this, &TfrmMain::ShowSettings);
}

QWidget* TfrmMain::BuildMenuRow() {
  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("menuRow"));
  row->setAttribute(Qt::WA_StyledBackground);
  btnFile = MenuRowButton(row, "btnFile", QStringLiteral("File"));
  btnEdit = MenuRowButton(row, "btnEdit", QStringLiteral("Edit"));
  btnHelp = MenuRowButton(row, "btnHelp", QStringLiteral("Help"));
  // A button with a menu drops it down below itself; a click on the button
  // while its menu is open only closes the menu.
  btnFile->setMenu(mnuFile);
  btnEdit->setMenu(mnuEdit);
  btnHelp->setMenu(mnuHelp);
  btnPreference = MenuRowButton(row, "btnPreference", QStringLiteral("Preference"));
  btnPreference->setIcon(MakeIcon(TIcon::Preference, 16));
  btnWebsite = MenuRowButton(row, "btnWebsite", QStringLiteral("Website"));
  btnWebsite->setIcon(MakeIcon(TIcon::Website, 16));
  btnSettings = MenuRowButton(row, "btnSettings", QStringLiteral("Settings"));
  btnSettings->setIcon(MakeIcon(TIcon::Settings, 16));

  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(6, 3, 8, 3);
  layout->setSpacing(2);
  layout->addWidget(btnFile);
  layout->addWidget(btnEdit);
  layout->addWidget(btnHelp);
  layout->addStretch(1);
  layout->addWidget(btnPreference);
  layout->addWidget(btnWebsite);
  layout->addWidget(btnSettings);

  // Alt and the first letter drop a menu down, as in any menu bar.
  for (auto [key, button] : {std::pair{Qt::Key_F, btnFile}, {Qt::Key_E, btnEdit}, {Qt::Key_H, btnHelp}}) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | key), this);
    connect(shortcut, &QShortcut::activated, button, &QPushButton::showMenu);
  }

  connect(btnPreference, &QPushButton::clicked, this, &TfrmMain::btnPreferenceClick);
  connect(btnWebsite, &QPushButton::clicked, this, &TfrmMain::btnWebsiteClick);
  connect(btnSettings, &QPushButton::clicked, this, &TfrmMain::ShowSettings);
  return row;
}

QWidget* TfrmMain::BuildToolRow() {
  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("toolRow"));
  row->setAttribute(Qt::WA_StyledBackground);
  imgbtnAdd = ImageButton(row, "imgbtnAdd", QStringLiteral("Add"), TIcon::Add, QStringLiteral("Add files"));
  imgbtnRemove = ImageButton(row, "imgbtnRemove", QStringLiteral("Remove"), TIcon::Remove,
                             QStringLiteral("Remove the selected file"));
  imgbtnClear = ImageButton(row, "imgbtnClear", QStringLiteral("Clear"), TIcon::Clear,
                            QStringLiteral("Remove all files"));
  imgbtnEdit = ImageButton(row, "imgbtnEdit", QStringLiteral("Edit"), TIcon::Edit,
                           QStringLiteral("Crop, trim, effects and watermarks"));
  // The Edit tool button shares the Edit menu; InstantPopup opens the menu on any click instead of
  // emitting clicked.
  imgbtnEdit->setMenu(mnuEdit);
  imgbtnEdit->setPopupMode(QToolButton::InstantPopup);
  imgbtnSettings = ImageButton(row, "imgbtnSettings", QStringLiteral("Settings"), TIcon::Settings,
                               QStringLiteral("Output settings"));
  // Remove and Clear start disabled; UpdateListCommands enables them once the list has rows.
  for (QToolButton* b : {imgbtnRemove, imgbtnClear}) b->setEnabled(false);
  connect(imgbtnSettings, &QToolButton::clicked, this, &TfrmMain::ShowSettings);

  auto* separator = new QFrame(row);
  separator->setObjectName(QStringLiteral("toolSeparator"));
  separator->setFrameShape(QFrame::NoFrame);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->setSpacing(2);
  layout->addWidget(imgbtnAdd);
  layout->addWidget(imgbtnRemove);
  layout->addWidget(imgbtnClear);
  layout->addWidget(separator);
  layout->addWidget(imgbtnEdit);
  layout->addWidget(imgbtnSettings);
  layout->addStretch(1);
  return row;
}

QWidget* TfrmMain::BuildWorkArea() {
  auto* area = new QWidget(this);
  pnlJobList = new QFrame(area);
  pnlJobList->setObjectName(QStringLiteral("jobListArea"));
  auto* listLayout = new QVBoxLayout(pnlJobList);
  listLayout->setContentsMargins(1, 1, 1, 1);
  jobList = new TJobList(*global_, pnlJobList);
  listLayout->addWidget(jobList);

  pnlPreview = new QFrame(area);
  pnlPreview->setObjectName(QStringLiteral("previewArea"));
  // The preview keeps 360 pixels; the job list's stretch of 1 gives it the remaining width.
  pnlPreview->setFixedWidth(360);
  auto* previewLayout = new QVBoxLayout(pnlPreview);
  previewLayout->setContentsMargins(6, 6, 6, 4);
  previewLayout->addWidget(BuildPreview(pnlPreview));

  auto* layout = new QHBoxLayout(area);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(pnlJobList, 1);
  layout->addWidget(pnlPreview);
  return area;
}

QWidget* TfrmMain::BuildOutputRows() {
  auto* rows = new QWidget(this);
  edtOutPutDir = new QLineEdit(rows);
  edtOutPutDir->setObjectName(QStringLiteral("edtOutPutDir"));
  // Read-only: the output folder changes only through Browse.
  edtOutPutDir->setReadOnly(true);
  edtOutPutDir->setFixedHeight(26);
  btnBrowse = new QPushButton(QStringLiteral("Browse"), rows);
  btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
  btnOpen = new QPushButton(QStringLiteral("Open"), rows);
  btnOpen->setObjectName(QStringLiteral("btnOpen"));
  fmtOutput = new TFormatField(rows);
  fmtOutput->SetSettingsFile(global_->SettingsFile());

  imgbtnStart = new QPushButton(QStringLiteral("Start"), rows);
  imgbtnStart->setObjectName(QStringLiteral("btnStart"));
  imgbtnStart->setIcon(MakeIcon(TIcon::Start, 24));
  imgbtnStart->setIconSize(QSize(24, 24));
  imgbtnStart->setMinimumSize(150, 62);
  imgbtnStart->setToolTip(QStringLiteral("Convert the checked files"));

  auto* share = new QWidget(rows);
  auto* shareLayout = new QHBoxLayout(share);
  shareLayout->setContentsMargins(0, 0, 0, 0);
  shareLayout->setSpacing(4);
  auto* shareCaption = new QLabel(QStringLiteral("Share:"), share);
  shareCaption->setObjectName(QStringLiteral("noteLabel"));
  shareLayout->addWidget(shareCaption);
  const auto& links = ShareLinks();
  // One button per share link; the index is captured by value and ShareClick checks it again.
  for (int i = 0; i < static_cast<int>(links.size()); ++i) {
    auto* b = new QToolButton(share);
    b->setObjectName(QStringLiteral("btnShare%1").arg(i));
    b->setProperty("share", true);
    b->setIcon(QIcon(ShareIcon(i, 20)));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(QString::fromLatin1(links[static_cast<size_t>(i)].hint));
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QToolButton::clicked, this, [this, i] { ShareClick(i); });
    shareLayout->addWidget(b);
    shareButtons.push_back(b);
  }
  shareLayout->addStretch(1);

  auto* grid = new QGridLayout(rows);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  grid->addWidget(Caption(rows, QStringLiteral("Output Folder:")), 0, 0);
  grid->addWidget(edtOutPutDir, 0, 1);
  grid->addWidget(btnBrowse, 0, 2);
  grid->addWidget(btnOpen, 0, 3);
  grid->addWidget(Caption(rows, QStringLiteral("Output Format:")), 1, 0);
  grid->addWidget(fmtOutput, 1, 1, 1, 3);
  // Start spans the folder and format rows in the last column, which keeps at least 150 pixels.
  grid->addWidget(imgbtnStart, 0, 4, 2, 1);
  // The share row sits under the folder and format rows, spanning columns 1 to 4.
  grid->addWidget(share, 2, 1, 1, 4);
  grid->setColumnStretch(1, 1);
  grid->setColumnMinimumWidth(4, 150);

  connect(btnBrowse, &QPushButton::clicked, this, &TfrmMain::btnBrowseClick);
  connect(btnOpen, &QPushButton::clicked, this, &TfrmMain::btnOpenClick);
  return rows;
}

void TfrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // shown_ makes FirstShow run once; later shows of the window skip it.
  if (!shown_) {
    shown_ = true;
    FirstShow();
  }
}

void TfrmMain::FirstShow() {
  // Both folder settings are repaired before the output folder is read into its field.
  qv::RepairFolderSetting(*global_, qv::settings::kOutPutDir);
  qv::RepairFolderSetting(*global_, qv::settings::kSnapOutPutDir);
  SetFolderField(*edtOutPutDir, FolderFieldText(qv::ReadFolderSetting(*global_, qv::settings::kOutPutDir)));
  global_->SetVersionText(TGlobalObject::ExeVersionText());
  // The title is the product name followed directly by the version text, with nothing added
  // between them.
  titleBar->TitleLabel()->setText(QString::fromStdString(global_->ProductName() + global_->VersionText()));
  fmtOutput->BuildFormatList();
  LoadPreviewVolume();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open with nothing shut down.
  if (!AskYesNo(this, QStringLiteral("Do you really want to exit?"), QStringLiteral("Warning"))) {
    event->ignore();
    return;
  }
  ShutDown();
  event->accept();
}

void TfrmMain::ShutDown() {
  // The engine's events are ignored from here on; a batch still running
  // stops, and its window closes.
  detached_ = true;
  // From here the engine's reports are ignored because detached_ is set, so stopping cannot
  // trigger the normal end-of-batch handling.
  engine_->Stop(true);
  if (progress_) progress_->EndRun(nullptr);
  if (player_) player_->Stop(true);
  batchRunning_ = false;
  // Released together with batchRunning_ going false, so the inhibitor does not outlive the batch.
  sleepInhibitor_->Release();
  conversionPreview_ = QImage();
  taskRows_.clear();
  jobList->StopAdding();
  fmtOutput->HideList();
  fmtOutput->SaveGroupStates();
  // Only the dialogs that were created are closed; each pointer is checked first.
  for (QWidget* dialog : std::initializer_list<QWidget*>{directory_, preference_, about_, fileInfo_})
    if (dialog) dialog->close();
}

void TfrmMain::ConnectJobList() {
  // Both Add entries and the Add tool button lead to TJobList::AddFiles; Remove and Clear are
  // wired the same way.
  for (QAction* a : {mnuFileAdd, mnuEditAdd}) connect(a, &QAction::triggered, jobList, &TJobList::AddFiles);
  for (QAction* a : {mnuFileRemove, mnuEditRemove})
    connect(a, &QAction::triggered, jobList, &TJobList::RemoveSelected);
  for (QAction* a : {mnuFileClear, mnuEditClear})
    connect(a, &QAction::triggered, jobList, &TJobList::ClearAll);
  connect(imgbtnAdd, &QToolButton::clicked, jobList, &TJobList::AddFiles);
  connect(imgbtnRemove, &QToolButton::clicked, jobList, &TJobList::RemoveSelected);
  connect(imgbtnClear, &QToolButton::clicked, jobList, &TJobList::ClearAll);
  connect(mnuEditCrop, &QAction::triggered, this, &TfrmMain::mnuEditCropClick);
  connect(mnuEditTrim, &QAction::triggered, this, &TfrmMain::mnuEditTrimClick);
  connect(mnuEditWaterMark, &QAction::triggered, this, &TfrmMain::mnuEditWaterMarkClick);
  connect(mnuEditInformation, &QAction::triggered, this, [this] {
    // Nothing happens when RecordOf gives no record, as with no selected row.
    if (const TlvFilesRecord* record = jobList->RecordOf(jobList->SelectedRow()))
      ShowFileInformation(record->FileName);
  });
  // The list's context-menu request pops up the Edit menu at the given point.
  connect(jobList, &TJobList::menuRequested, this, [this](const QPoint& at) { mnuEdit->popup(at); });
  connect(jobList, &TJobList::logLine, this, &TfrmMain::AppendLog);
  connect(jobList, &TJobList::rowCountChanged, this, &TfrmMain::UpdateListCommands);
  connect(jobList, &TJobList::selectionChanged, this, &TfrmMain::UpdateListCommands);
}

void TfrmMain::UpdateListCommands() {
  // While a batch runs the rows stay as Start took them.
  const bool rows = !batchRunning_ && jobList->RowCount() > 0;
  const bool selected = rows && jobList->SelectedRow() >= 0;
  // The tool buttons need only rows, not a selected one.
  for (QWidget* w : std::initializer_list<QWidget*>{imgbtnRemove, imgbtnClear}) w->setEnabled(rows);
  mnuFileRemove->setEnabled(selected);
  mnuFileClear->setEnabled(rows);
  // The Edit menu's entries other than Add need a selected row.
  mnuEditRemove->setEnabled(selected);
  mnuEditClear->setEnabled(selected);
  mnuEditInformation->setEnabled(selected);
  mnuEditCrop->setEnabled(selected);
  mnuEditTrim->setEnabled(selected);
  mnuEditWaterMark->setEnabled(selected);
}

void TfrmMain::paintEvent(QPaintEvent*) {
  // The frame of the borderless window.
  QPainter p(this);
  // Background then a 1-pixel border; the constructor's 1-pixel layout margins keep that border
  // visible around the child widgets.
  p.fillRect(rect(), QColor(kWindowBack));
  p.setPen(QColor(kAccentDark));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

TfmDirectory& TfrmMain::DirectoryDialog() {
  // Created once, parented to this window and reused by the main window and the preference dialog.
  if (!directory_) directory_ = new TfmDirectory(this);
  return *directory_;
}

TfrmPreference& TfrmMain::PreferenceDialog() {
  if (!preference_)
    preference_ = new TfrmPreference(
        *global_, [this]() -> TfmDirectory& { return DirectoryDialog(); }, this);
  return *preference_;
}

TfrmAbout& TfrmMain::AboutDialog() {
  if (!about_) about_ = new TfrmAbout(*global_, this);
  return *about_;
}

TfrmSettings& TfrmMain::SettingsDialog() {
  if (!settings_) settings_ = new TfrmSettings(global_->SettingsFile(), global_->PresetFile(), this);
  return *settings_;
}

void TfrmMain::ShowSettings() {
  // The dialog's list opens with the groups as they are here.
  fmtOutput->HideList();
  fmtOutput->SaveGroupStates();
  if (SettingsDialog().exec() == QDialog::Accepted) fmtOutput->BuildFormatList();
}

TfrmFileInfo& TfrmMain::FileInfoDialog() {
  // The dialog gets the executable folder followed directly by "LibAV".
  if (!fileInfo_) fileInfo_ = new TfrmFileInfo(qv::ExecutableFolder() + "LibAV", this);
  return *fileInfo_;
}

void TfrmMain::btnBrowseClick() {
  BrowseForFolderSetting(DirectoryDialog(), *global_, qv::settings::kOutPutDir, *edtOutPutDir);
}

void TfrmMain::btnOpenClick() {
  // Text of two characters or fewer does nothing; otherwise the folder opened comes from the
  // setting, not from the field text.
  if (edtOutPutDir->text().size() > 2)
    OpenFolder(FolderFieldText(qv::ReadFolderSetting(*global_, qv::settings::kOutPutDir)));
}

void TfrmMain::btnPreferenceClick() {
  PreferenceDialog().exec();
}

void TfrmMain::btnWebsiteClick() {
  OpenExternal(QUrl(QString::fromStdString(global_->WebsiteUrl())));
}

void TfrmMain::mnuHelpHelpClick() {
  OpenExternal(QUrl(QString::fromStdString(global_->HelpUrl())));
}

void TfrmMain::mnuHelpSupportClick() {
  OpenExternal(QUrl(QString::fromStdString(global_->SupportUrl())));
}

void TfrmMain::mnuHelpAboutClick() {
  AboutDialog().exec();
}

void TfrmMain::ShowFileInformation(const std::string& fileName) {
  FileInfoDialog().ShowFileInfo(fileName);
}

void TfrmMain::mnuEditCropClick() {
  const int row = jobList->SelectedRow();
  TlvFilesRecord* record = jobList->RecordOf(row);
  if (!record) return;
  // The dialog plays the file itself: the preview stops first.
  if (!preview_.Stopped()) btnStopClick();
  // A fresh dialog for every opening.
  delete crop_;
  std::unique_ptr<ICropPlayer> player =
      cropPlayerFactory_ ? cropPlayerFactory_()
                         : std::make_unique<TPlayContextCropPlayer>(qv::ExecutableFolder() + "LibAV");
  crop_ = new TfrmCrop(std::move(player), global_->Settings(), this);
  // The dialog starts from the record's current crop values.
  crop_->SetJob(record->FileName, CropValuesOf(*record));
  crop_->exec();
  // The list may have changed while the dialog was open: write only into
  // the row it was opened for, when that row still holds the same record.
  if (crop_->HasResult() && jobList->RecordOf(row) == record) StoreCropValues(crop_->Result(), *record);
  // Deleted from the event loop rather than here, right after exec returned; crop_ is nulled so
  // the next opening builds a new dialog.
  crop_->deleteLater();
  crop_ = nullptr;
}

TfrmTrim& TfrmMain::TrimDialog() {
  if (!trim_) trim_ = new TfrmTrim(global_->Settings(), qv::ExecutableFolder() + "LibAV", this);
  return *trim_;
}

void TfrmMain::mnuEditTrimClick() {
  if (jobList->RowCount() == 0) return;
  int row = jobList->SelectedRow();
  const bool rowWasSelected = row >= 0;
  // With no selection the first row is selected and used; rowWasSelected tells the dialog which
  // case it is.
  if (!rowWasSelected) {
    row = 0;
    jobList->SelectRow(row);
  }
  TlvFilesRecord* record = jobList->RecordOf(row);
  if (!record) return;
  // The dialog plays the file itself: the preview stops first.
  if (!preview_.Stopped()) btnStopClick();
  const TTrimResult result =
      TrimDialog().Execute(TTrimJob{record->FileName, record->TrimStart, record->TrimLength, rowWasSelected});
  // The list may have changed while the dialog was open: write only into
  // the row it was opened for, when that row still holds the same record.
  if (!result.write || jobList->RecordOf(row) != record) return;
  record->TrimStart = result.trimStart;
  record->TrimLength = result.trimLength;
  // listSeconds is truncated to whole seconds for the list's length column.
  if (result.showLength) jobList->Model().SetTrimmedLength(row, static_cast<int>(result.listSeconds));
}

void TfrmMain::mnuEditWaterMarkClick() {
  const int row = jobList->SelectedRow();
  TlvFilesRecord* record = jobList->RecordOf(row);
  if (!record) return;
  if (!preview_.Stopped()) btnStopClick();
  delete waterMark_;
  std::unique_ptr<ICropPlayer> player =
      cropPlayerFactory_ ? cropPlayerFactory_()
                         : std::make_unique<TPlayContextCropPlayer>(qv::ExecutableFolder() + "LibAV");
  waterMark_ = new TfrmWaterMark(std::move(player), global_->Settings(), this);
  std::vector<TWmRec> items;
  // Null entries are skipped; the dialog works on copies, so Cancel leaves the record untouched.
  for (const auto& item : record->WaterMarks)
    if (item) items.push_back(*item);
  waterMark_->SetJob(record->FileName, std::move(items),
                     TCropMargins{record->CropTop, record->CropLeft, record->CropBottom, record->CropRight});
  waterMark_->SetHelpAddress(global_->HelpUrl());
  waterMark_->exec();
  // Only into the row it was opened for, when that row still holds the record.
  if (waterMark_->HasResult() && jobList->RecordOf(row) == record) {
    // The whole list is replaced by fresh copies of the dialog's result.
    record->WaterMarks.clear();
    for (const TWmRec& item : waterMark_->Result())
      record->WaterMarks.push_back(std::make_unique<TWmRec>(item));
  }
  // Same deferred deletion and reset as for the crop dialog.
  waterMark_->deleteLater();
  waterMark_ = nullptr;
}

void TfrmMain::ShareClick(int index) {
  const auto& links = ShareLinks();
  // An index outside the share links is ignored.
  if (index < 0 || index >= static_cast<int>(links.size())) return;
  OpenExternal(ShareUrl(links[static_cast<size_t>(index)], QString::fromStdString(global_->WebsiteUrl())));
}

}  // namespace qv::ui
