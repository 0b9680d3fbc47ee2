/*
 * Builds a fixed-size modal window with a header band for the name and duration and two groups of
 * read-only fields for video and audio. ShowFileInfo stores the file name and runs exec. Each show
 * passes through showEvent to FormShow, which clears every field and then probes the file with the
 * dialog's own conversion engine through ProbeFileInfo. Every way of closing ends in done, which
 * frees the task and the probe that the probe run left open, so the next show starts from an empty
 * engine.
 */
#include "probe/ui/FileInfoDialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/runtime/FFmpegLoader.h"
#include "probe/ui/FileInfoFields.h"
#include "widgets/ElidedLabel.h"
#include "widgets/MessageBoxes.h"

namespace qv::ui {
namespace {

constexpr int kDialogWidth = 420;
constexpr int kDialogHeight = 460;
constexpr int kCaptionWidth = 92;
constexpr int kSideMargin = 14;

// Each field is read-only, 22 pixels tall, and parented to its group box, which owns and deletes
// it.
QLineEdit* Field(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setReadOnly(true);
  edit->setFixedHeight(22);
  return edit;
}

// A column of captions and read-only fields.
void AddRows(QGroupBox* group, std::initializer_list<std::pair<const char*, QLineEdit*>> rows) {
  // The grid is installed on the group itself. Both groups give the caption column the same
  // minimum width, so their fields line up; column 1 takes all spare width.
  auto* grid = new QGridLayout(group);
  grid->setContentsMargins(0, 2, 0, 0);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(8);
  grid->setColumnMinimumWidth(0, kCaptionWidth);
  grid->setColumnStretch(1, 1);
  int row = 0;
  for (const auto& [caption, field] : rows) {
    grid->addWidget(new QLabel(QString::fromLatin1(caption), group), row, 0);
    grid->addWidget(field, row, 1);
    ++row;
  }
}

}  // namespace

// Every widget is parented to the dialog or to one of its frames, and every layout to its widget,
// so Qt deletes them all with the dialog.
TfrmFileInfo::TfrmFileInfo(std::string libraryFolder, QWidget* parent)
    : QDialog(parent), libraryFolder_(std::move(libraryFolder)) {
  setObjectName(QStringLiteral("frmFileInfo"));
  setWindowTitle(QStringLiteral("File information"));
  setModal(true);
  setFixedSize(kDialogWidth, kDialogHeight);

  // Name and length on a band across the top, whose width the name needs:
  // a shortened name is about 48 characters long.
  auto* header = new QFrame(this);
  header->setObjectName(QStringLiteral("fileInfoHeader"));
  lblSourceName = new TElidedLabel(header);
  lblSourceName->setObjectName(QStringLiteral("lblSourceName"));
  // Keeps room for a shortened name of about 48 characters beside its caption.
  lblSourceName->setMinimumWidth(270);
  lblFileLength = new QLabel(header);
  lblFileLength->setObjectName(QStringLiteral("lblFileLength"));
  auto* headerGrid = new QGridLayout(header);
  // The left margin is 11 pixels wider than the body's side margin of 14.
  headerGrid->setContentsMargins(kSideMargin + 11, 10, kSideMargin, 10);
  headerGrid->setHorizontalSpacing(10);
  headerGrid->setVerticalSpacing(6);
  headerGrid->setColumnStretch(1, 1);
  headerGrid->addWidget(new QLabel(QStringLiteral("File Name:"), header), 0, 0);
  headerGrid->addWidget(lblSourceName, 0, 1);
  headerGrid->addWidget(new QLabel(QStringLiteral("Duration:"), header), 1, 0);
  headerGrid->addWidget(lblFileLength, 1, 1);

  auto* video = new QGroupBox(QStringLiteral("Video "), this);
  video->setObjectName(QStringLiteral("grpVideo"));
  edtFormat = Field(video, "edtFormat");
  edtResloution = Field(video, "edtResloution");
  edtBitRate = Field(video, "edtBitRate");
  edtFrameRate = Field(video, "edtFrameRate");
  edtTotalFrame = Field(video, "edtTotalFrame");
  AddRows(video, {{"Format:", edtFormat},
                  {"Resloution:", edtResloution},
                  {"Bit Rate:", edtBitRate},
                  {"Frame Rate:", edtFrameRate},
                  {"Total Frame:", edtTotalFrame}});

  auto* audio = new QGroupBox(QStringLiteral("Audio"), this);
  audio->setObjectName(QStringLiteral("grpAudio"));
  edtAudioForamt = Field(audio, "edtAudioForamt");
  edtAudioBitRate = Field(audio, "edtAudioBitRate");
  edtSampleRate = Field(audio, "edtSampleRate");
  edtChannel = Field(audio, "edtChannel");
  AddRows(audio, {{"Format:", edtAudioForamt},
                  {"Bit Rate:", edtAudioBitRate},
                  {"Sample Rate:", edtSampleRate},
                  {"Channel:", edtChannel}});

  btn1 = new QPushButton(QStringLiteral("&Ok"), this);
  btn1->setObjectName(QStringLiteral("btn1"));
  btn1->setDefault(true);
  btn1->setMinimumWidth(88);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btn1);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(kSideMargin, 6, kSideMargin, 12);
  body->setSpacing(10);
  body->addWidget(video);
  body->addWidget(audio);
  // The stretch takes the spare height, keeping the groups at the top and the button at the
  // bottom.
  body->addStretch(1);
  body->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header);
  layout->addLayout(body, 1);

  // Ok runs btn1Click, which accepts, and accepting goes through done.
  connect(btn1, &QPushButton::clicked, this, &TfrmFileInfo::btn1Click);
}

// Returns exec's result: QDialog::Accepted when closed with Ok, Rejected by Esc or the window's
// close button.
int TfrmFileInfo::ShowFileInfo(const std::string& fileName) {
  SetFileName(fileName);
  return exec();
}

void TfrmFileInfo::showEvent(QShowEvent* event) {
  // FormShow fills the fields before the base class shows the window, so the first painted frame
  // already holds the new file's texts.
  FormShow();
  QDialog::showEvent(event);
}

void TfrmFileInfo::FormShow() {
  // Clearing first means that a missing name, a failed library load or a file that does not open
  // leaves empty fields rather than the last file's texts.
  ShowFields({});
  lblSourceName->setToolTip(QString());
  if (fileName_.empty() || !EnsureLibraries()) return;
  ShowFields(qv::ProbeFileInfo(engine_, fileName_));
  // ProbeFileInfo leaves sourceName empty when the file does not open; only a shown name gets the
  // full path as its tooltip.
  if (!lblSourceName->text().isEmpty()) lblSourceName->setToolTip(QString::fromStdString(fileName_));
}

void TfrmFileInfo::ShowFields(const qv::TFileInfoFields& fields) {
  auto text = [](const std::string& s) { return QString::fromStdString(s); };
  lblSourceName->setText(text(fields.sourceName));
  lblFileLength->setText(text(fields.fileLength));
  edtFormat->setText(text(fields.format));
  edtResloution->setText(text(fields.resolution));
  edtBitRate->setText(text(fields.bitRate));
  edtFrameRate->setText(text(fields.frameRate));
  edtTotalFrame->setText(text(fields.totalFrame));
  edtAudioForamt->setText(text(fields.audioFormat));
  edtAudioBitRate->setText(text(fields.audioBitRate));
  edtSampleRate->setText(text(fields.sampleRate));
  edtChannel->setText(text(fields.channel));
}

bool TfrmFileInfo::EnsureLibraries() {
  // When the loader already reports the conversion libraries as loaded, nothing is loaded again.
  // Otherwise the engine loads them from libraryFolder_, and a failure shows a warning with the
  // engine's last error and returns false.
  if (FFLoader().LibrariesLoaded(ConversionLibrarySet)) return true;
  if (engine_.LoadLibraries(libraryFolder_)) return true;
  ShowMessageBox(this, {QStringLiteral("Cannot load the FFmpeg libraries: ") +
                            QString::fromStdString(engine_.LastErrorMessage()),
                        QStringLiteral("Warning"), QMessageBox::Warning});
  return false;
}

void TfrmFileInfo::btn1Click() {
  accept();
}

// Through done, closing with Ok, Esc or the window button each frees the task added by
// ProbeFileInfo and closes the own probe it loaded.
void TfrmFileInfo::done(int result) {
  // Nothing runs on these tasks, so clearing cannot meet a working run.
  engine_.ClearTasks();
  engine_.Probe().Close();
  QDialog::done(result);
}

}  // namespace qv::ui
