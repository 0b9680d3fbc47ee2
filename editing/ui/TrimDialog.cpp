/*
 * Runs the trim dialog. It plays the job's file into an embedded video widget and lets the user
 * pick the part to keep with a two-thumb range bar, while a second slider shows and sets the
 * playing position. The range arithmetic lives in range_: the bar handlers feed it mouse
 * positions, and its changes are written to the slider, the time fields and the bar's drawing. The
 * player's file-open, position and state events drive the labels and buttons, while seeking_ and
 * positionPressed_ hold off position reports during a drag and for a settle time after the seek.
 */
#include "editing/ui/TrimDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "player/FFPlay.h"
#include "player/qt/PlayerVideoWidget.h"
#include "settings/SettingsKeys.h"
#include "settings/TextUtil.h"
#include "widgets/Buttons.h"
#include "widgets/Icons.h"
#include "widgets/Style.h"
#include "widgets/TrackBar2.h"

namespace qv::ui {
namespace {

// The range bar's place in the dialog and its size; its width enters the
// trim arithmetic.
constexpr int kRangeBarLeft = 32;
// The range bar and the preview share this width, and the bar's width is also handed to range_
// when a file opens.
constexpr int kRangeBarWidth = 838;
constexpr int kRangeBarHeight = 20;
constexpr int kPreviewHeight = 400;
// After a seek the player is left this long before its position reports
// move the preview slider again.
constexpr int kSeekSettleMs = 300;
constexpr int kButtonIcon = 22;
constexpr const char* kZeroTime = "00:00:00";

// Builds a read-only, centred field wide enough for a time with a three-digit hour count, plus a
// margin.
QLineEdit* TimeField(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setReadOnly(true);
  e->setAlignment(Qt::AlignCenter);
  e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("000:00:00")) + 16);
  return e;
}

QString SecondsText(int64_t seconds) {
  return QString::fromStdString(FormatSeconds(seconds));
}

}  // namespace

TfrmTrim::TfrmTrim(IniFile settings, std::string libraryFolder, QWidget* parent)
    : QDialog(parent),
      settings_(std::move(settings)),
      libraryFolder_(std::move(libraryFolder)),
      player_(std::make_unique<ROZOravur>()) {
  setObjectName(QStringLiteral("frmTrim"));
  setWindowTitle(QStringLiteral("Trim"));
  setModal(true);
  BuildLayout();
  ConnectControls();
  // The handlers are wired after BuildLayout because they write to the controls it creates; the
  // file-open handler uses only the duration.
  player_->OnFileOpen = [this](TCustomPlayer*, int64_t ADuration, int32_t, int32_t, int32_t&, int32_t&) {
    DEZodizuFileOpen(ADuration);
  };
  player_->OnPosition = [this](TCustomPlayer*, int64_t APTS) { DEZodizuPosition(APTS); };
  player_->OnState = [this](TCustomPlayer*, TPlayState AState) { DEZodizuState(AState); };
}

TfrmTrim::~TfrmTrim() {
  // The player goes first: its events reach the controls until it stops.
  player_.reset();
}

void TfrmTrim::BuildLayout() {
  imgPreview = new QWidget(this);
  imgPreview->setObjectName(QStringLiteral("imgPreview"));
  imgPreview->setFixedSize(kRangeBarWidth, kPreviewHeight);
  video_ = new TPlayerVideoWidget(imgPreview);
  video_->setObjectName(QStringLiteral("trimVideo"));
  auto* screen = new QVBoxLayout(imgPreview);
  screen->setContentsMargins(0, 0, 0, 0);
  screen->addWidget(video_);

  imgbtnPlay = PlayerButton(this, "imgbtnPlay", TIcon::Play, QStringLiteral("Play"), kButtonIcon);
  imgbtnpause = PlayerButton(this, "imgbtnpause", TIcon::Pause, QStringLiteral("Pause"), kButtonIcon);
  imgbtnStop = PlayerButton(this, "imgbtnStop", TIcon::Stop, QStringLiteral("Stop"), kButtonIcon);
  trcPreview = new TTrackBar2(this);
  trcPreview->setObjectName(QStringLiteral("trcPreview"));
  trcPreview->SetThumbSize(kTrimPreviewThumbWidth);
  trcPreview->SetThumbStyle(TThumbStyle::tsUserDrawn);
  trcPreview->SetTrackSize(4);
  trcPreview->SetTickSize(0);
  // There is no range until a file opens; DEZodizuFileOpen then sets the maximum in whole seconds.
  trcPreview->SetMax(0);
  trcPreview->setFixedHeight(kRangeBarHeight);
  lblTime = new QLabel(this);
  lblTime->setObjectName(QStringLiteral("lblTime"));
  lblPTS = new QLabel(this);
  lblPTS->setObjectName(QStringLiteral("lblPTS"));
  for (QLabel* l : {lblTime, lblPTS}) {
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 4);
    l->setAlignment(Qt::AlignCenter);
  }
  auto* playRow = new QHBoxLayout;
  playRow->setSpacing(2);
  playRow->addWidget(imgbtnPlay);
  playRow->addWidget(imgbtnpause);
  playRow->addWidget(imgbtnStop);
  playRow->addSpacing(6);
  playRow->addWidget(trcPreview, 1);
  playRow->addSpacing(6);
  playRow->addWidget(lblTime);
  playRow->addWidget(new QLabel(QStringLiteral("/"), this));
  playRow->addWidget(lblPTS);

  auto* rangeCaption = new QLabel(QStringLiteral("Drag the two markers to choose the part to keep:"), this);
  rangeCaption->setObjectName(QStringLiteral("lblRange"));
  trcPosition = new TTrackBar2(this);
  trcPosition->setObjectName(QStringLiteral("trcPosition"));
  trcPosition->SetSecondThumb(true);
  trcPosition->SetThumbSize(kTrimThumbWidth);
  trcPosition->SetThumbStyle(TThumbStyle::tsUserDrawn);
  trcPosition->SetTrackStyle(TTrackStyle::trUserDrawn);
  trcPosition->SetTickSize(0);
  trcPosition->SetMax(0);
  trcPosition->setFixedSize(kRangeBarWidth, kRangeBarHeight);
  trcPosition->setEnabled(false);

  edtStart = TimeField(this, "edtStart");
  edtTrimLength = TimeField(this, "edtTrimLength");
  btnDefault = NamedButton(this, "btnDefault", QStringLiteral("&Default"));
  btnOk = NamedButton(this, "btnOk", QStringLiteral("Ok"));
  btnOk->setDefault(true);
  btnCancel = NamedButton(this, "btnCancel", QStringLiteral("Cancel"));
  auto* fields = new QHBoxLayout;
  fields->addWidget(new QLabel(QStringLiteral("Trim Start: "), this));
  fields->addWidget(edtStart);
  fields->addSpacing(16);
  fields->addWidget(new QLabel(QStringLiteral("Trim End: "), this));
  fields->addWidget(edtTrimLength);
  fields->addSpacing(16);
  fields->addWidget(btnDefault);
  fields->addStretch(1);
  fields->addWidget(btnOk);
  fields->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kRangeBarLeft, 16, kRangeBarLeft, 16);
  layout->setSpacing(8);
  layout->addWidget(imgPreview);
  layout->addLayout(playRow);
  layout->addSpacing(6);
  layout->addWidget(rangeCaption);
  layout->addWidget(trcPosition);
  layout->addSpacing(6);
  layout->addLayout(fields);
  // The dialog keeps the size its contents need and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  seekSettle_ = new QTimer(this);
  seekSettle_->setSingleShot(true);
  seekSettle_->setInterval(kSeekSettleMs);
}

void TfrmTrim::ConnectControls() {
  connect(imgbtnPlay, &QToolButton::clicked, this, &TfrmTrim::imgbtnPlayClick);
  connect(imgbtnpause, &QToolButton::clicked, this, &TfrmTrim::imgbtnpauseClick);
  connect(imgbtnStop, &QToolButton::clicked, this, &TfrmTrim::imgbtnStopClick);
  connect(btnDefault, &QPushButton::clicked, this, &TfrmTrim::btnDefaultClick);
  connect(btnOk, &QPushButton::clicked, this, &TfrmTrim::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmTrim::btnCancelClick);

  connect(trcPreview, &TTrackBar2::pressed, this,
          [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
            if (button != Qt::LeftButton) return;
            // Stopping the settle timer keeps an earlier seek's timeout from clearing seeking_ in
            // the middle of this drag.
            seekSettle_->stop();
            seeking_ = true;
          });
  connect(trcPreview, &TTrackBar2::moved, this, &TfrmTrim::trcPreviewMouseMove);
  connect(
      trcPosition, &TTrackBar2::pressed, this,
      [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint at) { trcPositionMouseDown(button, at); });
  connect(trcPosition, &TTrackBar2::moved, this, &TfrmTrim::trcPositionMouseMove);
  // The mouse grab of the pressed bar brings the release to it wherever
  // the pointer is then.
  for (TTrackBar2* bar : {trcPreview, trcPosition})
    connect(bar, &TTrackBar2::released, this, [this](Qt::MouseButton button, QPoint) {
      if (button == Qt::LeftButton) LeftButtonReleased();
    });
  // Both flags stay set until the settle time after the last release has passed.
  connect(seekSettle_, &QTimer::timeout, this, [this] { seeking_ = positionPressed_ = false; });

  connect(trcPosition, &TTrackBar2::drawTrack, this, &TfrmTrim::DrawRangeBar);
  connect(trcPreview, &TTrackBar2::drawThumb, this, &TfrmTrim::DrawPreviewThumb);
}

void TfrmTrim::SetJob(const TTrimJob& job) {
  job_ = job;
  // Any result from an earlier opening is dropped.
  result_ = {};
}

TTrimResult TfrmTrim::Execute(const TTrimJob& job) {
  SetJob(job);
  exec();
  // result_ is empty unless the dialog was closed by OK, since done clears it otherwise.
  return result_;
}

void TfrmTrim::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Opening the file waits for the player; the window appears first.
  QMetaObject::invokeMethod(this, &TfrmTrim::FormShow, Qt::QueuedConnection);
}

bool TfrmTrim::OpenPlayer() {
  video_->Clear();
  return player_->Open(job_.fileName, video_, false);
}

void TfrmTrim::FormShow() {
  lblPTS->clear();
  lblTime->clear();
  range_.BeginShow();
  seekSettle_->stop();
  seeking_ = positionPressed_ = false;
  // The libraries are loaded only when there is a file to play, and only if they are not loaded
  // yet.
  bool opened = !job_.fileName.empty();
  if (opened && !ROZOravur::LibrariesLoaded()) opened = player_->LoadLibraries(libraryFolder_);
  if (opened) opened = OpenPlayer();
  if (!opened) {
    // No preview, and the row's trim stays as it is.
    paused_ = false;
    stopped_ = true;
    // Play stays available for a named file, and stopped_ makes a click on it try to open the file
    // again.
    imgbtnPlay->setEnabled(!job_.fileName.empty());
    imgbtnpause->setEnabled(false);
    imgbtnStop->setEnabled(false);
    trcPreview->setEnabled(false);
    trcPosition->setEnabled(false);
    edtStart->clear();
    edtTrimLength->clear();
    return;
  }
  // The range starts from the job's trim and from whether the row was selected.
  range_.Load(job_.trimStart, job_.trimLength, job_.rowWasSelected);
  paused_ = stopped_ = false;
  imgbtnPlay->setEnabled(false);
  imgbtnpause->setEnabled(true);
  imgbtnStop->setEnabled(true);
  ShowRange();
}

void TfrmTrim::ShowRange() {
  edtStart->setText(SecondsText(range_.StartSec()));
  // The second field shows the range's end, under the Trim End caption.
  edtTrimLength->setText(SecondsText(range_.EndSec()));
  trcPosition->update();
}

void TfrmTrim::ShowBarChange(const TTrimBarChange& change) {
  if (!change.Any()) return;
  // The preview slider follows the position the change reports, and only the fields whose side
  // changed are rewritten.
  trcPreview->SetPositionL(static_cast<int>(change.previewPosition));
  if (change.start) edtStart->setText(SecondsText(range_.StartSec()));
  if (change.end) edtTrimLength->setText(SecondsText(range_.EndSec()));
  trcPosition->update();
}

void TfrmTrim::DEZodizuFileOpen(int64_t ADuration) {
  // range_ receives the duration and the bar's width in pixels.
  range_.FileOpened(ADuration, trcPosition->width());
  lblPTS->setText(SecondsText(range_.DurationSec()));
  const int max = static_cast<int>(range_.DurationSec());
  trcPreview->SetMax(max);
  trcPosition->SetMax(max);
  // The upper thumb starts at the end and the lower one at the start, so the whole file is
  // selected on the bar.
  trcPosition->SetPositionU(max);
  trcPosition->SetPositionL(0);
  // Without a duration there is no range to choose.
  trcPosition->setEnabled(range_.HasDuration());
  const int mute = settings_.ReadInteger(settings::kSection, settings::kMute, settings::kDefaultMute);
  // Only a stored 0 or 1 changes the player's mute; any other value leaves it as it is.
  if (mute == 1 || mute == 0) player_->SetMute(mute == 1);
  seekSettle_->stop();
  seeking_ = positionPressed_ = false;
  trcPreview->setEnabled(true);
  trcPreview->SetPositionL(0);
}

void TfrmTrim::DEZodizuPosition(int64_t APTS) {
  lblTime->setText(QString::fromStdString(TrimTimeText(APTS)));
  // While a seek is pending, the label still moves but the slider stays where the user put it.
  if (!seeking_)
    trcPreview->SetPositionL(TrimSliderPositionFor(APTS, range_.DurationUs(), trcPreview->Max()));
}

void TfrmTrim::DEZodizuState(TPlayState AState) {
  switch (AState) {
    case psPause:
      paused_ = true;
      stopped_ = false;
      imgbtnPlay->setEnabled(true);
      imgbtnpause->setEnabled(false);
      break;
    case psStop:
      paused_ = false;
      stopped_ = true;
      imgbtnPlay->setEnabled(true);
      imgbtnpause->setEnabled(false);
      imgbtnStop->setEnabled(false);
      trcPreview->setEnabled(false);
      break;
    case psEnd:
      imgbtnPlay->setEnabled(true);
      imgbtnpause->setEnabled(false);
      stopped_ = true;
      // At the end the player returns to the start and is paused, so the file can be played again;
      // the other states change nothing here.
      player_->Seek(0, false, 0);
      player_->Pause();
      break;
    default:
      break;
  }
}

void TfrmTrim::imgbtnPlayClick() {
  auto playing = [this] {
    paused_ = stopped_ = false;
    imgbtnPlay->setEnabled(false);
    imgbtnpause->setEnabled(true);
    imgbtnStop->setEnabled(true);
    trcPreview->setEnabled(true);
  };
  // A paused player resumes and a stopped one opens the file again; a playing one is left alone.
  if (paused_) {
    player_->Resume();
    playing();
  } else if (stopped_) {
    if (OpenPlayer()) {
      playing();
    } else {
      // If reopening fails, the controls stay as they are for a stopped player.
      imgbtnPlay->setEnabled(true);
      imgbtnpause->setEnabled(false);
      imgbtnStop->setEnabled(false);
      trcPreview->setEnabled(false);
    }
  }
}

void TfrmTrim::imgbtnpauseClick() {
  paused_ = true;
  stopped_ = false;
  player_->Pause();
  imgbtnPlay->setEnabled(true);
  imgbtnpause->setEnabled(false);
}

void TfrmTrim::imgbtnStopClick() {
  if (player_->IsPaused()) player_->Resume();
  player_->Stop(true);
  trcPreview->SetPositionL(0);
  trcPreview->setEnabled(false);
  stopped_ = true;
  paused_ = false;
  imgbtnPlay->setEnabled(true);
  imgbtnStop->setEnabled(false);
  imgbtnpause->setEnabled(false);
  // Both time labels read zero and the picture is cleared, as when no file is playing.
  lblTime->setText(QString::fromLatin1(kZeroTime));
  lblPTS->setText(QString::fromLatin1(kZeroTime));
  video_->Clear();
  imgPreview->update();
}

void TfrmTrim::trcPositionMouseDown(Qt::MouseButton button, QPoint at) {
  if (button != Qt::LeftButton) return;
  // Set even when the press changes nothing, so the release still seeks to the preview slider's
  // position.
  positionPressed_ = true;
  const TTrimBarChange change = range_.Press(at.x());
  if (!change.Any()) return;
  ShowBarChange(change);
  seekSettle_->stop();
  // seeking_ keeps position reports from moving the preview slider away from the position the
  // press chose.
  seeking_ = true;
}

void TfrmTrim::trcPositionMouseMove(Qt::MouseButtons buttons, QPoint at) {
  // Thumbs closer than the minimum stay until the next press.
  if (!(buttons & Qt::LeftButton) || !range_.DragAllowed()) return;
  trcPosition->SetPositionL(range_.BarPositionAt(at.x(), trcPosition->Max()));
  ShowBarChange(range_.Drag(at.x()));
}

void TfrmTrim::trcPreviewMouseMove(Qt::MouseButtons buttons, QPoint at) {
  // The slider value follows the pointer during a drag; the seek waits for the release.
  if (buttons & Qt::LeftButton)
    trcPreview->SetPositionL(TrimSliderValueAt(at.x(), trcPreview->width(), trcPreview->Max()));
}

void TfrmTrim::LeftButtonReleased() {
  // Only a release that ends a press on one of the two bars leads to a seek.
  if (!seeking_ && !positionPressed_) return;
  const int64_t to = TrimSeekTimeFor(trcPreview->PositionL(), trcPreview->Max(), range_.DurationUs());
  // A negative time from TrimSeekTimeFor means no seek. The settle timer starts either way and
  // clears both flags after 300 ms.
  if (to >= 0) player_->Seek(0, false, to);
  seekSettle_->start();
}

void TfrmTrim::btnDefaultClick() {
  range_.Default();
  // The fields show the whole file: a zero start and the full duration as the end.
  edtStart->setText(QString::fromLatin1(kZeroTime));
  edtTrimLength->setText(SecondsText(range_.DurationSec()));
}

void TfrmTrim::btnOkClick() {
  // accept ends in done, which keeps result_ because the result is Accepted.
  result_ = range_.Ok();
  accept();
}

void TfrmTrim::btnCancelClick() {
  reject();
}

void TfrmTrim::done(int result) {
  // Every close passes through here: Cancel, the window's close button and Escape all leave an
  // empty result.
  if (result != QDialog::Accepted) result_ = {};
  seekSettle_->stop();
  // The timer is stopped so its timeout cannot change the flags after closing, and the player
  // stops before QDialog::done ends the modal loop.
  player_->Stop(false);
  QDialog::done(result);
}

void TfrmTrim::DrawRangeBar(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  const int h = trcPosition->height();
  const bool on = trcPosition->isEnabled();
  // The groove runs between the centres of the thumbs at either end.
  const QRectF groove(kTrimThumbHalf, h / 2.0 - 3, std::max(range_.UsableWidth(), 0), 6);
  painter->setPen(Qt::NoPen);
  painter->setBrush(QColor(kPanelBorder));
  painter->drawRoundedRect(groove, 3, 3);
  // A disabled bar, as before a file opens or when there is no duration, shows only the bare
  // groove.
  if (!on) return;
  // The part to keep.
  const double from = std::max(range_.LeftThumbX(), 0) + kTrimThumbHalf;
  const double to = std::min(range_.RightThumbX(), range_.UsableWidth()) + kTrimThumbHalf;
  if (to > from) {
    painter->setBrush(QColor(kAccent));
    painter->drawRect(QRectF(from, groove.top(), to - from, groove.height()));
  }
  // A thumb: a marker as wide as its image with a notch pointing at the
  // kept part.
  auto thumb = [&](int x, bool left) {
    // Half-pixel offsets put the one-pixel outline on whole pixels under antialiasing.
    const QRectF body(x + 1.5, 1.5, kTrimThumbWidth - 3, h - 3);
    painter->setPen(QPen(QColor(kAccentDark), 1));
    painter->setBrush(QColor(Qt::white));
    painter->drawRoundedRect(body, 3, 3);
    painter->setPen(QPen(QColor(kAccentDark), 2));
    // The notch is a vertical line near the outer side with two strokes running toward the inner
    // side, forming a bracket that opens toward the kept part.
    const double edge = left ? body.left() + 4 : body.right() - 4;
    const double tip = left ? body.right() - 3 : body.left() + 3;
    painter->drawLine(QPointF(edge, body.top() + 4), QPointF(edge, body.bottom() - 4));
    painter->drawLine(QPointF(edge, body.top() + 4), QPointF(tip, body.top() + 4));
    painter->drawLine(QPointF(edge, body.bottom() - 4), QPointF(tip, body.bottom() - 4));
  };
  if (range_.LeftThumbShown()) thumb(range_.LeftThumbX(), true);
  if (range_.RightThumbShown()) thumb(range_.RightThumbX(), false);
}

void TfrmTrim::DrawPreviewThumb(QPainter* painter, int x, int y) {
  painter->setRenderHint(QPainter::Antialiasing);
  // The body is inset by y at the top and bottom so it is centred in the slider's height, and by
  // half a pixel so the outline stays crisp.
  const QRectF body(x + 0.5, y + 0.5, kTrimPreviewThumbWidth - 1, trcPreview->height() - 2 * y - 1);
  painter->setPen(QPen(QColor(kAccentDark), 1));
  painter->setBrush(trcPreview->isEnabled() ? QColor(kAccent) : QColor(kPanelBorder));
  painter->drawRoundedRect(body, 3, 3);
}

}  // namespace qv::ui
