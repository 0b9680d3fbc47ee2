// A row trimmed in the trim dialog converts exactly the chosen seconds: the
// main window's Edit > Trim opens the dialog on a six-second clip of the
// fixture generator (played by the real player, SDL's dummy sound), two
// presses on the range bar choose 2 to 5 seconds, OK writes the row's
// record and its "Trimmed Length", and Start converts three seconds that
// begin with the clip's picture at 2 seconds.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "JobListTestSupport.h"
#include "app/joblist/JobListModel.h"
#include "app/qtsupport/QtDispatcher.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgressWindow.h"
#include "editing/ui/TrimDialog.h"
#include "support/TrimmedOutput.h"
#include "widgets/TrackBar2.h"

namespace {

namespace fs = std::filesystem;
using qv::test::WaitUntil;
using qv::ui::TfrmMain;
using qv::ui::TfrmTrim;

class TrimConversionTest : public qv::test::JobListTestBase {
 protected:
  static void SetUpTestSuite() { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
  void SetUp() override {
    JobListTestBase::SetUp();
    qv::SetMainThreadDispatcher(&dispatcher_);
    main_ = std::make_unique<TfrmMain>();
    main_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
  }
  void TearDown() override {
    boxes_.answer = QMessageBox::Yes;
    main_->close();
    main_.reset();
    qv::SetMainThreadDispatcher(nullptr);
    JobListTestBase::TearDown();
  }
  // A left press and release on the dialog's range bar at x.
  static void Click(TfrmTrim& dialog, int x) {
    qv::ui::TTrackBar2* bar = dialog.trcPosition;
    const QPointF at(x, bar->height() / 2);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, at, bar->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(bar, &e);
    }
  }

  qv::TQtDispatcher dispatcher_;
  qv::test::TempDir sources_{"qvtrimsrc"};
  std::unique_ptr<TfrmMain> main_;
};

TEST_F(TrimConversionTest, TheRangeChosenInTheDialogIsWhatStartConverts) {
  qv::test::MediaSpec media;
  media.container = "mov";
  media.videoCodec = "mpeg4";
  media.audioCodec = "pcm_s16le";
  media.durationSec = 6.0;
  const fs::path source = sources_ / "six.mov";
  qv::test::WriteTestMedia(media, source);
  main_->jobList->AddPaths({QString::fromStdString(source.string())}, false);
  ASSERT_TRUE(WaitUntil([&] { return !main_->jobList->IsAdding(); }));
  ASSERT_EQ(main_->jobList->RowCount(), 1);
  main_->jobList->SelectRow(0);
  ASSERT_TRUE(main_->mnuEditTrim->isEnabled());

  // While the dialog is open: once its file plays, the end at x 693
  // (685 / 822 × 6 = 5.0 s), then the start at x 288 (280 / 838 × 6 =
  // 2.005 s), then OK.
  TfrmTrim& dialog = main_->TrimDialog();
  std::string fields;
  QTimer act;
  act.setInterval(20);
  QObject::connect(&act, &QTimer::timeout, [&] {
    if (!dialog.isVisible() || !dialog.Range().Loaded()) return;
    act.stop();
    Click(dialog, 693);
    Click(dialog, 288);
    fields = dialog.edtStart->text().toStdString() + " " + dialog.edtTrimLength->text().toStdString();
    dialog.btnOk->click();
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  watchdog.setInterval(120000);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    ADD_FAILURE() << "the trim dialog did not play its file";
    dialog.btnCancelClick();
  });
  act.start();
  watchdog.start();
  main_->mnuEditTrim->trigger();
  watchdog.stop();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(fields, "0:00:02 0:00:05");
  const TlvFilesRecord* record = main_->jobList->RecordOf(0);
  EXPECT_EQ(record->TrimStart, 2'000'000);
  EXPECT_EQ(record->TrimLength, 3'000'000);
  const QAbstractItemModel& model = main_->jobList->Model();
  EXPECT_EQ(model.data(model.index(0, qv::ui::jcTrimmedLength), Qt::DisplayRole).toString(), "3");

  // Start, with a watchdog that cancels a batch that does not end.
  QTimer batchWatchdog;
  batchWatchdog.setSingleShot(true);
  batchWatchdog.setInterval(300000);
  QObject::connect(&batchWatchdog, &QTimer::timeout, [&] {
    ADD_FAILURE() << "the batch did not end";
    main_->ProgressDialog().btnCancelClick();
  });
  batchWatchdog.start();
  main_->btnStartClick();
  batchWatchdog.stop();
  ASSERT_TRUE(WaitUntil([&] { return !main_->BatchRunning(); }));
  ASSERT_EQ(main_->jobList->Model().Progress(0), QStringLiteral("100%"));

  qv::test::ExpectTrimmedOutput(record->OutputFile, media, 2, 3.0);
}

}  // namespace
