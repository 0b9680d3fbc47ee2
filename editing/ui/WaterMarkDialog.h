// The watermark editor: plays the job's file through its own player in a
// layered view, with one layer per text or picture watermark over the
// video, and hands back the items on OK. Created anew for every opening.
//
// The player's hook only copies each picture and its time into a slot
// and asks the main thread to show it; the rows, layers and controls are
// touched on the main thread only.
#pragma once

#include <QDialog>
#include <QImage>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editing/CropGeometry.h"
#include "editing/FrameSlot.h"
#include "editing/WatermarkList.h"
#include "editing/ui/CropPlayer.h"
#include "settings/IniFile.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace qv::ui {

class TTrackBar2;
class TWatermarkListModel;
class TWatermarkView;

class TfrmWaterMark : public QDialog {
  Q_OBJECT
 public:
  // player may be null (nothing can be played); settings holds "mute".
  TfrmWaterMark(std::unique_ptr<ICropPlayer> player, IniFile settings, QWidget* parent = nullptr);
  ~TfrmWaterMark() override;

  // The job the next show opens: its file, stored items and crop (source
  // pixels, drawn as a rectangle over the video).
  void SetJob(const std::string& fileName, std::vector<TWmRec> items, const TCropMargins& crop);
  // The web page Help opens.
  void SetHelpAddress(const std::string& url) { helpAddress_ = url; }
  // Asks for a picture file (tests answer it; by default a file dialog).
  std::function<QString()> AskPictureFile;

  // Whether OK produced items to store, and those items.
  bool HasResult() const { return hasResult_; }
  const std::vector<TWmRec>& Result() const { return result_; }

  // State the tests look at.
  const TWatermarkList& List() const { return list_; }
  TWatermarkView* View() const { return ImgView; }
  int64_t Duration() const { return duration_; }
  bool FileOpened() const { return opened_; }
  // Pictures shown so far.
  int FramesShown() const { return framesShown_; }

  // Controls, named as in the product's design.
  TWatermarkView* ImgView;
  QListView* lsbox;
  QPushButton* btnAddText;
  QPushButton* btnAddImage;
  QPushButton* btnDelete;
  QPushButton* btnUp;
  QPushButton* btnDown;
  TTrackBar2* trcTextHoriz;
  QLineEdit* edtTextHoriz;
  TTrackBar2* trcTextVert;
  QLineEdit* edtTextVert;
  TTrackBar2* trcTextTran;
  QLineEdit* edtTextTran;
  TTrackBar2* trcRange;
  QLineEdit* edtStart;
  QLineEdit* edtEnd;
  QToolButton* btnStartUp1;
  QToolButton* btnStartUpStartDown;
  QToolButton* btnStartUpEndUp;
  QToolButton* btnStartUpEndDown;
  QRadioButton* rb1;
  QRadioButton* rb2;
  QComboBox* suiColorBoxbackground;
  QComboBox* suiColorBoxcmb;
  QComboBox* suiFontCmb;
  QComboBox* suiFontSizeCmb;
  QCheckBox* suiChkBold;
  QCheckBox* suiChkItalic;
  QCheckBox* suiChkUnderline;
  QCheckBox* suiChkStrikeOut;
  QToolButton* imgbtnPlay;
  QToolButton* imgbtnpause;
  TTrackBar2* trcPreview;
  QLabel* lblTime;
  QLabel* lblPTS;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QToolButton* btnClose;
  QPushButton* btnHelp;

  // Handlers.
  void FormShow();
  void DEZodizuFileOpen(int64_t duration);
  void DEZodizuState(TCropPlayState state);
  void btnAddTextClick();
  void btnAddImageClick();
  // Adds a picture row for a file; false (and a message) when it cannot be read.
  bool AddPicture(const QString& fileName);
  void btnDeleteClick();
  void btnUpClick();
  void btnDownClick();
  void lsboxClick();
  void lsboxDblClick();
  void trcTextHorizChange();
  void trcTextVertChange();
  void trcTextTranChange();
  void trcRangeChange();
  void btnStartUp1Click();
  void btnStartUpStartDownClick();
  void btnStartUpEndUpClick();
  void btnStartUpEndDownClick();
  void rb1Click();
  void rb2Click();
  void suiColorBoxbackgroundChange();
  void suiColorBoxcmbChange();
  void suiFontCmbChange();
  void suiFontSizeCmbChange();
  void suiChkStyleClick();
  void ImgViewMouseDown();
  void ImgViewMouseMove(uint64_t id, double left, double top);
  void edt1Change(int row, const QString& text);
  void imgbtnPlayClick();
  void imgbtnpauseClick();
  void btnOkClick();
  void btnCancelClick();
  void btnCloseClick();
  void btnHelpClick();
  // Re-renders the selected text row's layer from the row and the font
  // controls, keeping its top-left corner and opacity.
  void AddText();
  void FormControlsEnabled(bool on);
  // Shows the newest picture the hook handed over (main thread).
  void ShowNewestFrame();

 public slots:
  // Every way of closing ends here: the player stops before anything its
  // hook uses goes away.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildLayout();
  void ConnectControls();
  void FillColorBox(QComboBox* box);
  void SelectColor(QComboBox* box, uint32_t rgb);
  uint32_t ColorOfBox(const QComboBox* box) const;
  void SelectFontName(const std::string& name);
  int FontSizeOfBox() const;
  TWmFont FontOfControls() const;
  QImage TextLayerImage(const TWmItemRec& row, int width, int height) const;
  void ShowLayer(const TWmItemRec& row, const QImage& image);
  void SelectRow(int row);
  void LoadControls();
  void SyncListSelection();
  void RefreshOrder();
  void SetPositionBars(const TLayerRect& layer);
  void SetSpanControls(int start, int end);
  void DrawCrop(QImage& frame) const;
  void StopPlayer();
  void SeekFromBar(QPoint at, bool press);

  std::unique_ptr<ICropPlayer> player_;
  IniFile settings_;
  std::string fileName_;
  std::vector<TWmRec> stored_;
  TCropMargins crop_;
  std::string helpAddress_;
  std::vector<TWmRec> result_;
  bool hasResult_ = false;
  bool shown_ = false;
  bool opened_ = false;
  bool loading_ = false;  // controls are being set: their handlers change nothing
  int frameWidth_ = 0, frameHeight_ = 0;
  int64_t duration_ = 0;
  int spanMaximum_ = 0;
  bool seeking_ = false;
  bool following_ = false;  // the view follows the player (until the end of the file)
  int framesShown_ = 0;

  TWatermarkList list_;
  TWatermarkListModel* model_;
  // The decoder thread's hand-over: the newest picture and its time, and
  // whether a call to show it is already on its way.
  std::atomic<bool> hookOn_{false};
  std::atomic<bool> showQueued_{false};
  TFrameSlot slot_;
  std::unique_ptr<TFrameBitmap> frame_;
};

}  // namespace qv::ui
