// The file information window: the name, length and container of one file
// and the facts of its first video and first audio stream, read with a
// conversion component of its own. Created once and shown again for each
// file; every show reads the file anew.
#pragma once

#include <QDialog>
#include <string>

#include "engine/component/ConvertEngine.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {
struct TFileInfoFields;
}

namespace qv::ui {

class TfrmFileInfo : public QDialog {
  Q_OBJECT
 public:
  // libraryFolder is searched first when the conversion libraries still
  // have to be loaded (the "LibAV" folder beside the executable).
  explicit TfrmFileInfo(std::string libraryFolder, QWidget* parent = nullptr);

  // Shows the facts of `fileName` and waits until the dialog closes.
  int ShowFileInfo(const std::string& fileName);
  // The file the next show reads (empty: none, only cleared fields).
  void SetFileName(const std::string& fileName) { fileName_ = fileName; }
  const std::string& FileName() const { return fileName_; }
  TConvertEngine& Engine() { return engine_; }

  QLabel* lblSourceName;
  QLabel* lblFileLength;
  QLineEdit* edtFormat;
  QLineEdit* edtResloution;
  QLineEdit* edtBitRate;
  QLineEdit* edtFrameRate;
  QLineEdit* edtTotalFrame;
  QLineEdit* edtAudioForamt;
  QLineEdit* edtAudioBitRate;
  QLineEdit* edtSampleRate;
  QLineEdit* edtChannel;
  QPushButton* btn1;

  // Clears every field, then reads the file into them.
  void FormShow();
  void btn1Click();

 public slots:
  // Every way of closing ends here: the component's task and probe are freed.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowFields(const qv::TFileInfoFields& fields);
  bool EnsureLibraries();

  std::string libraryFolder_;
  std::string fileName_;
  TConvertEngine engine_;
};

}  // namespace qv::ui
