// The trim dialog with the real player on clips of the fixture generator
// (offscreen, SDL's dummy sound): the range chosen with the mouse and what
// OK hands back, Default, the two-second limit of a drag, the seek after a
// release, the player's buttons, a clip too short for a range and a file
// that does not open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "editing/ui/TrimDialog.h"
#include "player/FFPlay.h"
#include "player/qt/PlayerVideoWidget.h"
#include "settings/SettingsKeys.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"
#include "widgets/TrackBar2.h"

namespace qv::ui {
namespace {

namespace fs = std::filesystem;
constexpr int64_t kSecond = 1'000'000;

bool WaitUntil(const std::function<bool()>& ready, int milliseconds = 60000) {
  QDeadlineTimer deadline(milliseconds);
  while (!ready()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(5);
  }
  return true;
}

// A video clip of the generator, small and at a low frame rate so that a
// long one is quick to write.
fs::path WriteClip(const fs::path& folder, const std::string& name, double seconds) {
  test::MediaSpec media;
  media.container = "mov";
  media.videoCodec = "mpeg4";
  media.width = 160;
  media.height = 120;
  media.fpsNum = 5;
  media.durationSec = seconds;
  const fs::path file = folder / name;
  test::WriteTestMedia(media, file);
  return file;
}

class TrimDialogTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "trim_ui_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    clips_ = new test::TempDir("qvtrimclips");
    long_ = WriteClip(clips_->path(), "long.mov", 300);
    short_ = WriteClip(clips_->path(), "short.mov", 0.3);
  }
  static void TearDownTestSuite() {
    delete clips_;
    clips_ = nullptr;
  }
  void SetUp() override {
    // A fresh installation: no settings file in the test's data folder.
    const fs::path file = fs::path(std::getenv("QUORVEX_DATA_DIR")) / settings::kSettingsFileName;
    fs::remove(file);
    settings_ = IniFile(file.string());
    dialog_ = std::make_unique<TfrmTrim>(settings_, "");
  }
  void TearDown() override {
    if (dialog_->isVisible()) dialog_->btnCancelClick();
    dialog_.reset();
  }

  // Shows the dialog for a job and waits until its file has opened (or
  // failed to).
  void Show(const fs::path& file, int64_t trimStart = 0, int64_t trimLength = 0) {
    if (dialog_->isVisible()) dialog_->btnCancelClick();
    dialog_->SetJob(TTrimJob{file.string(), trimStart, trimLength, true});
    dialog_->show();
    QCoreApplication::processEvents();  // the file opens once the window shows
  }
  void ShowPlaying(const fs::path& file, int64_t trimStart = 0, int64_t trimLength = 0) {
    Show(file, trimStart, trimLength);
    ASSERT_TRUE(dialog_->Range().Loaded()) << dialog_->Player().LastErrorMessage();
  }

  // Mouse events on a bar at x (the middle of its height).
  static void Mouse(TTrackBar2* bar, QEvent::Type type, int x, Qt::MouseButtons buttons) {
    const QPoint at(x, bar->height() / 2);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(bar->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(bar, &e);
  }
  void Press(int x) { Mouse(dialog_->trcPosition, QEvent::MouseButtonPress, x, Qt::LeftButton); }
  void Move(int x) { Mouse(dialog_->trcPosition, QEvent::MouseMove, x, Qt::LeftButton); }
  void Release(int x) { Mouse(dialog_->trcPosition, QEvent::MouseButtonRelease, x, Qt::NoButton); }
  // Drags on the range bar from one x to another in steps of `step`.
  void Drag(int from, int to, int step) {
    Press(from);
    for (int x = from; step > 0 ? x < to : x > to;) {
      x = step > 0 ? std::min(x + step, to) : std::max(x + step, to);
      Move(x);
    }
    Release(to);
  }
  std::string Fields() const {
    return dialog_->edtStart->text().toStdString() + " " + dialog_->edtTrimLength->text().toStdString();
  }
  // Play, pause, stop, preview slider, range bar as 0/1.
  std::string Controls() const {
    std::string s;
    for (QWidget* w :
         std::initializer_list<QWidget*>{dialog_->imgbtnPlay, dialog_->imgbtnpause, dialog_->imgbtnStop,
                                         dialog_->trcPreview, dialog_->trcPosition})
      s += w->isEnabled() ? '1' : '0';
    return s;
  }

  static test::TempDir* clips_;
  static fs::path long_, short_;
  IniFile settings_{""};
  std::unique_ptr<TfrmTrim> dialog_;
};

test::TempDir* TrimDialogTest::clips_ = nullptr;
fs::path TrimDialogTest::long_;
fs::path TrimDialogTest::short_;

TEST_F(TrimDialogTest, StartTenAndEndSeventyOfThreeHundredSecondsKeepSixty) {
  ShowPlaying(long_);
  EXPECT_EQ(dialog_->windowTitle(), "Trim");
  EXPECT_EQ(dialog_->trcPosition->geometry().width(), 838);
  EXPECT_EQ(dialog_->Range().UsableWidth(), 822);
  EXPECT_EQ(dialog_->lblPTS->text(), "0:05:00");
  EXPECT_EQ(dialog_->trcPreview->Max(), 300);
  EXPECT_EQ(dialog_->trcPosition->Max(), 300);
  EXPECT_EQ(Fields(), "0:00:00 0:05:00");
  EXPECT_EQ(Controls(), "01111");

  // The right thumb dragged from the end of the bar to x 200, then a press
  // for the start at x 36.
  Drag(830, 200, -10);
  EXPECT_EQ(Fields(), "0:00:00 0:01:10");
  EXPECT_EQ(dialog_->Range().RightThumbX(), 192);
  Press(36);
  EXPECT_EQ(dialog_->trcPreview->PositionL(), 10);
  Release(36);
  EXPECT_EQ(Fields(), "0:00:10 0:01:10");

  dialog_->btnOk->click();
  EXPECT_FALSE(dialog_->isVisible());
  const TTrimResult& r = dialog_->Result();
  EXPECT_TRUE(r.write);
  EXPECT_EQ(r.trimStart, 10'000'000);
  EXPECT_EQ(r.trimLength, 60'000'000);
  EXPECT_TRUE(r.showLength);
  EXPECT_EQ(r.listSeconds, 60);
}

TEST_F(TrimDialogTest, TheRecordsTrimShowsAndDefaultGivesTheWholeFile) {
  ShowPlaying(long_, 10 * kSecond, 60 * kSecond);
  EXPECT_EQ(Fields(), "0:00:10 0:01:10");
  EXPECT_EQ(dialog_->Range().LeftThumbX(), 27);
  EXPECT_EQ(dialog_->Range().RightThumbX(), 192);
  dialog_->btnDefault->click();
  EXPECT_EQ(Fields(), "00:00:00 0:05:00");
  EXPECT_EQ(dialog_->Range().RightThumbX(), 192);  // the thumbs stay
  dialog_->btnOk->click();
  const TTrimResult& r = dialog_->Result();
  EXPECT_TRUE(r.write);
  EXPECT_EQ(r.trimStart, 0);
  EXPECT_EQ(r.trimLength, 0);
  EXPECT_EQ(r.listSeconds, 300);

  // Shown again, Cancel hands back nothing.
  ShowPlaying(long_, 10 * kSecond, 60 * kSecond);
  EXPECT_EQ(Fields(), "0:00:10 0:01:10");
  dialog_->btnCancel->click();
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_FALSE(dialog_->Result().write);
}

TEST_F(TrimDialogTest, ADragStopsOnceTheThumbsAreCloserThanTwoSeconds) {
  ShowPlaying(long_);
  // The right thumb towards the left thumb at 0, two pixels at a time.
  Press(830);
  int x = 830;
  for (; x > 12; x -= 2) Move(x);
  Move(12);  // 4 / 822 × 300 = 1.46: the last update
  EXPECT_EQ(Fields(), "0:00:00 0:00:01");
  EXPECT_EQ(dialog_->Range().RightThumbX(), 4);
  for (int more : {10, 8, 300, 600}) Move(more);
  EXPECT_EQ(Fields(), "0:00:00 0:00:01");
  EXPECT_EQ(dialog_->Range().RightThumbX(), 4);
  Release(600);
  // A new press moves the thumb again, and so does the drag after it.
  Drag(300, 420, 20);
  EXPECT_EQ(dialog_->Range().RightThumbX(), 412);
  EXPECT_EQ(Fields(), "0:00:00 0:02:30");  // 412 / 822 × 300 = 150.4
}

TEST_F(TrimDialogTest, ReleasingAfterMovingAThumbSeeksThePreviewThere) {
  ShowPlaying(long_);
  TPlayerVideoWidget* video = dialog_->VideoWidget();
  ASSERT_TRUE(WaitUntil([&] { return video->HasPicture(); }));
  // The left thumb to the middle of the bar: 144 seconds.
  Press(411);
  EXPECT_TRUE(dialog_->Seeking());
  EXPECT_TRUE(dialog_->PositionPressed());
  EXPECT_EQ(dialog_->trcPreview->PositionL(), 144);
  EXPECT_EQ(dialog_->edtStart->text(), "0:02:24");
  // Until the release the preview plays on from where it was.
  QTest::qWait(200);
  EXPECT_LT(video->PictureTime(), 100 * kSecond);
  EXPECT_EQ(dialog_->trcPreview->PositionL(), 144);
  Release(411);
  // The seek lands on the key picture at or before 144 seconds.
  ASSERT_TRUE(WaitUntil([&] { return video->PictureTime() >= 139 * kSecond; }));
  EXPECT_LT(video->PictureTime(), 150 * kSecond);
  // A moment later the slider follows the playback again.
  ASSERT_TRUE(WaitUntil([&] { return !dialog_->Seeking() && !dialog_->PositionPressed(); }));
  ASSERT_TRUE(WaitUntil([&] { return dialog_->lblTime->text() >= "0:02:20"; }));
  ASSERT_TRUE(WaitUntil([&] {
    const int at = dialog_->trcPreview->PositionL();
    return at >= 139 && at < 150 && at != 144;
  }));
}

TEST_F(TrimDialogTest, PlayPauseAndStopFollowThePlayer) {
  settings_.WriteInteger(settings::kSection, settings::kMute, 1);
  ShowPlaying(long_);
  EXPECT_TRUE(dialog_->Player().Mute());
  EXPECT_FALSE(dialog_->Player().IsPaused());
  dialog_->imgbtnpause->click();
  EXPECT_TRUE(dialog_->Player().IsPaused());
  EXPECT_EQ(Controls(), "10111");
  dialog_->imgbtnPlay->click();
  EXPECT_FALSE(dialog_->Player().IsPaused());
  EXPECT_EQ(Controls(), "01111");

  dialog_->imgbtnStop->click();
  EXPECT_EQ(dialog_->Player().PlayContext(), nullptr);
  EXPECT_TRUE(dialog_->Stopped());
  EXPECT_EQ(Controls(), "10001");
  EXPECT_EQ(dialog_->lblTime->text(), "00:00:00");
  EXPECT_EQ(dialog_->lblPTS->text(), "00:00:00");
  EXPECT_FALSE(dialog_->VideoWidget()->HasPicture());
  // Play opens the file again; the chosen range stays.
  dialog_->imgbtnPlay->click();
  EXPECT_NE(dialog_->Player().PlayContext(), nullptr);
  EXPECT_EQ(Controls(), "01111");
  EXPECT_EQ(dialog_->lblPTS->text(), "0:05:00");
  EXPECT_EQ(Fields(), "0:00:00 0:05:00");

  // Mute 0 clears it at the next open; other values leave it.
  settings_.WriteInteger(settings::kSection, settings::kMute, 7);
  ShowPlaying(long_);
  EXPECT_TRUE(dialog_->Player().Mute());
  settings_.WriteInteger(settings::kSection, settings::kMute, 0);
  ShowPlaying(long_);
  EXPECT_FALSE(dialog_->Player().Mute());
}

// A clip of 0.3 seconds has no whole second to choose from: the range bar
// is off, nothing divides by its length, and OK clears the trim without
// touching the list.
TEST_F(TrimDialogTest, AClipOfAThirdOfASecondOpensWithoutARange) {
  ShowPlaying(short_, 2 * kSecond, 1 * kSecond);
  EXPECT_EQ(dialog_->lblPTS->text(), "0:00:00");
  EXPECT_EQ(dialog_->Range().DurationSec(), 0);
  EXPECT_FALSE(dialog_->trcPosition->isEnabled());
  EXPECT_EQ(dialog_->trcPreview->Max(), 0);
  // At its end the preview goes back to the start and pauses.
  ASSERT_TRUE(WaitUntil([&] { return dialog_->imgbtnPlay->isEnabled() && dialog_->Player().IsPaused(); }));
  EXPECT_FALSE(dialog_->imgbtnpause->isEnabled());
  // The preview slider has nothing to seek to.
  TTrackBar2* slider = dialog_->trcPreview;
  Mouse(slider, QEvent::MouseButtonPress, 40, Qt::LeftButton);
  Mouse(slider, QEvent::MouseMove, 80, Qt::LeftButton);
  Mouse(slider, QEvent::MouseButtonRelease, 80, Qt::NoButton);
  EXPECT_EQ(slider->PositionL(), 0);
  dialog_->btnOk->click();
  const TTrimResult& r = dialog_->Result();
  EXPECT_TRUE(r.write);
  EXPECT_FALSE(r.showLength);
  EXPECT_EQ(r.trimStart, 0);
  EXPECT_EQ(r.trimLength, 0);
}

TEST_F(TrimDialogTest, OkAfterAFileThatDidNotOpenWritesNothing) {
  ShowPlaying(long_, 10 * kSecond, 60 * kSecond);
  dialog_->btnOk->click();
  ASSERT_TRUE(dialog_->Result().write);

  Show(test::FixturePath(test::Fixture::NotMedia));
  EXPECT_FALSE(dialog_->Range().Loaded());
  EXPECT_EQ(Controls(), "10000");
  EXPECT_EQ(Fields(), " ");
  EXPECT_EQ(dialog_->lblPTS->text(), "");
  dialog_->btnOk->click();
  EXPECT_FALSE(dialog_->Result().write);
}

}  // namespace
}  // namespace qv::ui
