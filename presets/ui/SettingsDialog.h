// The output settings dialog: the output format and, for it, the video and
// audio choices its preset offers. A format picked here and every choice
// stay pending until "&Ok" writes them into the settings file.
#pragma once

#include <QDialog>
#include <string>

#include "presets/PresetFile.h"
#include "presets/SettingsForm.h"
#include "presets/SettingsInput.h"

class QPushButton;

namespace qv::ui {

class TFormatField;
class TSettingsCombo;

class TfrmSettings : public QDialog {
  Q_OBJECT
 public:
  // The settings file (format choice, group states, per-format values) and
  // the preset file the lists come from.
  TfrmSettings(std::string settingsFile, std::string presetFile, QWidget* parent = nullptr);

  TFormatField* fmtFormat;
  TSettingsCombo* cmbVideoSize;
  TSettingsCombo* cmbVideoEncoder;
  TSettingsCombo* cmbVideoBitRate;
  TSettingsCombo* cmbFrameRate;
  TSettingsCombo* cmbZoom;
  TSettingsCombo* cmbSampleRate;
  TSettingsCombo* cmbAudioEncoder;
  TSettingsCombo* cmbChannel;
  TSettingsCombo* cmbAudioBitRate;
  TSettingsCombo* cmbVolume;
  QPushButton* btnDefault;
  QPushButton* btnOk;
  QPushButton* btnCancel;

  // The format the dialog edits and stores on "&Ok".
  int PendingFormatCode() const { return pendingCode_; }
  const std::string& PendingFormatName() const { return pendingName_; }

  // Fills the nine lists from the preset section of code, nothing selected.
  void LoadLists(int code);
  // Selects the stored choices of code (typed texts included).
  void RestoreChoices(int code);
  // What the boxes hold now.
  TSettingsForm Form() const;

  void btnDefaultClick();
  void btnOkClick();
  void btnCancelClick();
  // Checks made when a typed box is left.
  void cmbVideoSizeExit();
  void cmbVideoBitRateExit();
  void cmbAudioBitRateExit();
  void cmbSampleRateExit();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* BuildVideoGroup();
  QWidget* BuildAudioGroup();
  TSettingsCombo* Box(TSettingsBox box) const;
  void ShowForm(const TSettingsForm& form);
  void FormatPicked(int code, const QString& caption);
  void ApplyCheck(TSettingsCombo* box, const TBoxCheck& check);
  // The check of the typed box that has the focus, as if it were left.
  void CheckFocusedBox();
  bool StoreChoices();

  std::string settingsFile_;
  std::string presetFile_;
  TFormatPreset preset_;
  int pendingCode_ = 0;
  std::string pendingName_;
};

}  // namespace qv::ui
