// The main window's preview with the real player on the media fixtures
// (offscreen, SDL's dummy sound): Play on an empty list, a file of unknown
// length, snapshots of the shown picture and the end of a file.
#include <QImage>
#include <QLabel>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "MainPreviewTestSupport.h"
#include "app/joblist/JobListModel.h"
#include "app/ui/MainWindow.h"
#include "app/ui/OravurPreviewPlayer.h"
#include "player/FFPlay.h"
#include "player/qt/PlayerVideoWidget.h"
#include "widgets/TrackBar2.h"

namespace {

namespace fs = std::filesystem;
using qv::test::Fixture;
using qv::test::WaitUntil;
using qv::ui::TfrmMain;

class PreviewPlayingTest : public qv::test::MainPreviewTestBase {
 protected:
  static void SetUpTestSuite() { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
  void SetUp() override {
    MainPreviewTestBase::SetUp();
    ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
    player_ = dynamic_cast<qv::ui::TOravurPreviewPlayer*>(main_->PreviewPlayer());
    ASSERT_NE(player_, nullptr);
    ASSERT_TRUE(player_->LibrariesLoaded()) << main_->Log().join('\n').toStdString();
  }
  const std::string& Playing() const { return player_->Player().FileName(); }
  // The time of the picture on the screen; -1 when none is shown.
  int64_t ShownTime() {
    int64_t pts = -1;
    const TFrameBitmap* frame = player_->Player().CurrentFrame(&pts);
    return frame && !frame->Empty() ? pts : -1;
  }
  std::string Log() const { return main_->Log().join('\n').toStdString(); }

  qv::ui::TOravurPreviewPlayer* player_ = nullptr;
};

TEST_F(PreviewPlayingTest, PlayOnAnEmptyListOpensTheAddDialogAndPlaysTheFirstRow) {
  answer_ = {Path(Fixture::MovMpeg4Pcm), Path(Fixture::WavAudio)};
  main_->imgbtnPlay->click();
  EXPECT_EQ(requests_.size(), 1u);
  ASSERT_TRUE(WaitUntil([&] { return Playing() == Path(Fixture::MovMpeg4Pcm).toStdString(); })) << Log();
  EXPECT_EQ(main_->jobList->SelectedRow(), 0);
  EXPECT_EQ(main_->jobList->RowCount(), 2);
  EXPECT_EQ(Controls(), "01111");
  EXPECT_EQ(main_->lblDuration->text(), "0:00:03");
  ASSERT_NE(player_->VideoWidget(), nullptr);
  EXPECT_EQ(player_->VideoWidget()->parentWidget(), main_->pnlVideo);
  ASSERT_TRUE(WaitUntil([&] { return main_->lblPosition->text() == "0:00:01"; })) << Log();
  EXPECT_GT(main_->trcPosition->PositionL(), 0);
  EXPECT_FALSE(player_->CurrentFrame().isNull());
  EXPECT_TRUE(player_->VideoWidget()->HasPicture());
}

TEST_F(PreviewPlayingTest, AFileOfUnknownLengthOpensWithThePositionBarOff) {
  qv::test::MediaSpec media;
  media.container = "h264";
  media.videoCodec = "libx264";
  media.durationSec = 1.0;
  const fs::path raw = out_.path() / "raw.h264";
  qv::test::WriteTestMedia(media, raw);
  auto record = std::make_unique<TlvFilesRecord>();
  record->FileName = raw.string();
  TJobSource source;
  source.FileName = raw.string();
  ASSERT_EQ(main_->jobList->Model().AppendRow(std::move(record), source), 0);
  main_->imgbtnPlay->click();
  ASSERT_EQ(Playing(), raw.string()) << Log();
  EXPECT_EQ(Controls(), "01110");
  EXPECT_EQ(main_->lblDuration->text(), "0:00:00");
  EXPECT_EQ(main_->PreviewState().DurationUs(), -1);
  ASSERT_TRUE(WaitUntil([&] { return ShownTime() >= 0; })) << Log();
  EXPECT_EQ(main_->trcPosition->PositionL(), 0);
  EXPECT_FALSE(main_->trcPosition->isEnabled());
}

TEST_F(PreviewPlayingTest, BmpSnapshotsInBothSizesOfTheShownPictureOverwrite) {
  qv::IniFile(SettingsPath()).WriteString("settings", "snapJpg", "0");
  AddRows({Fixture::MovMpeg4Pcm});
  main_->imgbtnPlay->click();
  // Pauses once a picture at or after `from` µs is shown and snapshots it;
  // returns the picture shown then.
  auto shotAfter = [&](int64_t from) {
    if (player_->IsPaused()) main_->imgbtnPlay->click();
    EXPECT_TRUE(WaitUntil([&] { return ShownTime() >= from; })) << Log();
    main_->imgbtnPause->click();
    QTest::qWait(300);  // a picture on its way to the screen lands first
    const QImage shown = player_->CurrentFrame();
    main_->imgbtnSnapshot->click();
    return shown;
  };
  shotAfter(0);
  const QImage second = shotAfter(1'000'000);
  ASSERT_FALSE(second.isNull());
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(snaps_)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"Snapshot_full.bmp", "Snapshot_small.bmp"}));
  const QImage full(QString::fromStdString((snaps_ / "Snapshot_full.bmp").string()));
  const QImage small(QString::fromStdString((snaps_ / "Snapshot_small.bmp").string()));
  EXPECT_EQ(full.size(), QSize(320, 240));
  // The second snapshot replaced the first.
  EXPECT_EQ(full.convertToFormat(QImage::Format_RGB888), second.convertToFormat(QImage::Format_RGB888));
  EXPECT_EQ(small.size(), main_->pnlVideo->size());
  EXPECT_EQ(opened_.size(), 2u);  // the folder, after each snapshot
}

TEST_F(PreviewPlayingTest, AfterTheEndTheLabelsReadZeroAndPlayStartsFromTheBeginning) {
  AddRows({Fixture::MovMpeg4Pcm});
  main_->imgbtnPlay->click();
  ASSERT_TRUE(WaitUntil([&] { return main_->lblPosition->text() == "0:00:02"; }, 120000)) << Log();
  ASSERT_TRUE(WaitUntil([&] { return main_->PreviewState().Stopped(); }, 120000)) << Log();
  // Reports of the rewind that may still come change nothing.
  QTest::qWait(1000);
  EXPECT_EQ(main_->lblPosition->text(), "00:00:00");
  EXPECT_EQ(main_->lblDuration->text(), "00:00:00");
  EXPECT_EQ(Controls(), "10000");
  EXPECT_EQ(main_->trcPosition->PositionL(), 0);
  main_->imgbtnPlay->click();
  EXPECT_EQ(Controls(), "01111");
  EXPECT_FALSE(player_->IsPaused());
  EXPECT_EQ(main_->lblDuration->text(), "0:00:03");
  // From the beginning: a picture of the first second is shown again.
  ASSERT_TRUE(WaitUntil([&] { return ShownTime() >= 0 && ShownTime() < 1'000'000; }, 120000)) << Log();
  ASSERT_TRUE(WaitUntil([&] { return main_->lblPosition->text() == "0:00:01"; }, 120000)) << Log();
}

}  // namespace
