// The job list in the main window: its commands and menus, the Edit menu on
// the right button, the Delete key, and the files of the program's
// arguments.
#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "FakeCropPlayer.h"
#include "JobListTestSupport.h"
#include "app/joblist/JobListView.h"
#include "app/ui/MainWindow.h"
#include "app/ui/Startup.h"
#include "editing/ui/CropDialog.h"
#include "editing/ui/WaterMarkDialog.h"
#include "probe/ui/FileInfoDialog.h"

namespace {

using qv::test::Fixture;
using qv::test::WaitUntil;
using qv::ui::TfrmMain;

// Each test builds the whole main window, shown and exposed, with the dialog answered from
// answer_.
class JobListWindowTest : public qv::test::JobListTestBase {
 protected:
  void SetUp() override {
    JobListTestBase::SetUp();
    main_ = std::make_unique<TfrmMain>();
    main_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
  }
  void TearDown() override {
    // The answer is set before close() so it is in effect for anything closing the window asks.
    boxes_.answer = QMessageBox::Yes;
    main_->close();
    main_.reset();
    JobListTestBase::TearDown();
  }
  std::unique_ptr<TfrmMain> main_;
};

TEST_F(JobListWindowTest, TheCommandsFollowTheRowsAndTheSelection) {
  // Builds a nine-character string of 1s and 0s: the File and Edit menus' Add, Remove and Clear,
  // then the three tool buttons in the same order.
  auto enabled = [&] {
    std::string s;
    for (QAction* a : {main_->mnuFileAdd, main_->mnuFileRemove, main_->mnuFileClear, main_->mnuEditAdd,
                       main_->mnuEditRemove, main_->mnuEditClear})
      s += a->isEnabled() ? '1' : '0';
    for (QToolButton* b : {main_->imgbtnAdd, main_->imgbtnRemove, main_->imgbtnClear})
      s += b->isEnabled() ? '1' : '0';
    return s;
  };
  // An empty list offers only Add in each group.
  EXPECT_EQ(enabled(), "100100100");

  answer_ = {Path(Fixture::MovMpeg4Pcm), Path(Fixture::WavAudio)};
  main_->mnuFileAdd->trigger();
  ASSERT_TRUE(WaitUntil([&] { return !main_->jobList->IsAdding(); }));
  ASSERT_EQ(main_->jobList->RowCount(), 2);
  EXPECT_EQ(enabled(), "111111111");
  // Crop and Trim follow the selection; Start is always offered.
  EXPECT_TRUE(main_->mnuEditCrop->isEnabled());
  EXPECT_TRUE(main_->mnuEditTrim->isEnabled());
  EXPECT_TRUE(main_->imgbtnStart->isEnabled());

  // Video Information shows the selected row's file.
  main_->jobList->SelectRow(1);
  ASSERT_TRUE(main_->mnuEditInformation->isEnabled());
  std::string shownFile;
  // Queued before trigger, this runs inside the event loop that trigger enters while the dialog is
  // open; it reads the file name and closes the dialog so trigger can return.
  QTimer::singleShot(0, main_.get(), [&] {
    shownFile = main_->FileInfoDialog().FileName();
    main_->FileInfoDialog().btn1->click();
  });
  main_->mnuEditInformation->trigger();
  EXPECT_EQ(shownFile, Path(Fixture::WavAudio).toStdString());

  main_->jobList->SelectRow(-1);
  // With no selection only Remove is off in the menus, while all three tool buttons stay enabled.
  EXPECT_EQ(enabled(), "101100111");
  EXPECT_FALSE(main_->mnuEditInformation->isEnabled());

  main_->jobList->SelectRow(1);
  main_->jobList->View()->setFocus();
  QTest::keyClick(main_->jobList->View(), Qt::Key_Delete);
  EXPECT_EQ(main_->jobList->RowCount(), 1);
  main_->imgbtnClear->click();
  EXPECT_EQ(main_->jobList->RowCount(), 0);
  EXPECT_EQ(enabled(), "100100100");
  // Nothing in this run was logged.
  EXPECT_TRUE(main_->Log().isEmpty());
}

TEST_F(JobListWindowTest, TheRightButtonOpensTheEditMenuAndSkippedFilesAreLogged) {
  answer_ = {Path(Fixture::NotMedia), Path(Fixture::MovMpeg4Pcm)};
  main_->imgbtnAdd->click();
  ASSERT_TRUE(WaitUntil([&] { return !main_->jobList->IsAdding(); }));
  ASSERT_EQ(main_->jobList->RowCount(), 1);
  ASSERT_EQ(main_->Log().size(), 1);
  // The skipped file is logged by its path; the media file still becomes the one row.
  EXPECT_TRUE(main_->Log()[0].contains(Path(Fixture::NotMedia)));

  QWidget* viewport = main_->jobList->View()->viewport();
  const QPoint at(20, 10);
  // The event carries both the viewport position and its global position.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
  QCoreApplication::sendEvent(viewport, &menu);
  // The popup may open asynchronously, so the test waits up to 10 seconds; closing it afterwards
  // leaves no menu open.
  EXPECT_TRUE(WaitUntil([&] { return main_->mnuEdit->isVisible(); }, 10000));
  main_->mnuEdit->close();
}

TEST_F(JobListWindowTest, TheFilesOfTheProgramsArgumentsAreAddedLikeDroppedOnes) {
  const QString cwd = QDir::currentPath();
  // The first argument is the program and is skipped; --show with its value and -x are dropped;
  // relative names get the current folder; file URLs are decoded (%20 becomes a space); after --
  // every argument is a file, so -e.mov and --show become cwd/-e.mov and cwd/--show.
  EXPECT_EQ(qv::ui::FilesFromArguments({"quorvex", "a.mov", "--show", "formats", "-x", "/v/b.mp4",
                                        "file:///v/c%20d.mov", "--", "-e.mov", "--show"}),
            QStringList({cwd + "/a.mov", "/v/b.mp4", "/v/c d.mov", cwd + "/-e.mov", cwd + "/--show"}));
  // Only the program's name gives no files.
  EXPECT_TRUE(qv::ui::FilesFromArguments({"quorvex"}).isEmpty());

  main_->jobList->AddPaths(qv::ui::FilesFromArguments({"quorvex", Path(Fixture::Mp4H264Aac)}), true);
  ASSERT_TRUE(WaitUntil([&] { return !main_->jobList->IsAdding(); }));
  ASSERT_EQ(main_->jobList->RowCount(), 1);
  EXPECT_EQ(main_->jobList->Model().Caption(0), Path(Fixture::Mp4H264Aac));
}

// How many files the fake player was asked to open.
size_t OpensIn(const qv::test::TFakeCropPlayer::TLog& log) {
  // rfind at position 0 tests that the call starts with "Open ".
  return static_cast<size_t>(std::count_if(log.calls.begin(), log.calls.end(),
                                           [](const std::string& c) { return c.rfind("Open ", 0) == 0; }));
}

TEST_F(JobListWindowTest, CropOpensAFreshDialogForTheSelectedRowAndOkStoresItsValues) {
  main_->jobList->AddPaths({Path(Fixture::Mp4H264Aac), Path(Fixture::VideoOnly)}, false);
  ASSERT_TRUE(WaitUntil([&] { return !main_->jobList->IsAdding(); }));
  ASSERT_EQ(main_->jobList->RowCount(), 2);
  // Crop needs a selected row.
  main_->jobList->SelectRow(-1);
  EXPECT_FALSE(main_->mnuEditCrop->isEnabled());
  main_->jobList->SelectRow(1);
  ASSERT_TRUE(main_->mnuEditCrop->isEnabled());

  qv::test::TFakeCropPlayer::TLog log;
  // Every crop dialog gets a fake player that records its calls into log.
  main_->SetCropPlayerFactory([&] {
    return std::make_unique<qv::test::TFakeCropPlayer>(qv::test::TFakeCropPlayer::TScript{}, &log);
  });
  // First Cancel, then OK with a contrast change: only OK writes.
  std::vector<qv::ui::TfrmCrop*> dialogs;
  for (const bool ok : {false, true}) {
    // ok is copied because the loop variable changes before the timer fires inside the dialog's
    // event loop.
    QTimer::singleShot(0, main_.get(), [&, ok] {
      qv::ui::TfrmCrop* dialog = main_->CropDialog();
      ASSERT_NE(dialog, nullptr);
      // The file opens once the window shows; a loaded machine may take
      // more than one pass of the event loop.
      const size_t opensBefore = OpensIn(log);
      // Waits for a new Open call, so each dialog is checked after its own file has opened.
      EXPECT_TRUE(WaitUntil([&] { return OpensIn(log) > opensBefore; }));
      dialogs.push_back(dialog);
      EXPECT_TRUE(dialog->isVisible());
      // Both passes set contrast 33; only the OK pass may store it.
      dialog->trcContrast->setValue(33);
      if (ok)
        dialog->btnOk->click();
      else
        dialog->btnCancel->click();
    });
    main_->mnuEditCrop->trigger();
    // After trigger returns the dialog is gone, so the next opening gets a fresh one.
    EXPECT_EQ(main_->CropDialog(), nullptr);
    // The cancelled pass left the record's contrast at 0.
    if (!ok) EXPECT_EQ(main_->jobList->RecordOf(1)->Contrast, 0);
  }
  ASSERT_EQ(dialogs.size(), 2u);
  // The first file opened is the selected row's, VideoOnly.
  EXPECT_EQ(log.calls.front(), "Open " + Path(Fixture::VideoOnly).toStdString());
  EXPECT_EQ(main_->jobList->RecordOf(1)->Contrast, 33);
  // Row 0 was never edited and keeps 0.
  EXPECT_EQ(main_->jobList->RecordOf(0)->Contrast, 0);
}

TEST_F(JobListWindowTest, WatermarksOpensAFreshEditorForTheSelectedRowAndOkStoresItsItems) {
  main_->jobList->AddPaths({Path(Fixture::Mp4H264Aac), Path(Fixture::VideoOnly)}, false);
  ASSERT_TRUE(WaitUntil([&] { return !main_->jobList->IsAdding(); }));
  main_->jobList->SelectRow(-1);
  EXPECT_FALSE(main_->mnuEditWaterMark->isEnabled());
  main_->jobList->SelectRow(1);
  ASSERT_TRUE(main_->mnuEditWaterMark->isEnabled());

  qv::test::TFakeCropPlayer::TLog log;
  main_->SetCropPlayerFactory([&] {
    return std::make_unique<qv::test::TFakeCropPlayer>(qv::test::TFakeCropPlayer::TScript{}, &log);
  });
  // OK with a new text, then Cancel after adding another: only OK writes,
  // and the next opening starts from the stored item.
  std::vector<int> rowsAtOpening;
  for (const bool ok : {true, false}) {
    QTimer::singleShot(0, main_.get(), [&, ok] {
      qv::ui::TfrmWaterMark* dialog = main_->WaterMarkDialog();
      ASSERT_NE(dialog, nullptr);
      const size_t opensBefore = OpensIn(log);  // the file opens once the window shows
      EXPECT_TRUE(WaitUntil([&] { return OpensIn(log) > opensBefore; }));
      // The second opening shows the one item the first OK stored; the cancelled addition never
      // reaches the record.
      rowsAtOpening.push_back(dialog->List().Count());
      dialog->btnAddText->click();
      if (ok)
        dialog->btnOk->click();
      else
        dialog->btnCancel->click();
    });
    main_->mnuEditWaterMark->trigger();
    EXPECT_EQ(main_->WaterMarkDialog(), nullptr);
  }
  EXPECT_EQ(rowsAtOpening, (std::vector<int>{0, 1}));
  ASSERT_EQ(main_->jobList->RecordOf(1)->WaterMarks.size(), 1u);
  // A text item added with the button holds "Add Text".
  EXPECT_EQ(main_->jobList->RecordOf(1)->WaterMarks[0]->Text, "Add Text");
  EXPECT_TRUE(main_->jobList->RecordOf(0)->WaterMarks.empty());
}

}  // namespace
