// The crop and picture adjustment dialog: plays the job's file through its
// own player, shows each captured picture under a rubber-band rectangle and
// the cropped, adjusted result beside it, and hands back the crop (in source
// and preview pixels) and the four adjustments on OK. Created anew for every
// opening.
#pragma once

#include <QDialog>
#include <atomic>
#include <deque>
#include <memory>
#include <string>

#include "editing/CropGeometry.h"
#include "editing/FrameSlot.h"
#include "editing/ui/CropPlayer.h"
#include "settings/IniFile.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolButton;

namespace qv::ui {

class TPictureView;
class TRectTracker;

class TfrmCrop : public QDialog {
  Q_OBJECT
 public:
  // player may be null (nothing can be played); settings holds "volume" and
  // "mute".
  TfrmCrop(std::unique_ptr<ICropPlayer> player, IniFile settings, QWidget* parent = nullptr);
  ~TfrmCrop() override;

  // The job the next show opens.
  void SetJob(const std::string& fileName, const TCropValues& values);
  // Whether OK produced values to store, and those values.
  bool HasResult() const { return hasResult_; }
  const TCropValues& Result() const { return result_; }

  // State the tests look at.
  const TCropMargins& PreviewCrop() const { return previewCrop_; }
  TPictureArea PictureArea() const { return area_; }
  bool CroppingReady() const { return croppingReady_; }
  TCropScale Scale() const;
  // Pictures with content among the recent ones Auto looks at.
  int RecentPictureCount() const { return static_cast<int>(recentBorders_.size()); }

  // Controls, named as in the product's design.
  TPictureView* imgPreview;
  TPictureView* imgOutput;
  TRectTracker* RectTracker;
  QTabWidget* pgcPages;
  QSpinBox* spedUp;
  QSpinBox* spedLeft;
  QSpinBox* spedRight;
  QSpinBox* spedDown;
  QPushButton* btnCropReset;
  QPushButton* btnAuto;
  QSlider* trcBrightness;
  QSlider* trcContrast;
  QSlider* trcSaturation;
  QSlider* trcExposure;
  QSpinBox* spedtBrightness;
  QSpinBox* spedtContrast;
  QSpinBox* spedtSaturation;
  QSpinBox* spedtExposure;
  QPushButton* btnEffectReset;
  QPushButton* btnDefault;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QToolButton* imgbtnPlay;
  QToolButton* imgbtnpause;
  QToolButton* imgbtnStop;
  QSlider* trcPreview;
  QSlider* trcVolume;
  QToolButton* imgbtnMute;
  QLabel* lblTime;
  QLabel* lblPTS;
  // Hidden: they carry values but no behaviour of their own.
  QComboBox* cmbZoom;
  QCheckBox* chkProcessText;
  QCheckBox* chkProcessImage;
  QSlider* trcAutoAdjust;
  QSpinBox* spedtAutoAdjust;
  QLabel* lblSourceName;
  QWidget* pan1;

  // Handlers.
  void FormShow();
  void spedUpChange();
  void spedLeftChange();
  void spedRightChange();
  void spedDownChange();
  void RectTrackerMouseDown();
  void RectTrackerMouseMove();
  void RectTrackerMouseUp();
  void btnCropResetClick();
  void btnDefaultClick() { btnCropResetClick(); }
  void btnEffectResetClick();
  // Sets the crop to the black borders found in the pictures shown so far.
  void btnAutoClick();
  void btnOkClick();
  void btnCancelClick();
  void Timer1Timer();
  void imgbtnPlayClick();
  void imgbtnpauseClick();
  void imgbtnStopClick();
  void imgbtnMuteMouseDown();
  void DEZodizuFileOpen(int64_t duration);
  void DEZodizuPosition(int64_t position);
  void DEZodizuState(TCropPlayState state);

 public slots:
  // Every way of closing ends here: the player stops before anything its
  // hook uses goes away.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  enum TAxis { Vertical, Horizontal };
  void BuildLayout();
  void FillFromJob();
  void ConnectControls();
  void SpinChanged(TAxis axis);
  void RecomputePreviewCrop();
  void WriteSpinsFromTracker();
  void SetSpinsQuietly(const TCropMargins& view);
  TCropMargins SpinValues() const;
  void PrepareCropping(const TFrameBitmap& frame);
  void RenderOutput();
  void SetAdjustments(int brightness, int contrast, int saturation, int exposure);
  void SetPlaybackButtons(bool playing);
  void SetCapturing();
  void StopPlayer();
  bool OpenPlayer();

  std::unique_ptr<ICropPlayer> player_;
  IniFile settings_;
  std::string fileName_;
  TCropValues job_;
  TCropValues result_;
  bool hasResult_ = false;
  bool shown_ = false;
  bool loading_ = false;  // FormShow sets the controls: nothing is stored

  bool openFailed_ = false;
  bool noVideo_ = false;
  bool croppingReady_ = false;
  int sourceWidth_ = 0, sourceHeight_ = 0;
  TPictureArea area_;
  TCropMargins previewCrop_;

  bool paused_ = true, stopped_ = true, seeking_ = false, syncing_ = false;
  bool muted_ = false;
  TCropMargins last_;  // last accepted spin values
  TDragStart drag_;
  int64_t duration_ = 0;

  // The decoder thread captures only while playing.
  std::atomic<bool> capturing_{false};
  TFrameSlot slot_;
  std::unique_ptr<TFrameBitmap> frameCopy_;
  // Black lines from each edge of the recent pictures, for Auto.
  std::deque<TCropMargins> recentBorders_;
  int recentWidth_ = 0, recentHeight_ = 0;
  QTimer* timer1_;
};

}  // namespace qv::ui
