// The main window's preview with a scripted player in place of the real
// one: the commands, rows, labels, position bar, volume, mute, snapshots
// and the end of a file. Rows are added from the media fixtures.
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <filesystem>
#include <set>

#include "MainPreviewTestSupport.h"
#include "app/ui/MainWindow.h"
#include "widgets/TrackBar2.h"

namespace {

namespace fs = std::filesystem;
using qv::test::Fixture;
using qv::test::WaitUntil;
using qv::ui::TfrmMain;

// Plays nothing: records the calls and reports what the test sets.
class TScriptedPlayer : public qv::ui::IPreviewPlayer {
 public:
  // Records the arguments of one Seek call exactly as they were passed.
  struct TSeek {
    int flags;
    bool wait;
    int64_t position;
  };
  bool LibrariesLoaded() const override { return true; }
  bool LoadLibraries(const std::string&) override { return true; }
  std::string LastErrorMessage() const override { return "cannot play"; }
  // Records each file name and screen widget. A failed open returns before OnFileOpen, so the
  // window gets no file information; a successful one reports the scripted duration and a 320x240
  // frame, then keeps the screen size that the OnFileOpen handler wrote into info.
  bool Open(const std::string& fileName, QWidget* screen) override {
    opened.push_back(fileName);
    screenGiven = screen;
    if (!openSucceeds) return false;
    // A successful open starts playback; before any open, paused is true.
    paused = false;
    qv::ui::TPreviewFileOpen info;
    info.durationUs = duration;
    info.frameWidth = 320;
    info.frameHeight = 240;
    if (OnFileOpen) OnFileOpen(info);
    screenSize = QSize(info.screenWidth, info.screenHeight);
    return true;
  }
  // Only counts calls; the argument is ignored.
  void Stop(bool) override { ++stops; }
  void Pause() override { paused = true; }
  void Resume() override { paused = false; }
  bool IsPaused() const override { return paused; }
  void Seek(int flags, bool wait, int64_t position) override { seeks.push_back({flags, wait, position}); }
  // Returns the picture the test set; a default QImage is null, which the snapshot test uses for
  // no picture shown yet.
  QImage CurrentFrame() override { return frame; }
  void SetAudioVolume(int v) override { volume = v; }
  void SetMute(bool m) override { mute = m; }
  std::string FileDescription() override { return "scripted file"; }

  // Duration in microseconds, 10 s by default; the tests also try -1 and 0 for files of unknown
  // length.
  int64_t duration = 10'000'000;
  bool openSucceeds = true;
  QImage frame;
  std::vector<std::string> opened;
  std::vector<TSeek> seeks;
  QWidget* screenGiven = nullptr;
  QSize screenSize;
  bool paused = true;
  int stops = 0;
  // Stays at -1 until the window sets a volume.
  int volume = -1;
  bool mute = false;
};

class PreviewTest : public qv::test::MainPreviewTestBase {
 protected:
  void SetUp() override {
    MainPreviewTestBase::SetUp();
    auto player = std::make_unique<TScriptedPlayer>();
    player_ = player.get();
    // The unique_ptr is moved into the window before the window is shown, and player_ keeps a
    // plain pointer that the tests read and script.
    main_->SetPreviewPlayer(std::move(player));
    ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
  }
  std::string Neighbours() const {
    // Enabled states of Previous and Next as two characters, with Previous first.
    return std::string(main_->imgbtnPrevious->isEnabled() ? "1" : "0") +
           (main_->imgbtnNext->isEnabled() ? "1" : "0");
  }
  void Mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at) {
    // Builds the event by hand with both local and global positions and sends it directly to the
    // widget, so the buttons held during a move can be set.
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
  }

  TScriptedPlayer* player_ = nullptr;
};

TEST_F(PreviewTest, PlayOnAnEmptyListOpensTheAddDialogAndThenPlaysTheFirstRow) {
  EXPECT_EQ(Controls(), "10000");
  // Before anything plays, the position label ends in " / " and times read 00:00:00; once a file
  // opens, times use the H:MM:SS form, so 10'000'000 µs shows as 0:00:10.
  EXPECT_EQ(main_->lblPosition->text(), "00:00:00 / ");
  EXPECT_EQ(main_->lblDuration->text(), "00:00:00");
  answer_ = {Path(Fixture::MovMpeg4Pcm), Path(Fixture::WavAudio)};
  main_->imgbtnPlay->click();
  EXPECT_EQ(requests_.size(), 1u);
  ASSERT_TRUE(WaitUntil([&] { return !player_->opened.empty(); }));
  EXPECT_EQ(player_->opened, (std::vector<std::string>{Path(Fixture::MovMpeg4Pcm).toStdString()}));
  EXPECT_EQ(main_->jobList->SelectedRow(), 0);
  EXPECT_EQ(player_->screenGiven, main_->pnlVideo);
  EXPECT_EQ(player_->screenSize, main_->pnlVideo->size());
  EXPECT_EQ(Controls(), "01111");
  EXPECT_EQ(main_->lblDuration->text(), "0:00:10");
  // The bar's maximum equals its width in pixels, so bar positions are counted in pixels.
  EXPECT_EQ(main_->trcPosition->Max(), main_->trcPosition->width());
  EXPECT_TRUE(main_->Log().contains("duration: 10.000000, frame size: 320x240"));
  EXPECT_TRUE(main_->Log().contains("scripted file"));
}

TEST_F(PreviewTest, PreviousOnTheFirstRowAndNextOnTheLastDoNothing) {
  AddRows({Fixture::MovMpeg4Pcm, Fixture::WavAudio});
  main_->jobList->SelectRow(0);
  main_->imgbtnPlay->click();
  // On row 0 of two rows, Previous is off and Next is on.
  EXPECT_EQ(Neighbours(), "01");
  main_->btnPreviousClick();
  EXPECT_EQ(player_->opened.size(), 1u);
  main_->btnNextClick();
  ASSERT_EQ(player_->opened.size(), 2u);
  EXPECT_EQ(player_->opened[1], Path(Fixture::WavAudio).toStdString());
  EXPECT_EQ(main_->jobList->SelectedRow(), 1);
  EXPECT_EQ(Neighbours(), "10");
  main_->btnNextClick();
  EXPECT_EQ(player_->opened.size(), 2u);
  EXPECT_EQ(main_->jobList->SelectedRow(), 1);
  main_->btnPreviousClick();
  EXPECT_EQ(player_->opened.size(), 3u);
  EXPECT_EQ(main_->jobList->SelectedRow(), 0);
}

TEST_F(PreviewTest, PauseAndPlayGoOnWithTheOpenFile) {
  AddRows({Fixture::MovMpeg4Pcm, Fixture::WavAudio});
  main_->imgbtnPlay->click();
  main_->imgbtnPause->click();
  EXPECT_TRUE(player_->paused);
  EXPECT_EQ(Controls(), "10111");
  // Selecting another row while paused does not open it; Play resumes the file that is already
  // open.
  main_->jobList->SelectRow(1);
  main_->imgbtnPlay->click();
  EXPECT_FALSE(player_->paused);
  EXPECT_EQ(player_->opened.size(), 1u);
  EXPECT_EQ(Controls(), "01111");
  main_->imgbtnStop->click();
  EXPECT_EQ(Controls(), "10000");
  EXPECT_GE(player_->stops, 1);
  EXPECT_EQ(main_->lblPosition->text(), "00:00:00");
}

TEST_F(PreviewTest, APositionBarOnlyForAKnownLengthAndNoDivisionByZero) {
  AddRows({Fixture::MovMpeg4Pcm});
  struct Case {
    int64_t duration;
    bool bar;
    const char* length;
  };
  // -1 and 0 give no bar and a zero position, so the duration is never used as a divisor. 0.2 s
  // shows 0:00:00 and 2.6 s shows 0:00:03, which fits rounding to whole seconds.
  for (const Case c : {Case{-1, false, "0:00:00"}, Case{0, false, "0:00:00"}, Case{200'000, true, "0:00:00"},
                       Case{2'600'000, true, "0:00:03"}}) {
    SCOPED_TRACE(c.duration);
    player_->duration = c.duration;
    main_->imgbtnStop->click();
    main_->imgbtnPlay->click();
    EXPECT_EQ(main_->trcPosition->isEnabled(), c.bar);
    EXPECT_EQ(main_->lblDuration->text(), c.length);
    main_->PlayerPosition(100'000);
    EXPECT_EQ(main_->lblPosition->text(), "0:00:00");
    const int64_t max = main_->trcPosition->Max();
    // Integer maths of max * position / duration: for a bar 400 wide, 400 * 100'000 / 2'600'000 =
    // 15, and with 200'000 it gives 200.
    EXPECT_EQ(main_->trcPosition->PositionL(), c.duration > 0 ? max * 100'000 / c.duration : 0);
  }
  // A file that cannot be played leaves the preview stopped.
  player_->openSucceeds = false;
  main_->imgbtnStop->click();
  main_->imgbtnPlay->click();
  EXPECT_EQ(Controls(), "10000");
  EXPECT_TRUE(main_->Log().contains("cannot play"));
}

TEST_F(PreviewTest, TheBarSeeksOnReleaseAndFollowsThePlayerAgainAfterAMoment) {
  AddRows({Fixture::MovMpeg4Pcm});
  main_->imgbtnPlay->click();
  qv::ui::TTrackBar2* bar = main_->trcPosition;
  const int max = bar->Max();
  ASSERT_GT(max, 100);
  // The thumb length is halved rounding up, so 11 gives 6; the bar maps x to x / (width -
  // thumbHalf) * max, truncated.
  const int thumbHalf = (bar->Model().ThumbLength() + 1) / 2;
  // Pressing at a quarter of the bar starts seeking, and the move to the middle happens with the
  // button still held.
  Mouse(bar, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {max / 4, 10});
  EXPECT_TRUE(main_->Seeking());
  const int x = max / 2;
  Mouse(bar, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {x, 10});
  const int value = bar->PositionL();
  EXPECT_EQ(value, static_cast<int>(static_cast<double>(x) / (bar->width() - thumbHalf) * max));
  main_->PlayerPosition(0);  // reports leave the bar alone while seeking
  EXPECT_EQ(bar->PositionL(), value);
  Mouse(bar, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {x, 10});
  ASSERT_EQ(player_->seeks.size(), 1u);
  EXPECT_EQ(player_->seeks[0].flags, 0);
  EXPECT_FALSE(player_->seeks[0].wait);
  // A release sends one seek with flags 0 and no waiting, at value / max of the 10 s duration; for
  // example, value 200 of max 400 gives 5'000'000 µs.
  EXPECT_EQ(player_->seeks[0].position, static_cast<int64_t>(static_cast<double>(value) / max * 10'000'000));
  // Seeking is still true right after the release; only once it clears do reports move the bar
  // again.
  EXPECT_TRUE(main_->Seeking());
  ASSERT_TRUE(WaitUntil([&] { return !main_->Seeking(); }));
  main_->PlayerPosition(2'500'000);
  // 2.5 s of 10 s is a quarter, so the bar goes to max / 4.
  EXPECT_EQ(bar->PositionL(), max / 4);
}

TEST_F(PreviewTest, AfterTheEndTheLabelsAreClearedAndPlayStartsFromTheBeginning) {
  AddRows({Fixture::MovMpeg4Pcm});
  main_->imgbtnPlay->click();
  main_->PlayerPosition(4'000'000);
  // At the end, the window rewinds with kPreviewSeekAny to position 0, pauses, clears both labels
  // and turns the controls back to Play only.
  main_->PlayerEnd();
  EXPECT_EQ(main_->lblPosition->text(), "00:00:00");
  EXPECT_EQ(main_->lblDuration->text(), "00:00:00");
  EXPECT_EQ(Controls(), "10000");
  EXPECT_EQ(main_->trcPosition->PositionL(), 0);
  ASSERT_EQ(player_->seeks.size(), 1u);
  EXPECT_EQ(player_->seeks[0].flags, qv::ui::kPreviewSeekAny);
  EXPECT_EQ(player_->seeks[0].position, 0);
  EXPECT_TRUE(player_->paused);
  // The last position and the rewind may be reported after the end.
  main_->PlayerPosition(4'040'000);
  main_->PlayerPosition(0);
  EXPECT_EQ(main_->lblPosition->text(), "00:00:00");
  EXPECT_EQ(main_->trcPosition->PositionL(), 0);
  // Play after the end opens the file again rather than resuming it.
  main_->imgbtnPlay->click();
  EXPECT_EQ(player_->opened.size(), 2u);
  EXPECT_EQ(Controls(), "01111");
}

TEST_F(PreviewTest, VolumeAndMuteAreStoredAndReachThePlayer) {
  // A fresh installation hears the preview at half volume; showing the
  // window writes nothing.
  EXPECT_EQ(main_->trcVolume->PositionL(), 64);
  EXPECT_EQ(SettingsText().find("volume"), std::string::npos);
  AddRows({Fixture::MovMpeg4Pcm});
  main_->imgbtnPlay->click();
  EXPECT_EQ(player_->volume, 64);
  // Each volume change reaches the player and is written to the settings at once, and mute is
  // stored as 1 or 0.
  main_->trcVolume->SetPositionL(100);
  EXPECT_EQ(player_->volume, 100);
  EXPECT_EQ(qv::IniFile(SettingsPath()).ReadInteger("settings", "volume", -1), 100);
  main_->imgbtnMute->click();
  EXPECT_TRUE(player_->mute);
  EXPECT_EQ(qv::IniFile(SettingsPath()).ReadInteger("settings", "mute", -1), 1);
  main_->imgbtnMute->click();
  EXPECT_FALSE(player_->mute);
  EXPECT_EQ(qv::IniFile(SettingsPath()).ReadInteger("settings", "mute", -1), 0);

  WriteSettings("[settings]\nvolume=300\nmute=1\n");
  main_->LoadPreviewVolume();
  // A stored volume of 300 is not taken, and the bar shows 64 again.
  EXPECT_EQ(main_->trcVolume->PositionL(), 64);
  main_->imgbtnMute->click();  // muted before: now on again
  EXPECT_FALSE(player_->mute);
}

TEST_F(PreviewTest, SnapshotsOfTheShownPictureOverwriteAndOpenTheFolder) {
  WriteSettings("[settings]\nSnapOutPutDir=" + snaps_.string() + "\nsnapJpg=0\n");
  AddRows({Fixture::MovMpeg4Pcm});
  main_->imgbtnPlay->click();
  main_->btnSnapshotClick();  // no picture shown yet: nothing
  EXPECT_FALSE(fs::exists(snaps_ / "Snapshot_full.bmp"));
  EXPECT_TRUE(opened_.empty());

  // Each shot sets a solid 320x240 picture and takes a snapshot; the second shot overwrites the
  // same two file names, so the full-size file ends up green.
  auto shot = [&](QColor colour) {
    player_->frame = QImage(320, 240, QImage::Format_RGB888);
    player_->frame.fill(colour);
    main_->imgbtnSnapshot->click();
  };
  shot(Qt::red);
  shot(Qt::green);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(snaps_)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"Snapshot_full.bmp", "Snapshot_small.bmp"}));
  const QImage full(QString::fromStdString((snaps_ / "Snapshot_full.bmp").string()));
  const QImage small(QString::fromStdString((snaps_ / "Snapshot_small.bmp").string()));
  EXPECT_EQ(full.size(), QSize(320, 240));
  EXPECT_EQ(full.pixelColor(10, 10), QColor(Qt::green));
  EXPECT_EQ(small.size(), main_->pnlVideo->size());
  // The folder is opened once per snapshot; the second URL is compared with the snapshot folder
  // after both are normalised with a trailing separator.
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(fs::path(opened_[1].toLocalFile().toStdString()).lexically_normal(),
            (snaps_ / "").lexically_normal());
}

}  // namespace
