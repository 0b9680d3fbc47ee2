// The trim dialog: plays one job's file through its own player and lets
// the user choose the part a conversion keeps by dragging the two drawn
// thumbs of a range bar; OK hands back the trim start and length for the
// job record and the seconds the list shows. Created once and shown again
// for every Trim command. Its arithmetic is qv::TTrimRange
// (editing/TrimRange.h).
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "editing/TrimRange.h"
#include "player/PlayerEvents.h"
#include "settings/IniFile.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class ROZOravur;

namespace qv::ui {

class TPlayerVideoWidget;
class TTrackBar2;

// The job a show opens: the row's file and the trim its record holds.
struct TTrimJob {
  std::string fileName;
  int64_t trimStart = 0;   // µs
  int64_t trimLength = 0;  // µs; 0 = to the end
  // False when no row was selected and the first row was taken instead.
  bool rowWasSelected = true;
};

class TfrmTrim : public QDialog {
  Q_OBJECT
 public:
  // settings holds "mute"; the playback libraries are loaded from
  // libraryFolder when they are not loaded yet.
  TfrmTrim(IniFile settings, std::string libraryFolder, QWidget* parent = nullptr);
  ~TfrmTrim() override;

  // Sets the job and shows the dialog modally; returns what OK decided
  // (nothing to write after Cancel, the close button, or a show whose file
  // did not open).
  TTrimResult Execute(const TTrimJob& job);
  // The job of the next show (Execute sets it too); a show opens its file
  // once the window has appeared.
  void SetJob(const TTrimJob& job);
  const TTrimResult& Result() const { return result_; }

  // State the tests look at.
  const TTrimRange& Range() const { return range_; }
  bool Seeking() const { return seeking_; }
  bool PositionPressed() const { return positionPressed_; }
  bool Paused() const { return paused_; }
  bool Stopped() const { return stopped_; }
  ROZOravur& Player() { return *player_; }
  TPlayerVideoWidget* VideoWidget() const { return video_; }

  // Controls, named as in the product's design.
  QWidget* imgPreview;
  TTrackBar2* trcPreview;
  TTrackBar2* trcPosition;
  QToolButton* imgbtnPlay;
  QToolButton* imgbtnpause;
  QToolButton* imgbtnStop;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QPushButton* btnDefault;
  QLineEdit* edtStart;
  QLineEdit* edtTrimLength;
  QLabel* lblTime;
  QLabel* lblPTS;

  // Handlers.
  void FormShow();
  void imgbtnPlayClick();
  void imgbtnpauseClick();
  void imgbtnStopClick();
  void btnDefaultClick();
  void btnOkClick();
  void btnCancelClick();
  void trcPositionMouseDown(Qt::MouseButton button, QPoint at);
  void trcPositionMouseMove(Qt::MouseButtons buttons, QPoint at);
  void trcPreviewMouseMove(Qt::MouseButtons buttons, QPoint at);
  // A left-button release after a press on either bar: the preview seeks
  // to the preview slider's position, which follows the playback again a
  // moment later.
  void LeftButtonReleased();
  void DEZodizuFileOpen(int64_t ADuration);
  void DEZodizuPosition(int64_t APTS);
  void DEZodizuState(TPlayState AState);

 public slots:
  // Cancel, the close button and OK end here: the player stops without
  // waiting.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildLayout();
  void ConnectControls();
  bool OpenPlayer();
  void ShowRange();
  void ShowBarChange(const TTrimBarChange& change);
  void DrawRangeBar(QPainter* painter);
  void DrawPreviewThumb(QPainter* painter, int x, int y);

  IniFile settings_;
  std::string libraryFolder_;
  std::unique_ptr<ROZOravur> player_;
  TPlayerVideoWidget* video_ = nullptr;
  TTrimJob job_;
  TTrimRange range_;
  TTrimResult result_;
  bool seeking_ = false;
  bool positionPressed_ = false;
  bool paused_ = false;
  bool stopped_ = true;
  QTimer* seekSettle_ = nullptr;
};

}  // namespace qv::ui
