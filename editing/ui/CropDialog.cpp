/*
 * Shows a modal dialog that plays a video through an ICropPlayer and lets the user set crop
 * margins and colour adjustments while previewing the source and the result. The player's hook
 * hands pictures into slot_ only while capturing_ is set. Every timer tick takes the newest
 * picture, draws it, records its black borders for Auto, and renders the cropped and adjusted
 * output preview. The margins live in the spin edits and the rectangle tracker as view pixels;
 * Scale converts them to a source crop once the first picture fixes the preview area. The syncing_
 * flag keeps programmatic spin changes from re-entering SpinChanged. OK copies the job and
 * overwrites it with the controls' values.
 */
#include "editing/ui/CropDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "editing/BorderDetector.h"
#include "editing/FrameEffects.h"
#include "editing/ui/PictureView.h"
#include "editing/ui/RectTracker.h"
#include "settings/SettingsKeys.h"
#include "settings/TextUtil.h"
#include "widgets/Buttons.h"

namespace qv::ui {
namespace {

// Each preview's fixed size in pixels; the source panel, its picture view and the rectangle
// tracker share it.
constexpr int kBoxWidth = 420;
constexpr int kBoxHeight = 303;
constexpr int kTimerMs = 100;
// After the seek bar is released, position reports are kept off the bar for this long.
constexpr int kSeekSettleMs = 300;
constexpr size_t kRecentFrames = 20;  // pictures Auto looks at (about two seconds of playing)
// The spin edits themselves do not limit margins; SpinChanged refuses values the rectangle cannot
// take.
constexpr int kNoUpperLimit = 100000;

// A margin spin edit: arrows only, never below 0.
class TArrowSpin : public QSpinBox {
 public:
  // The line edit is read-only, so the value changes only through arrow steps and never by typing.
  explicit TArrowSpin(QWidget* parent) : QSpinBox(parent) {
    setRange(0, kNoUpperLimit);
    lineEdit()->setReadOnly(true);
  }
};

QSpinBox* MarginSpin(QWidget* parent, const char* name) {
  auto* s = new TArrowSpin(parent);
  s->setObjectName(QString::fromLatin1(name));
  s->setFixedWidth(72);
  return s;
}

// Rounds the microseconds to whole seconds with RoundHalfEven before formatting them.
QString SecondsText(int64_t microseconds) {
  return QString::fromStdString(FormatSeconds(RoundHalfEven(static_cast<double>(microseconds) / 1000000.0)));
}

}  // namespace

// The callbacks run dialog methods. capturing_ is an atomic flag that SetCapturing keeps equal to
// "playing and not paused", and only then does the hook store a picture in slot_.
TfrmCrop::TfrmCrop(std::unique_ptr<ICropPlayer> player, IniFile settings, QWidget* parent)
    : QDialog(parent), player_(std::move(player)), settings_(std::move(settings)) {
  setObjectName(QStringLiteral("frmCrop"));
  setWindowTitle(QStringLiteral("Crop"));
  setModal(true);
  BuildLayout();
  ConnectControls();
  timer1_ = new QTimer(this);
  timer1_->setInterval(kTimerMs);
  connect(timer1_, &QTimer::timeout, this, &TfrmCrop::Timer1Timer);
  if (player_) {
    player_->OnFileOpen = [this](int64_t d) { DEZodizuFileOpen(d); };
    player_->OnPosition = [this](int64_t p) { DEZodizuPosition(p); };
    player_->OnState = [this](TCropPlayState s) { DEZodizuState(s); };
    player_->OnHook = [this](const TFrameBitmap& picture, int64_t) {
      if (capturing_.load()) slot_.Put(picture);
    };
  }
}

TfrmCrop::~TfrmCrop() {
  // StopPlayer clears every callback before the player goes, so none reaches a dialog being
  // destroyed.
  StopPlayer();
}

void TfrmCrop::BuildLayout() {
  // Source preview with the rectangle over it, output preview beside it.
  auto* source = new QGroupBox(QStringLiteral("Original"), this);
  auto* sourcePanel = new QWidget(source);
  sourcePanel->setObjectName(QStringLiteral("pnlSource"));
  sourcePanel->setFixedSize(kBoxWidth, kBoxHeight);
  imgPreview = new TPictureView(kBoxWidth, kBoxHeight, sourcePanel);
  imgPreview->setObjectName(QStringLiteral("imgPreview"));
  // The tracker is a child of the same panel as imgPreview, so its bounds and the preview's
  // position share coordinates; area_ relies on this.
  RectTracker = new TRectTracker(sourcePanel);
  // Stays hidden until the first picture fixes the preview area in PrepareCropping.
  RectTracker->hide();
  auto* sourceLayout = new QVBoxLayout(source);
  sourceLayout->addWidget(sourcePanel);

  auto* output = new QGroupBox(QStringLiteral("Output Preview"), this);
  imgOutput = new TPictureView(kBoxWidth, kBoxHeight, output);
  imgOutput->setObjectName(QStringLiteral("imgOutput"));
  auto* outputLayout = new QVBoxLayout(output);
  outputLayout->addWidget(imgOutput);

  // Playback under the source preview.
  auto* playback = new QWidget(this);
  imgbtnPlay = StandardIconButton(playback, "imgbtnPlay", QStringLiteral("Play"), QStyle::SP_MediaPlay);
  imgbtnpause = StandardIconButton(playback, "imgbtnpause", QStringLiteral("Pause"), QStyle::SP_MediaPause);
  imgbtnStop = StandardIconButton(playback, "imgbtnStop", QStringLiteral("Stop"), QStyle::SP_MediaStop);
  trcPreview = new QSlider(Qt::Horizontal, playback);
  trcPreview->setObjectName(QStringLiteral("trcPreview"));
  lblTime = new QLabel(playback);
  lblTime->setObjectName(QStringLiteral("lblTime"));
  lblPTS = new QLabel(playback);
  lblPTS->setObjectName(QStringLiteral("lblPTS"));
  for (QLabel* l : {lblTime, lblPTS}) {
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 4);
    l->setAlignment(Qt::AlignCenter);
  }
  imgbtnMute = StandardIconButton(playback, "imgbtnMute", QStringLiteral("Mute"), QStyle::SP_MediaVolume);
  trcVolume = new QSlider(Qt::Horizontal, playback);
  trcVolume->setObjectName(QStringLiteral("trcVolume"));
  // 0..128, the same range FillFromJob accepts for a stored volume.
  trcVolume->setRange(0, 128);
  trcVolume->setFixedWidth(90);
  auto* playRow = new QHBoxLayout(playback);
  playRow->setContentsMargins(0, 0, 0, 0);
  playRow->addWidget(imgbtnPlay);
  playRow->addWidget(imgbtnpause);
  playRow->addWidget(imgbtnStop);
  playRow->addWidget(trcPreview, 1);
  playRow->addWidget(lblTime);
  playRow->addWidget(new QLabel(QStringLiteral("/"), playback));
  playRow->addWidget(lblPTS);
  playRow->addSpacing(12);
  playRow->addWidget(imgbtnMute);
  playRow->addWidget(trcVolume);

  // The crop page: the four margins around a picture of the frame.
  pgcPages = new QTabWidget(this);
  pgcPages->setObjectName(QStringLiteral("pgcPages"));
  auto* cropPage = new QWidget(pgcPages);
  cropPage->setObjectName(QStringLiteral("tsCrop"));
  spedUp = MarginSpin(cropPage, "spedUp");
  spedLeft = MarginSpin(cropPage, "spedLeft");
  spedRight = MarginSpin(cropPage, "spedRight");
  spedDown = MarginSpin(cropPage, "spedDown");
  btnCropReset = NamedButton(cropPage, "btnCropReset", QStringLiteral("Reset"));
  btnAuto = NamedButton(cropPage, "btnAuto", QStringLiteral("Auto"));
  btnAuto->setToolTip(QStringLiteral("Crop the black borders of the video"));
  auto* cropGrid = new QGridLayout(cropPage);
  cropGrid->addWidget(new QLabel(QStringLiteral("Top:"), cropPage), 0, 2, Qt::AlignRight);
  cropGrid->addWidget(spedUp, 0, 3);
  cropGrid->addWidget(new QLabel(QStringLiteral("Left:"), cropPage), 1, 0, Qt::AlignRight);
  cropGrid->addWidget(spedLeft, 1, 1);
  cropGrid->addWidget(new QLabel(QStringLiteral("Right:"), cropPage), 1, 4, Qt::AlignRight);
  cropGrid->addWidget(spedRight, 1, 5);
  cropGrid->addWidget(new QLabel(QStringLiteral("Bottom:"), cropPage), 2, 2, Qt::AlignRight);
  cropGrid->addWidget(spedDown, 2, 3);
  auto* cropButtons = new QVBoxLayout;
  cropButtons->addWidget(btnAuto);
  cropButtons->addWidget(btnCropReset);
  cropGrid->addLayout(cropButtons, 0, 7, 3, 1);
  cropGrid->setColumnStretch(6, 1);
  pgcPages->addTab(cropPage, QStringLiteral("Crop"));

  // The effect page: a track bar and a spin edit per adjustment.
  auto* effectPage = new QWidget(pgcPages);
  effectPage->setObjectName(QStringLiteral("tsEffect"));
  auto* effectGrid = new QGridLayout(effectPage);
  // Two adjustments per grid row: index 0 goes to row 0, columns 0–2; index 1 to row 0, columns
  // 3–5; index 2 to row 1, columns 0–2; index 3 to row 1, columns 3–5.
  auto addAdjustment = [&](int row, const char* caption, const char* barName, const char* spinName,
                           TAdjustRange range, QSlider*& bar, QSpinBox*& spin) {
    bar = new QSlider(Qt::Horizontal, effectPage);
    bar->setObjectName(QString::fromLatin1(barName));
    bar->setRange(range.minimum, range.maximum);
    spin = new QSpinBox(effectPage);
    spin->setObjectName(QString::fromLatin1(spinName));
    spin->setRange(range.minimum, range.maximum);
    spin->setFixedWidth(72);
    const int column = (row % 2) * 3;
    effectGrid->addWidget(new QLabel(QString::fromLatin1(caption), effectPage), row / 2, column);
    effectGrid->addWidget(bar, row / 2, column + 1);
    effectGrid->addWidget(spin, row / 2, column + 2);
  };
  addAdjustment(0, "Brightness:", "trcBrightness", "spedtBrightness", kBrightnessRange, trcBrightness,
                spedtBrightness);
  addAdjustment(1, "Contrast:", "trcContrast", "spedtContrast", kContrastRange, trcContrast, spedtContrast);
  addAdjustment(2, "Saturation:", "trcSaturation", "spedtSaturation", kSaturationRange, trcSaturation,
                spedtSaturation);
  addAdjustment(3, "Exposure:", "trcExposure", "spedtExposure", kExposureRange, trcExposure, spedtExposure);
  btnEffectReset = NamedButton(effectPage, "btnEffectReset", QStringLiteral("Reset"));
  effectGrid->addWidget(btnEffectReset, 2, 5, Qt::AlignRight);
  pgcPages->addTab(effectPage, QStringLiteral("Effect"));

  // Hidden controls that only carry values.
  cmbZoom = new QComboBox(this);
  cmbZoom->setObjectName(QStringLiteral("cmbZoom"));
  cmbZoom->addItems({QStringLiteral("Full screen"), QStringLiteral("Letterbox")});
  chkProcessText = new QCheckBox(QStringLiteral("Process  Added Text"), this);
  chkProcessText->setObjectName(QStringLiteral("chkProcessText"));
  chkProcessImage = new QCheckBox(QStringLiteral("Process  Added Image"), this);
  chkProcessImage->setObjectName(QStringLiteral("chkProcessImage"));
  trcAutoAdjust = new QSlider(Qt::Horizontal, this);
  trcAutoAdjust->setRange(0, 10);
  spedtAutoAdjust = new QSpinBox(this);
  spedtAutoAdjust->setRange(0, 10);
  lblSourceName = new QLabel(this);
  lblSourceName->setObjectName(QStringLiteral("lblSourceName"));
  pan1 = new QWidget(this);
  pan1->setObjectName(QStringLiteral("pan1"));
  pan1->setFixedSize(65, 65);
  for (QWidget* w : std::initializer_list<QWidget*>{cmbZoom, chkProcessText, chkProcessImage, trcAutoAdjust,
                                                    spedtAutoAdjust, lblSourceName, pan1})
    w->hide();

  btnDefault = NamedButton(this, "btnDefault", QStringLiteral("&Default"));
  btnOk = NamedButton(this, "btnOk", QStringLiteral("Ok"));
  btnOk->setDefault(true);
  btnCancel = NamedButton(this, "btnCancel", QStringLiteral("Cancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnDefault);
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);

  auto* previews = new QHBoxLayout;
  previews->addWidget(source);
  previews->addWidget(output);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(previews);
  layout->addWidget(playback);
  layout->addWidget(pgcPages);
  layout->addLayout(buttons);
  // The dialog takes its layout's size hint and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmCrop::ConnectControls() {
  // Top and bottom changes are handled on the vertical axis, left and right on the horizontal.
  connect(spedUp, &QSpinBox::valueChanged, this, [this] { spedUpChange(); });
  connect(spedDown, &QSpinBox::valueChanged, this, [this] { spedDownChange(); });
  connect(spedLeft, &QSpinBox::valueChanged, this, [this] { spedLeftChange(); });
  connect(spedRight, &QSpinBox::valueChanged, this, [this] { spedRightChange(); });
  connect(RectTracker, &TRectTracker::mouseDown, this, &TfrmCrop::RectTrackerMouseDown);
  connect(RectTracker, &TRectTracker::mouseMove, this, &TfrmCrop::RectTrackerMouseMove);
  connect(RectTracker, &TRectTracker::mouseUp, this, &TfrmCrop::RectTrackerMouseUp);
  connect(btnCropReset, &QPushButton::clicked, this, &TfrmCrop::btnCropResetClick);
  connect(btnDefault, &QPushButton::clicked, this, &TfrmCrop::btnDefaultClick);
  connect(btnEffectReset, &QPushButton::clicked, this, &TfrmCrop::btnEffectResetClick);
  connect(btnAuto, &QPushButton::clicked, this, &TfrmCrop::btnAutoClick);
  connect(btnOk, &QPushButton::clicked, this, &TfrmCrop::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmCrop::btnCancelClick);
  // Each track bar shows its position in its spin edit and the other way round.
  for (auto [bar, spin] : {std::pair{trcBrightness, spedtBrightness}, std::pair{trcContrast, spedtContrast},
                           std::pair{trcSaturation, spedtSaturation}, std::pair{trcExposure, spedtExposure},
                           std::pair{trcAutoAdjust, spedtAutoAdjust}}) {
    // The two-way link ends after one round, because setValue with an unchanged value emits no
    // valueChanged.
    connect(bar, &QSlider::valueChanged, spin, &QSpinBox::setValue);
    connect(spin, &QSpinBox::valueChanged, bar, &QSlider::setValue);
  }
  connect(imgbtnPlay, &QToolButton::clicked, this, &TfrmCrop::imgbtnPlayClick);
  connect(imgbtnpause, &QToolButton::clicked, this, &TfrmCrop::imgbtnpauseClick);
  connect(imgbtnStop, &QToolButton::clicked, this, &TfrmCrop::imgbtnStopClick);
  // Toggles on press rather than on click.
  connect(imgbtnMute, &QToolButton::pressed, this, &TfrmCrop::imgbtnMuteMouseDown);
  // Seeking: the bar follows the pointer while pressed, the player seeks on release.
  connect(trcPreview, &QSlider::sliderPressed, this, [this] { seeking_ = true; });
  connect(trcPreview, &QSlider::sliderReleased, this, [this] {
    const int maximum = trcPreview->maximum();
    // Maps the bar value to a time linearly: with maximum 400, value 100 and a 60 000 000 µs
    // duration, the seek goes to 15 000 000 µs.
    if (player_ && duration_ > 0 && maximum > 0)
      player_->Seek(static_cast<int64_t>(static_cast<double>(trcPreview->value()) / maximum * duration_));
    QTimer::singleShot(kSeekSettleMs, this, [this] { seeking_ = false; });
  });
  connect(trcVolume, &QSlider::valueChanged, this, [this](int volume) {
    if (player_) player_->SetVolume(volume);
    // While loading_ is set, the volume FillFromJob restores from the settings is not written
    // back.
    if (!loading_) settings_.WriteInteger(settings::kSection, settings::kVolume, volume);
  });
}

// Has to be called before the first show, because FillFromJob reads both the file name and the
// values.
void TfrmCrop::SetJob(const std::string& fileName, const TCropValues& values) {
  fileName_ = fileName;
  job_ = values;
}

TCropScale TfrmCrop::Scale() const {
  // Source size against preview area size; the area stays zero-sized until PrepareCropping runs.
  return TCropScale{sourceWidth_, sourceHeight_, area_.width, area_.height};
}

void TfrmCrop::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first show fills the dialog; showing it again keeps the state.
  if (shown_) return;
  shown_ = true;
  // Opening the file waits for the player; the window first takes its size
  // and appears.
  QMetaObject::invokeMethod(this, &TfrmCrop::FormShow, Qt::QueuedConnection);
}

bool TfrmCrop::OpenPlayer() {
  // False without a player or without a file name, which leaves the dialog in its failed-open
  // state.
  if (!player_ || fileName_.empty()) return false;
  return player_->Open(fileName_);
}

void TfrmCrop::FormShow() {
  // loading_ spans the whole fill, so restoring the volume does not save it again.
  loading_ = true;
  FillFromJob();
  loading_ = false;
}

void TfrmCrop::FillFromJob() {
  lblTime->clear();
  lblPTS->clear();
  lblSourceName->setText(QString::fromStdString(fileName_));
  syncing_ = false;
  drag_.movingWhole = false;
  paused_ = stopped_ = true;
  // paused_ and stopped_ are both set, so capturing stays off until the file has opened.
  SetCapturing();
  // Cropping waits for the first picture: only then is the preview area known.
  RectTracker->hide();
  for (QSpinBox* s : {spedUp, spedLeft, spedRight, spedDown}) s->setEnabled(false);
  btnAuto->setEnabled(false);
  // These adjustments hold until a video is found; without one they stay in place, disabled.
  SetAdjustments(kInitialBrightness, 0, kInitialSaturation, 0);

  const int zoom = ZoomChoiceOf(job_.zoomMode);
  // An index outside the combo's items selects nothing (-1), and btnOkClick passes that to
  // ZoomModeForChoice with the job's own mode.
  cmbZoom->setCurrentIndex(zoom < cmbZoom->count() ? zoom : -1);
  imgPreview->Fill(kSkyBlue);
  imgOutput->Fill(kSkyBlue);
  if (!OpenPlayer()) {
    // With openFailed_ set, OK closes the dialog without producing a result.
    openFailed_ = true;
    imgbtnPlay->setEnabled(false);
    imgbtnpause->setEnabled(false);
    imgbtnStop->setEnabled(false);
    trcPreview->setEnabled(false);
    return;
  }
  paused_ = stopped_ = false;
  SetCapturing();
  SetPlaybackButtons(true);
  if (!player_->HasVideo()) {
    // noVideo_ keeps PrepareCropping from running, and OK then stores an empty crop.
    noVideo_ = true;
    SetSpinsQuietly({});
    for (QSlider* bar : {trcBrightness, trcContrast, trcSaturation, trcExposure}) bar->setEnabled(false);
    for (QSpinBox* spin : {spedtBrightness, spedtContrast, spedtSaturation, spedtExposure})
      spin->setEnabled(false);
  } else {
    sourceWidth_ = player_->VideoWidth();
    sourceHeight_ = player_->VideoHeight();
    SetSpinsQuietly(job_.viewCrop);
    // last_ starts equal to the spins, so SpinChanged's first refusal check compares against the
    // job's margins.
    last_ = job_.viewCrop;
    SetAdjustments(job_.brightness, job_.contrast, job_.saturation, job_.exposure);
    chkProcessText->setChecked(job_.processText);
    chkProcessImage->setChecked(job_.processImage);
  }
  // The job's source crop drives the output preview until PrepareCropping recomputes it from the
  // spins.
  previewCrop_ = job_.crop;

  int volume = settings_.ReadInteger(settings::kSection, settings::kVolume, settings::kDefaultVolume);
  // A stored volume outside 0..128 falls back to 64.
  if (volume < 0 || volume > 128) volume = 64;
  trcVolume->setValue(volume);
  player_->SetVolume(volume);
  // Muted only when the stored value is exactly 1.
  muted_ = settings_.ReadInteger(settings::kSection, settings::kMute, settings::kDefaultMute) == 1;
  player_->SetMute(muted_);
  imgbtnMute->setIcon(style()->standardIcon(muted_ ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
  // The timer starts only after the player has opened; a failed open returns earlier and leaves it
  // stopped.
  timer1_->start();
}

void TfrmCrop::SetCapturing() {
  // Pictures are captured only while playing, neither paused nor stopped.
  capturing_.store(!paused_ && !stopped_);
}

void TfrmCrop::SetPlaybackButtons(bool playing) {
  imgbtnPlay->setEnabled(!playing);
  imgbtnpause->setEnabled(playing);
  imgbtnStop->setEnabled(playing);
  trcPreview->setEnabled(playing);
}

void TfrmCrop::SetAdjustments(int brightness, int contrast, int saturation, int exposure) {
  trcBrightness->setValue(brightness);
  trcContrast->setValue(contrast);
  trcSaturation->setValue(saturation);
  trcExposure->setValue(exposure);
}

TCropMargins TfrmCrop::SpinValues() const {
  return TCropMargins{spedUp->value(), spedLeft->value(), spedDown->value(), spedRight->value()};
}

void TfrmCrop::SetSpinsQuietly(const TCropMargins& view) {
  // Restores the previous syncing_ value rather than clearing it, so a call inside another quiet
  // section stays quiet.
  const bool wasSyncing = syncing_;
  syncing_ = true;
  spedUp->setValue(view.top);
  spedLeft->setValue(view.left);
  spedDown->setValue(view.bottom);
  spedRight->setValue(view.right);
  syncing_ = wasSyncing;
}

// The first picture fixes the preview area: the rectangle and the spin
// edits become usable.
void TfrmCrop::PrepareCropping(const TFrameBitmap& frame) {
  const TIntRect usable = imgPreview->DrawFitted(frame);
  // An empty fitted rectangle leaves croppingReady_ unset, and the next timer tick tries again
  // with a newer picture.
  if (usable.Empty()) return;
  // area_ is in panel coordinates: the picture view's position plus where the fitted picture lies
  // inside it.
  area_ = TPictureArea{imgPreview->x() + usable.left, imgPreview->y() + usable.top, usable.Width(),
                       usable.Height()};
  // The rectangle is placed from the margins already in the spins, which are the job's view crop.
  RectTracker->SetBounds(TrackerBoundsFor(area_, SpinValues()));
  RectTracker->show();
  RectTracker->raise();
  for (QSpinBox* s : {spedUp, spedLeft, spedRight, spedDown}) s->setEnabled(true);
  btnAuto->setEnabled(true);
  last_ = SpinValues();
  croppingReady_ = true;
  RecomputePreviewCrop();
}

void TfrmCrop::RecomputePreviewCrop() {
  // Before the area is known, previewCrop_ keeps the job's crop.
  if (croppingReady_) previewCrop_ = SourceCrop(SpinValues(), Scale());
}

void TfrmCrop::spedUpChange() {
  SpinChanged(Vertical);
}
void TfrmCrop::spedDownChange() {
  SpinChanged(Vertical);
}
void TfrmCrop::spedLeftChange() {
  SpinChanged(Horizontal);
}
void TfrmCrop::spedRightChange() {
  SpinChanged(Horizontal);
}

void TfrmCrop::SpinChanged(TAxis axis) {
  // Ignores changes the dialog makes itself, and any change before the rectangle exists.
  if (syncing_ || !croppingReady_) return;
  const TBounds b = RectTracker->Bounds();
  QSpinBox* first = axis == Vertical ? spedUp : spedLeft;
  QSpinBox* second = axis == Vertical ? spedDown : spedRight;
  int& lastFirst = axis == Vertical ? last_.top : last_.left;
  int& lastSecond = axis == Vertical ? last_.bottom : last_.right;
  const int extent = axis == Vertical ? b.height : b.width;
  // At the minimum size only a smaller margin is taken; the spin edit that
  // grew goes back to its last accepted value.
  const bool firstRefused =
      !SpinValueAccepted(extent, first->value(), lastFirst) && first->value() != lastFirst;
  const bool secondRefused =
      !SpinValueAccepted(extent, second->value(), lastSecond) && second->value() != lastSecond;
  if (firstRefused || secondRefused) {
    syncing_ = true;
    if (firstRefused) first->setValue(lastFirst);
    if (secondRefused) second->setValue(lastSecond);
    syncing_ = false;
    // last_ is read back from the spins after the restore, so both margins on the axis stay in
    // step.
    lastFirst = first->value();
    lastSecond = second->value();
    return;
  }
  const TCropMargins view = SpinValues();
  const TBounds wanted = TrackerBoundsFor(area_, view);
  // Only the changed axis takes the new bounds; the other axis keeps the rectangle's current
  // edges.
  if (axis == Vertical)
    RectTracker->SetBounds(TBounds{b.left, wanted.top, b.width, wanted.height});
  else
    RectTracker->SetBounds(TBounds{wanted.left, b.top, wanted.width, b.height});
  lastFirst = first->value();
  lastSecond = second->value();
  // The drag's start edge follows the new position, so the next mouse move clamps from where the
  // spins left the rectangle.
  if (axis == Vertical)
    drag_.top = RectTracker->Bounds().top;
  else
    drag_.left = RectTracker->Bounds().left;
  RecomputePreviewCrop();
}

// Records the rectangle's edges at the press, and whether the whole rectangle is moving (the move
// zone); KeepTrackerInside works from this start.
void TfrmCrop::RectTrackerMouseDown() {
  RectTracker->update();
  const TBounds b = RectTracker->Bounds();
  drag_ = TDragStart{b.top, b.left, b.Right(), b.Bottom(), RectTracker->Geometry().DragZone() == tzMove};
}

// Makes the released position the start for later spin changes and ends any whole-rectangle move.
void TfrmCrop::RectTrackerMouseUp() {
  RectTracker->update();
  const TBounds b = RectTracker->Bounds();
  drag_.top = b.top;
  drag_.left = b.left;
  drag_.movingWhole = false;
}

void TfrmCrop::RectTrackerMouseMove() {
  if (!croppingReady_) return;
  const TBounds now = RectTracker->Bounds();
  // Clamps the rectangle into the preview area and applies the result only when it differs; the
  // spins then follow the tracker.
  const TBounds inside = KeepTrackerInside(area_, now, drag_);
  if (!(inside == now)) RectTracker->SetBounds(inside);
  WriteSpinsFromTracker();
}

void TfrmCrop::WriteSpinsFromTracker() {
  const TCropMargins view = ViewMarginsOf(area_, RectTracker->Bounds());
  SetSpinsQuietly(view);
  // last_ follows, so SpinChanged measures later spin steps from the tracker's margins.
  last_ = view;
  RecomputePreviewCrop();
}

void TfrmCrop::btnCropResetClick() {
  SetSpinsQuietly({});
  last_ = {};
  // With all margins at zero, the rectangle covers the whole preview area.
  if (croppingReady_) RectTracker->SetBounds(TBounds{area_.left, area_.top, area_.width, area_.height});
  RecomputePreviewCrop();
}

void TfrmCrop::btnEffectResetClick() {
  SetAdjustments(kResetBrightness, kResetContrast, kResetSaturation, kResetExposure);
  // Also clears the two hidden processing flags.
  chkProcessText->setChecked(false);
  chkProcessImage->setChecked(false);
}

void TfrmCrop::btnAutoClick() {
  // Does nothing before the area is known or when no picture with black lines has been recorded.
  if (!croppingReady_ || recentBorders_.empty()) return;
  TBorderDetector detector;
  for (const TCropMargins& lines : recentBorders_) detector.AddLines(recentWidth_, recentHeight_, lines);
  const TCropMargins found = detector.Borders();
  // Borders are found in the captured pictures' pixels; the crop counts the
  // source's, and the preview shows them smaller or larger still.
  const double toSourceX = static_cast<double>(sourceWidth_) / recentWidth_;
  const double toSourceY = static_cast<double>(sourceHeight_) / recentHeight_;
  const TCropScale scale = Scale();
  auto within = [](int margin, double toSource, double perViewPixel) {
    return ViewMarginWithin(static_cast<int>(std::floor(margin * toSource)), perViewPixel);
  };
  const TCropMargins view{
      within(found.top, toSourceY, scale.Vertical()), within(found.left, toSourceX, scale.Horizontal()),
      within(found.bottom, toSourceY, scale.Vertical()), within(found.right, toSourceX, scale.Horizontal())};
  SetSpinsQuietly(view);
  RectTracker->SetBounds(TrackerBoundsFor(area_, view));
  // Reading the tracker back makes the spins, last_ and the preview crop match the bounds the
  // tracker actually took.
  WriteSpinsFromTracker();
}

void TfrmCrop::Timer1Timer() {
  // frameCopy_ is replaced only when the slot holds a new picture; otherwise the last one is drawn
  // again on each tick, for example while paused.
  if (slot_.Take(frameCopy_) && frameCopy_) {
    // Remember the black lines of each new picture for Auto.
    if (frameCopy_->Width() != recentWidth_ || frameCopy_->Height() != recentHeight_) {
      recentBorders_.clear();
      recentWidth_ = frameCopy_->Width();
      recentHeight_ = frameCopy_->Height();
    }
    if (const auto lines = BlackLinesOf(*frameCopy_)) {
      recentBorders_.push_back(*lines);
      // Keeps only the newest kRecentFrames measurements.
      if (recentBorders_.size() > kRecentFrames) recentBorders_.pop_front();
    }
    if (!croppingReady_ && !noVideo_) PrepareCropping(*frameCopy_);
  }
  // Nothing is drawn until the first picture arrives.
  if (!frameCopy_) return;
  imgPreview->DrawFitted(*frameCopy_);
  RenderOutput();
}

void TfrmCrop::RenderOutput() {
  imgOutput->Fill(kSkyBlue);
  // The crop was computed for the probed size; a picture of another size
  // shows only what the crop leaves of it, or nothing.
  const TIntRect region = CroppedRegion(frameCopy_->Width(), frameCopy_->Height(), previewCrop_);
  // An empty region leaves only the sky-blue fill.
  if (region.Empty()) return;
  TFrameBitmap out(region.Width(), region.Height());
  const size_t rowBytes = static_cast<size_t>(region.Width()) * 3;
  for (int y = 0; y < region.Height(); ++y)
    std::copy_n(frameCopy_->ScanLine(region.top + y) + region.left * 3, rowBytes, out.ScanLine(y));
  const int brightness = trcBrightness->value(), contrast = trcContrast->value();
  const int saturation = trcSaturation->value(), exposure = trcExposure->value();
  // Neutral settings skip both passes, so the output shows the cropped pixels unchanged.
  if (!AdjustmentsNeutral(brightness, contrast, saturation, exposure)) {
    AdjustColors(out, brightness, contrast, saturation);
    AdjustExposure(out, static_cast<float>(exposure));
  }
  imgOutput->DrawFitted(out);
}

void TfrmCrop::btnOkClick() {
  // After a failed open, no result is produced (hasResult_ stays false), but the dialog still
  // closes as accepted.
  if (!openFailed_) {
    result_ = job_;
    if (noVideo_) {
      result_.crop = result_.viewCrop = {};
    } else if (croppingReady_) {
      result_.viewCrop = SpinValues();
      result_.crop = SourceCrop(result_.viewCrop, Scale());
    }  // no picture came: the crop stays as it was
    // The zoom mode comes from the hidden combo, with the job's mode passed along with the index.
    result_.zoomMode = ZoomModeForChoice(cmbZoom->currentIndex(), job_.zoomMode);
    result_.brightness = trcBrightness->value();
    result_.contrast = trcContrast->value();
    result_.saturation = trcSaturation->value();
    result_.exposure = trcExposure->value();
    result_.processText = chkProcessText->isChecked();
    result_.processImage = chkProcessImage->isChecked();
    hasResult_ = true;
  }
  accept();
}

void TfrmCrop::btnCancelClick() {
  reject();
}

void TfrmCrop::DEZodizuFileOpen(int64_t duration) {
  duration_ = duration;
  lblPTS->setText(SecondsText(std::max<int64_t>(duration, 0)));
  // One bar step per pixel of the bar's width, and at least 1, which keeps the division in the
  // seek handler valid.
  trcPreview->setMaximum(std::max(1, trcPreview->width()));
  if (player_) {
    // The volume and mute are applied again, because every file open, including a reopen from
    // Play, starts a new stream.
    player_->SetVolume(trcVolume->value());
    player_->SetMute(muted_);
  }
  const bool wasSeeking = seeking_;
  seeking_ = true;
  trcPreview->setValue(0);
  seeking_ = wasSeeking;
}

void TfrmCrop::DEZodizuPosition(int64_t position) {
  lblTime->setText(SecondsText(std::max<int64_t>(position, 0)));
  if (seeking_ || duration_ <= 0) return;
  // Maps the time back onto the bar with 64-bit arithmetic: at position 15 000 000 µs of 60 000
  // 000 on a 400-step bar, the value is 100. Reports are skipped while seeking or without a
  // duration.
  trcPreview->setValue(static_cast<int>(static_cast<int64_t>(trcPreview->maximum()) * position / duration_));
}

void TfrmCrop::DEZodizuState(TCropPlayState state) {
  switch (state) {
    case TCropPlayState::Pause:
      paused_ = true;
      stopped_ = false;
      imgbtnPlay->setEnabled(true);
      imgbtnpause->setEnabled(false);
      break;
    case TCropPlayState::Stop:
      paused_ = false;
      stopped_ = true;
      imgbtnPlay->setEnabled(true);
      imgbtnpause->setEnabled(false);
      imgbtnStop->setEnabled(false);
      trcPreview->setEnabled(false);
      break;
    // At the end, the player is rewound to the start and paused; stopped_ is set, so capturing
    // stops.
    case TCropPlayState::End:
      imgbtnPlay->setEnabled(true);
      imgbtnpause->setEnabled(false);
      stopped_ = true;
      if (player_) {
        player_->Seek(0);
        player_->Pause();
      }
      break;
    default:
      break;
  }
  // Capturing is recomputed after every state report, including the states the switch ignores.
  SetCapturing();
}

void TfrmCrop::imgbtnPlayClick() {
  if (!player_) return;
  // A paused player resumes; a stopped one has its file opened again.
  if (paused_) {
    player_->Resume();
    paused_ = stopped_ = false;
  } else if (stopped_) {
    if (!player_->Open(fileName_)) {
      // If reopening fails, only Play stays enabled, so the user can try again.
      SetPlaybackButtons(false);
      imgbtnPlay->setEnabled(true);
      return;
    }
    paused_ = stopped_ = false;
  }
  SetCapturing();
  SetPlaybackButtons(true);
}

void TfrmCrop::imgbtnpauseClick() {
  paused_ = true;
  stopped_ = false;
  SetCapturing();
  if (player_) player_->Pause();
  imgbtnPlay->setEnabled(true);
  imgbtnpause->setEnabled(false);
}

void TfrmCrop::imgbtnStopClick() {
  if (!player_) return;
  if (player_->IsPaused()) player_->Resume();
  player_->Stop();
  trcPreview->setValue(0);
  trcPreview->setEnabled(false);
  stopped_ = true;
  paused_ = false;
  SetCapturing();
  imgbtnPlay->setEnabled(true);
  imgbtnStop->setEnabled(false);
  imgbtnpause->setEnabled(false);
  lblTime->setText(QStringLiteral("00:00:00"));
  lblPTS->setText(QStringLiteral("00:00:00"));
  // Repaints the hidden panel.
  pan1->update();
}

void TfrmCrop::imgbtnMuteMouseDown() {
  muted_ = !muted_;
  if (player_) player_->SetMute(muted_);
  settings_.WriteInteger(settings::kSection, settings::kMute, muted_ ? 1 : 0);
  imgbtnMute->setIcon(style()->standardIcon(muted_ ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
}

void TfrmCrop::StopPlayer() {
  if (!player_) return;
  // Capturing is cleared first, so the hook stops storing pictures before the player stops. A
  // second call finds no player and returns, which makes calling it from both done and the
  // destructor harmless.
  capturing_.store(false);
  player_->Stop();
  player_->OnFileOpen = nullptr;
  player_->OnPosition = nullptr;
  player_->OnState = nullptr;
  player_->OnHook = nullptr;
  player_.reset();
}

void TfrmCrop::done(int result) {
  // Runs for OK, Cancel and closing the window alike, stopping playback and the timer before the
  // dialog finishes.
  StopPlayer();
  stopped_ = true;
  timer1_->stop();
  QDialog::done(result);
}

}  // namespace qv::ui
