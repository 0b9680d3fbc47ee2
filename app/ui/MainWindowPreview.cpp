// The main window's preview: a small player beside the job list, with its
// buttons, position and volume bars, time labels and snapshots.
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/core/Folders.h"
#include "app/joblist/JobList.h"
#include "app/jobs/PreviewRules.h"
#include "app/ui/MainWindow.h"
#include "app/ui/Snapshot.h"
#include "settings/SettingsKeys.h"
#include "widgets/Icons.h"
#include "widgets/Buttons.h"
#include "widgets/TrackBar2.h"

namespace qv::ui {
namespace {

namespace keys = qv::settings;

// After the position bar's release the player is left this long to seek
// before its position reports move the bar again.
constexpr int kSeekSettleMs = 300;
// Icon size of the player buttons; ShowMuted rebuilds the mute icon at the same size.
constexpr int kButtonIcon = 22;

}  // namespace

QWidget* TfrmMain::BuildPreview(QWidget* parent) {
  auto* panel = new QWidget(parent);
  // pnlVideo is the surface PlayCurrentRow hands to the player's Open, and PlayerFileOpen reports
  // its size to the player.
  pnlVideo = new QFrame(panel);
  pnlVideo->setObjectName(QStringLiteral("previewScreen"));
  pnlVideo->setMinimumHeight(200);
  auto* screenLayout = new QVBoxLayout(pnlVideo);
  screenLayout->setContentsMargins(0, 0, 0, 0);

  trcPosition = new TTrackBar2(panel);
  trcPosition->setObjectName(QStringLiteral("trcPosition"));
  trcPosition->SetThumbSize(16);
  trcPosition->SetTrackSize(4);
  trcPosition->SetTickSize(0);
  // Max 0 and disabled until a file opens; PlayerFileOpen then sets the maximum to the bar's pixel
  // width.
  trcPosition->SetMax(0);
  trcPosition->setFixedHeight(20);
  trcPosition->setEnabled(false);

  lblPosition = new QLabel(QString::fromLatin1(qv::kInitialPositionLabel), panel);
  lblPosition->setObjectName(QStringLiteral("lblPosition"));
  lblDuration = new QLabel(QString::fromLatin1(qv::kStoppedLabel), panel);
  lblDuration->setObjectName(QStringLiteral("lblDuration"));
  auto* times = new QHBoxLayout;
  times->setSpacing(4);
  times->addWidget(lblPosition);
  times->addWidget(lblDuration);
  times->addStretch(1);

  imgbtnPlay = PlayerButton(panel, "imgbtnPlay", TIcon::Play, QStringLiteral("Play"), kButtonIcon);
  imgbtnPause = PlayerButton(panel, "imgbtnPause", TIcon::Pause, QStringLiteral("Pause"), kButtonIcon);
  imgbtnStop = PlayerButton(panel, "imgbtnStop", TIcon::Stop, QStringLiteral("Stop"), kButtonIcon);
  imgbtnPrevious =
      PlayerButton(panel, "imgbtnPrevious", TIcon::Previous, QStringLiteral("Previous"), kButtonIcon);
  imgbtnNext = PlayerButton(panel, "imgbtnNext", TIcon::Next, QStringLiteral("Next"), kButtonIcon);
  imgbtnSnapshot =
      PlayerButton(panel, "imgbtnPreviewSnapshot", TIcon::Camera, QStringLiteral("Snapshot"), kButtonIcon);
  imgbtnMute = PlayerButton(panel, "imgbtnMute", TIcon::SoundOn, QStringLiteral("Mute"), kButtonIcon);
  trcVolume = new TTrackBar2(panel);
  trcVolume->setObjectName(QStringLiteral("trcVolume"));
  // The volume bar's position, 0 to 128, is passed unchanged to the player and stored in the
  // settings.
  trcVolume->SetMax(128);
  trcVolume->SetThumbSize(12);
  trcVolume->SetTrackSize(4);
  trcVolume->SetTickSize(0);
  trcVolume->setFixedSize(80, 20);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(2);
  for (QToolButton* b : {imgbtnPlay, imgbtnPause, imgbtnStop, imgbtnPrevious, imgbtnNext, imgbtnSnapshot})
    buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(imgbtnMute);
  buttons->addWidget(trcVolume);

  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(pnlVideo, 1);
  layout->addWidget(trcPosition);
  layout->addLayout(times);
  layout->addLayout(buttons);

  // Single-shot: after a release, seeking_ stays true for kSeekSettleMs so the player's position
  // reports do not pull the bar back before the seek lands.
  seekSettle_ = new QTimer(this);
  seekSettle_->setSingleShot(true);
  seekSettle_->setInterval(kSeekSettleMs);
  connect(seekSettle_, &QTimer::timeout, this, [this] { seeking_ = false; });
  // Previous and Next stay disabled until a selection or row-count change runs
  // UpdateNeighbourButtons.
  ShowPreviewControls();
  imgbtnPrevious->setEnabled(false);
  imgbtnNext->setEnabled(false);
  return panel;
}

// Runs after BuildPreview and after jobList exists, since it connects both.
void TfrmMain::ConnectPreview() {
  connect(imgbtnPlay, &QToolButton::clicked, this, &TfrmMain::btnPlayClick);
  connect(imgbtnPause, &QToolButton::clicked, this, &TfrmMain::btnPauseClick);
  connect(imgbtnStop, &QToolButton::clicked, this, &TfrmMain::btnStopClick);
  connect(imgbtnPrevious, &QToolButton::clicked, this, &TfrmMain::btnPreviousClick);
  connect(imgbtnNext, &QToolButton::clicked, this, &TfrmMain::btnNextClick);
  connect(imgbtnSnapshot, &QToolButton::clicked, this, &TfrmMain::btnSnapshotClick);
  connect(imgbtnMute, &QToolButton::clicked, this, &TfrmMain::btnMuteClick);

  // Seeking: the press holds the bar's position for the user, the release
  // seeks, and the player's reports move the bar again a moment later.
  connect(trcPosition, &TTrackBar2::pressed, this,
          [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
            if (button != Qt::LeftButton) return;
            // Stopping the timer keeps a pending settle from an earlier release from clearing
            // seeking_ during this new drag.
            seekSettle_->stop();
            seeking_ = true;
          });
  connect(trcPosition, &TTrackBar2::moved, this, [this](Qt::MouseButtons buttons, QPoint at) {
    // While the left button is held the thumb follows the pointer, mapped from its x through the
    // bar's width, thumb length and maximum.
    if (buttons & Qt::LeftButton)
      trcPosition->SetPositionL(qv::BarValueUnderPointer(
          at.x(), trcPosition->width(), trcPosition->Model().ThumbLength(), trcPosition->Max()));
  });
  connect(trcPosition, &TTrackBar2::released, this, [this](Qt::MouseButton button, QPoint) {
    // A release with no left press before it does nothing; the seek time comes from the bar's
    // position, maximum and the file's duration.
    if (button != Qt::LeftButton || !seeking_) return;
    if (player_)
      player_->Seek(0, false,
                    qv::SeekTimeFor(trcPosition->PositionL(), trcPosition->Max(), preview_.DurationUs()));
    // The settle timer starts even without a player, so seeking_ is cleared either way.
    seekSettle_->start();
  });

  connect(trcVolume, &TTrackBar2::moved, this, [this](Qt::MouseButtons buttons, QPoint at) {
    if (buttons & Qt::LeftButton)
      trcVolume->SetPositionL(qv::BarValueUnderPointer(at.x(), trcVolume->width(),
                                                       trcVolume->Model().ThumbLength(), trcVolume->Max()));
  });
  connect(trcVolume, &TTrackBar2::changed, this, [this] {
    if (player_) player_->SetAudioVolume(trcVolume->PositionL());
    // While LoadPreviewVolume sets the bar, the value is not written back to the settings it came
    // from.
    if (!loadingVolume_)
      global_->Settings().WriteInteger(keys::kSection, keys::kVolume, trcVolume->PositionL());
  });

  connect(jobList, &TJobList::selectionChanged, this, &TfrmMain::UpdateNeighbourButtons);
  connect(jobList, &TJobList::rowCountChanged, this, &TfrmMain::UpdateNeighbourButtons);
  // Pairs with RequestPlayWhenAdded in btnPlayClick: once the list gets rows, playing starts.
  connect(jobList, &TJobList::playWhenAdded, this, [this](int) { btnPlayClick(); });
  connect(jobList, &TJobList::playRequested, this, [this](int row) {
    jobList->SelectRow(row);
    UpdateNeighbourButtons();
    PlayCurrentRow();
  });
  connect(jobList, &TJobList::stopPreviewRequested, this, &TfrmMain::btnStopClick);
}

void TfrmMain::SetPreviewPlayer(std::unique_ptr<IPreviewPlayer> player) {
  // The old player is stopped before the assignment below destroys it.
  if (player_) player_->Stop(true);
  player_ = std::move(player);
  preview_.Stop();
  ShowPreviewControls();
  if (!player_) return;
  player_->OnFileOpen = [this](TPreviewFileOpen& info) { PlayerFileOpen(info); };
  player_->OnPosition = [this](int64_t pts) { PlayerPosition(pts); };
  player_->OnEnd = [this] { PlayerEnd(); };
  // A failed load is only logged here; PlayCurrentRow tries to load again before each open.
  if (!player_->LibrariesLoaded() && !player_->LoadLibraries(qv::ExecutableFolder() + "LibAV"))
    AppendLog(QString::fromStdString(player_->LastErrorMessage()));
}

bool TfrmMain::PlayWhenAdded() const {
  return jobList->PlayWhenAddedPending();
}

void TfrmMain::ShowPreviewControls() {
  // Previous and Next are not part of these controls; UpdateNeighbourButtons sets them.
  const qv::TPreviewControls& c = preview_.Controls();
  imgbtnPlay->setEnabled(c.play);
  imgbtnPause->setEnabled(c.pause);
  imgbtnStop->setEnabled(c.stop);
  imgbtnSnapshot->setEnabled(c.snapshot);
  trcPosition->setEnabled(c.positionBar);
}

void TfrmMain::UpdateNeighbourButtons() {
  const qv::TRowNeighbours n =
      qv::RowNeighbours(qv::CurrentPreviewRow(jobList->SelectedRow()), jobList->RowCount());
  imgbtnPrevious->setEnabled(n.previous);
  imgbtnNext->setEnabled(n.next);
}

void TfrmMain::btnPlayClick() {
  UpdateNeighbourButtons();
  // Paused: the open file resumes even if another row has been selected since.
  if (preview_.Paused()) {
    // The file that is open plays on, whatever row is selected.
    preview_.Resume();
    ShowPreviewControls();
    // The player is resumed only when it reports itself paused, matching the check in
    // btnPauseClick.
    if (player_ && player_->IsPaused()) player_->Resume();
    return;
  }
  // An empty list asks for files and marks the play as pending, so the playWhenAdded signal calls
  // this again.
  if (jobList->RowCount() == 0) {
    jobList->RequestPlayWhenAdded();
    jobList->AddFiles();
    return;
  }
  // Without a selection the first row is selected and played.
  if (jobList->SelectedRow() < 0) jobList->SelectRow(0);
  PlayCurrentRow();
}

void TfrmMain::PlayCurrentRow() {
  if (!player_) {
    AppendLog(QStringLiteral("The preview has no player."));
    return;
  }
  if (!player_->LibrariesLoaded() && !player_->LoadLibraries(qv::ExecutableFolder() + "LibAV")) {
    AppendLog(QString::fromStdString(player_->LastErrorMessage()));
    return;
  }
  const TlvFilesRecord* record = jobList->RecordOf(qv::CurrentPreviewRow(jobList->SelectedRow()));
  // With no record for the row, the preview state and buttons are left as they were.
  if (!record) return;
  preview_.BeginOpen();
  // Controls are shown once for the opening state, before Open, and again after it for the
  // outcome.
  ShowPreviewControls();
  if (player_->Open(record->FileName, pnlVideo)) {
    preview_.Opened();
  } else {
    // Nothing plays: the preview shows what Stop leaves.
    AppendLog(QString::fromStdString(player_->LastErrorMessage()));
    preview_.Stop();
  }
  ShowPreviewControls();
}

void TfrmMain::btnPauseClick() {
  // Already paused: nothing changes; the preview state pauses even without a player.
  if (preview_.Paused()) return;
  if (player_ && !player_->IsPaused()) player_->Pause();
  preview_.Pause();
  ShowPreviewControls();
}

void TfrmMain::btnStopClick() {
  if (player_) {
    // A paused player is resumed before Stop(true).
    if (player_->IsPaused()) player_->Resume();
    player_->Stop(true);
  }
  // The settle timer is stopped so an earlier seek's timeout cannot fire later; the bar is reset
  // to 0 with seeking_ held true, then seeking_ is cleared, as in PlayerFileOpen.
  seekSettle_->stop();
  seeking_ = true;
  trcPosition->SetPositionL(0);
  seeking_ = false;
  preview_.Stop();
  ShowPreviewControls();
  lblPosition->setText(QString::fromLatin1(qv::kStoppedLabel));
  lblDuration->setText(QString::fromLatin1(qv::kStoppedLabel));
  // Schedules a repaint of the screen now that the player has stopped.
  pnlVideo->update();
}

void TfrmMain::btnPreviousClick() {
  const int row = qv::CurrentPreviewRow(jobList->SelectedRow());
  // The neighbour buttons are refreshed before the move and again after the new row is selected.
  UpdateNeighbourButtons();
  const int previous = qv::PreviousRow(row);
  // A negative row means there is nothing before this one; the selection and playback stay as they
  // are.
  if (previous < 0) return;
  jobList->SelectRow(previous);
  UpdateNeighbourButtons();
  PlayCurrentRow();
}

void TfrmMain::btnNextClick() {
  const int row = qv::CurrentPreviewRow(jobList->SelectedRow());
  UpdateNeighbourButtons();
  const int next = qv::NextRow(row, jobList->RowCount());
  // A negative row means there is nothing after this one within the row count.
  if (next < 0) return;
  jobList->SelectRow(next);
  UpdateNeighbourButtons();
  PlayCurrentRow();
}

void TfrmMain::btnSnapshotClick() {
  if (!player_) return;
  const QImage frame = player_->CurrentFrame();
  // A frame with no width (nothing shown yet) saves nothing.
  if (frame.width() <= 0) return;
  // The full frame and a copy stretched to the screen's size are saved, and the snapshot folder
  // opens afterwards.
  SaveSnapshotPictures(frame, StretchToPanel(frame, pnlVideo->size()), true);
}

void TfrmMain::btnMuteClick() {
  muted_ = !muted_;
  if (player_) player_->SetMute(muted_);
  // Stored as 1 or 0 under the same key LoadPreviewVolume and PlayerFileOpen read back.
  global_->Settings().WriteInteger(keys::kSection, keys::kMute, muted_ ? 1 : 0);
  ShowMuted(muted_);
}

void TfrmMain::ShowMuted(bool muted) {
  imgbtnMute->setIcon(MakeIcon(muted ? TIcon::SoundOff : TIcon::SoundOn, kButtonIcon));
  // The tooltip names what the next click does: when muted it offers "Sound on".
  imgbtnMute->setToolTip(muted ? QStringLiteral("Sound on") : QStringLiteral("Mute"));
}

void TfrmMain::LoadPreviewVolume() {
  const qv::IniFile settings = global_->Settings();
  // loadingVolume_ keeps the bar's changed handler from writing the value it is loading back to
  // the settings.
  loadingVolume_ = true;
  trcVolume->SetPositionL(qv::StoredPreviewVolume(settings));
  loadingVolume_ = false;
  // Only a stored 1 counts as muted; any other value means sound on.
  muted_ = settings.ReadInteger(keys::kSection, keys::kMute, keys::kDefaultMute) == 1;
  ShowMuted(muted_);
}

void TfrmMain::PlayerFileOpen(TPreviewFileOpen& info) {
  if (player_) {
    const std::string description = player_->FileDescription();
    if (!description.empty()) AppendLog(QString::fromStdString(description));
  }
  // The duration is logged in seconds, e.g. durationUs 90500000 gives "duration: 90.500000".
  AppendLog(QString::asprintf("duration: %f, frame size: %dx%d",
                              static_cast<double>(info.durationUs) / 1000000.0, info.frameWidth,
                              info.frameHeight));
  // info is a reference: the screen size written here goes back to the player that reported the
  // open.
  info.screenWidth = pnlVideo->width();
  info.screenHeight = pnlVideo->height();
  preview_.FileOpened(info.durationUs);
  lblDuration->setText(QString::fromStdString(qv::PreviewTimeText(info.durationUs)));
  trcPosition->SetTickInterval(1);
  // Positions are in bar pixels: a bar 400 px wide gets a maximum of 400.
  trcPosition->SetMax(trcPosition->width());
  trcPosition->setEnabled(preview_.Controls().positionBar);
  if (player_) {
    player_->SetAudioVolume(trcVolume->PositionL());
    // Mute comes from the stored setting, the same key btnMuteClick writes.
    player_->SetMute(global_->Settings().ReadInteger(keys::kSection, keys::kMute, keys::kDefaultMute) == 1);
  }
  seekSettle_->stop();
  seeking_ = true;
  trcPosition->SetPositionL(0);
  seeking_ = false;
}

void TfrmMain::PlayerPosition(int64_t APTS) {
  // A position reported after Stop or the end (the last one on its way, or
  // the rewind's) leaves the cleared labels and bar alone.
  if (preview_.Stopped()) return;
  lblPosition->setText(QString::fromStdString(qv::PreviewTimeText(APTS)));
  // The bar moves only when no seek is settling and the duration is positive.
  if (!seeking_ && preview_.DurationUs() > 0)
    trcPosition->SetPositionL(qv::BarPositionFor(APTS, preview_.DurationUs(), trcPosition->Max()));
}

void TfrmMain::PlayerEnd() {
  // At the end the bar and the player go back to 0 and the player pauses there, ready for Play
  // again.
  trcPosition->SetPositionL(0);
  if (player_) {
    player_->Seek(kPreviewSeekAny, false, 0);
    player_->Pause();
  }
  // The labels show the stopped text, as after Stop.
  preview_.Ended();
  ShowPreviewControls();
  lblPosition->setText(QString::fromLatin1(qv::kStoppedLabel));
  lblDuration->setText(QString::fromLatin1(qv::kStoppedLabel));
}

}  // namespace qv::ui
