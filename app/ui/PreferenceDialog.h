// The preferences dialog: snapshot folder, sizes, formats and JPEG quality,
// and the priority of conversions. Nothing is stored before Ok.
#pragma once

#include <QDialog>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class TGlobalObject;

namespace qv::ui {

class TfmDirectory;

class TfrmPreference : public QDialog {
  Q_OBJECT
 public:
  // chooser gives the folder chooser shared with the main window (created
  // on first use).
  TfrmPreference(const TGlobalObject& global, std::function<TfmDirectory&()> chooser,
                 QWidget* parent = nullptr);

  QLineEdit* edtSnapDir;
  QPushButton* btnOpen;
  QPushButton* btnBrows;
  QCheckBox* ckFullSize;
  QCheckBox* ckSmallSize;
  QCheckBox* ckBmp;
  QCheckBox* ckJpg;
  QSlider* trcQuality;
  QSpinBox* spnQuality;
  QButtonGroup* rgPriority;  // ids 0..3: Idle, Normal, Lower, Lowest
  QPushButton* btnDefault;
  QPushButton* btnOk;
  QPushButton* btnCancel;

  // Reads the settings into the controls (done on every show).
  void LoadSettings();
  void btnDefaultClick();
  void btnOkClick();
  void btnOpenClick();
  void btnBrowsClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void KeepOneChecked(QCheckBox* box, QCheckBox* partner);
  void UpdateQualityControls();

  const TGlobalObject& global_;
  std::function<TfmDirectory&()> chooser_;
};

}  // namespace qv::ui
