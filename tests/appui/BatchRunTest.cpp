// A batch in the main window with the real engine on fixtures: Start, the
// progress window, Pause and Cancel, and what follows the last file.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "JobListTestSupport.h"
#include "app/core/Folders.h"
#include "app/desktop/DesktopNotification.h"
#include "app/desktop/PowerOff.h"
#include "app/desktop/SleepInhibitor.h"
#include "app/qtsupport/QtDispatcher.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgressWindow.h"
#include "engine/component/ConvertEngine.h"

namespace {

namespace fs = std::filesystem;
using qv::test::Fixture;
using qv::test::WaitUntil;
using qv::ui::TfrmMain;
using qv::ui::TfrmProgress;

class BatchRunTest : public qv::test::JobListTestBase {
 protected:
  void SetUp() override {
    JobListTestBase::SetUp();
    qv::SetMainThreadDispatcher(&dispatcher_);
    qv::TPowerOff::SetHook([this] {
      ++powerOffs_;
      return powerOffAnswer_;
    });
    qv::TDesktopNotification::SetHook([this](const QString&, const QString& text) { notes_ << text; });
    main_ = std::make_unique<TfrmMain>();
    main_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
  }
  void TearDown() override {
    boxes_.answer = QMessageBox::Yes;
    main_->close();
    main_.reset();
    qv::TPowerOff::SetHook(nullptr);
    qv::TDesktopNotification::SetHook(nullptr);
    qv::SetMainThreadDispatcher(nullptr);
    JobListTestBase::TearDown();
  }

  // Copies a fixture into the sources folder under `name`.
  QString Source(Fixture f, const std::string& name) {
    const fs::path to = sources_ / name;
    fs::copy_file(qv::test::FixturePath(f), to, fs::copy_options::overwrite_existing);
    return QString::fromStdString(to.string());
  }
  // A clip long enough that a file is still converting when the test acts.
  QString LongSource(const std::string& name) {
    qv::test::MediaSpec media;
    media.container = "mov";
    media.videoCodec = "mpeg4";
    media.audioCodec = "pcm_s16le";
    media.durationSec = 40;
    const fs::path to = sources_ / name;
    qv::test::WriteTestMedia(media, to);
    return QString::fromStdString(to.string());
  }
  void AddRows(const QStringList& files) {
    main_->jobList->AddPaths(files, false);
    ASSERT_TRUE(WaitUntil([&] { return !main_->jobList->IsAdding(); }));
    ASSERT_EQ(main_->jobList->RowCount(), files.size());
  }
  TfrmProgress& Progress() { return main_->ProgressDialog(); }
  QString RowProgress(int row) { return main_->jobList->Model().Progress(row); }

  // Presses Start and returns once the progress window has closed and the
  // run's end has been handled; `step` runs every few milliseconds while
  // the window is open.
  void RunBatch(const std::function<void()>& step = {}) {
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (step && Progress().isVisible()) step();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.setInterval(300000);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      ADD_FAILURE() << "the batch did not end";
      Progress().btnCancelClick();
    });
    poll.start();
    watchdog.start();
    main_->btnStartClick();
    poll.stop();
    watchdog.stop();
    EXPECT_FALSE(Progress().isVisible());
    EXPECT_TRUE(WaitUntil([&] { return !main_->BatchRunning(); }));
  }
  void ExpectBatchCommandsEnabled() {
    for (QWidget* w : std::initializer_list<QWidget*>{main_->imgbtnAdd, main_->imgbtnRemove,
                                                      main_->imgbtnClear, main_->imgbtnStart})
      EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(main_->VxEngine().TaskCount(), 0);
  }
  fs::path Output(const std::string& name) const { return out_ / name; }
  static double MeanGray(const QImage& image) {
    if (image.isNull()) return -1;
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) sum += qGray(image.pixel(x, y));
    return sum / (image.width() * image.height());
  }

  qv::TQtDispatcher dispatcher_;
  qv::test::TempDir sources_{"qvbatchsrc"};
  std::unique_ptr<TfrmMain> main_;
  int powerOffs_ = 0;
  qv::TPowerOffResult powerOffAnswer_{true, {}};
  QStringList notes_;
};

TEST_F(BatchRunTest, WithoutACheckedRowOnlyAWarningShows) {
  main_->btnStartClick();  // an empty list
  AddRows({Source(Fixture::MovMpeg4Pcm, "a.mov")});
  main_->jobList->Model().SetChecked(0, false);
  main_->mnuFileStart->trigger();
  ASSERT_EQ(boxes_.shown.size(), 2u);
  for (const auto& box : boxes_.shown) {
    EXPECT_EQ(box.text, QStringLiteral("Please select a file by clicking the check box!"));
    EXPECT_EQ(box.caption, QStringLiteral("Warning"));
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
  }
  EXPECT_FALSE(main_->ProgressDialog().isVisible());
  EXPECT_TRUE(main_->TaskRows().empty());
  EXPECT_TRUE(fs::is_empty(out_.path()));
}

// Five rows, three checked: tasks map to the checked rows in order, each
// row's progress goes to its own row, and the progress window shows the
// last file's place, a long name shortened and the converted picture.
TEST_F(BatchRunTest, ThreeCheckedRowsAmongFive) {
  // The last checked row's path has 60 characters.
  const std::string longName = std::string(60 - (sources_.path().string().size() + 1) - 4, 'n') + ".mov";
  AddRows({Source(Fixture::MovMpeg4Pcm, "r0.mov"), Source(Fixture::MovMpeg4Pcm, "r1.mov"),
           Source(Fixture::Mp4H264Aac, "r2.mp4"), Source(Fixture::MovMpeg4Pcm, "r3.mov"),
           Source(Fixture::MovMpeg4Pcm, longName)});
  const std::string longPath = main_->jobList->Model().Caption(4).toStdString();
  ASSERT_EQ(longPath.size(), 60u);
  main_->jobList->Model().SetChecked(0, false);
  main_->jobList->Model().SetChecked(3, false);

  // The rows whose "Progress" cell changes, in order.
  std::vector<int> rowsReported;
  QObject::connect(&main_->jobList->Model(), &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex&) {
                     if (from.column() != qv::ui::jcProgress) return;
                     if (rowsReported.empty() || rowsReported.back() != from.row())
                       rowsReported.push_back(from.row());
                   });
  std::map<QString, QString> fileOfPosition;  // "[2/3]" -> "File:" text
  RunBatch([&] { fileOfPosition[Progress().lblProgress->text()] = Progress().lblFile->text(); });

  EXPECT_EQ(main_->TaskRows(), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(rowsReported, (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(fileOfPosition[QStringLiteral("[2/3]")], main_->jobList->Model().Caption(2));
  for (int row : {1, 2, 4}) EXPECT_EQ(RowProgress(row), QStringLiteral("100%")) << row;
  for (int row : {0, 3}) EXPECT_TRUE(RowProgress(row).isEmpty()) << row;
  EXPECT_TRUE(fs::exists(Output("r1_(new).mp4")));
  EXPECT_TRUE(fs::exists(Output("r2_(new).mp4")));
  EXPECT_FALSE(fs::exists(Output("r0_(new).mp4")));
  EXPECT_FALSE(fs::exists(Output("r3_(new).mp4")));

  TfrmProgress& w = Progress();
  EXPECT_EQ(w.lblProgress->text(), QStringLiteral("[3/3]"));
  EXPECT_EQ(w.lblFile->text().toStdString(), longPath.substr(0, 44) + "...mov");
  EXPECT_EQ(w.pbProgress->value(), 100);
  EXPECT_EQ(w.lblLength->text(), QStringLiteral("3 Second"));
  EXPECT_TRUE(w.lblFileSize->text().endsWith(QStringLiteral(" kb")));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Progress - 100%"));
  EXPECT_EQ(w.width(), 420);
  EXPECT_EQ(w.height(), 460);

  // The last converted frame, fitted into the preview box on its background.
  ASSERT_FALSE(main_->ConversionPreview().isNull());
  const QImage& picture = w.PreviewPicture();
  const qv::TFitRect fit =
      qv::FitPicture(main_->ConversionPreview().width(), main_->ConversionPreview().height(), picture.width(),
                     picture.height());
  ASSERT_GT(fit.width, 0);
  const QRgb back = qv::ui::kProgressPreviewBack;
  EXPECT_EQ(picture.pixel(fit.x + fit.width / 2, fit.y + fit.height - 2) == back, false);
  if (fit.x > 1) EXPECT_EQ(picture.pixel(fit.x / 2, picture.height() / 2), back);
  if (fit.y > 1) EXPECT_EQ(picture.pixel(picture.width() / 2, fit.y / 2), back);

  // The output folder opened once; nothing asked to power off.
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].toLocalFile().toStdString() + "/", out_.path().string() + "/");
  EXPECT_EQ(powerOffs_, 0);
  ExpectBatchCommandsEnabled();
  EXPECT_TRUE(notes_.isEmpty());  // the user saw it end
}

// A row without effects is converted without the frame hook; a row with
// an adjustment gets it, from the copy taken at Start.
TEST_F(BatchRunTest, NeutralJobRunsWithoutTheHook) {
  AddRows({Source(Fixture::MovMpeg4Pcm, "plain.mov"), Source(Fixture::MovMpeg4Pcm, "darker.mov")});
  main_->jobList->RecordOf(1)->Brightness = 128;
  std::optional<bool> hookPlain, hookDarker;
  RunBatch([&] {
    if (hookPlain) return;
    const TOutputOptions* plain = main_->VxEngine().OutputOptions(0, 0);
    const TOutputOptions* darker = main_->VxEngine().OutputOptions(1, 0);
    if (!plain || !darker) return;
    hookPlain = plain->CustomHook;
    hookDarker = darker->CustomHook;
    // Edits made while the batch runs do not reach its frames.
    main_->jobList->RecordOf(1)->Brightness = 255;
  });
  ASSERT_TRUE(hookPlain && hookDarker);
  EXPECT_FALSE(*hookPlain);
  EXPECT_TRUE(*hookDarker);

  // The hook drew on the second file with the brightness of Start: its
  // last converted picture is darker than the same picture of the first.
  const double darker = MeanGray(main_->ConversionPreview());
  main_->jobList->Model().SetChecked(1, false);
  RunBatch();
  const double plain = MeanGray(main_->ConversionPreview());
  EXPECT_LT(darker + 20, plain);
  for (int row : {0, 1}) EXPECT_EQ(RowProgress(row), QStringLiteral("100%"));
}

// Cancel during the second of three files: it stops, the third never
// starts, the window closes and the commands come back. Pause comes as the
// first file ends, so it holds the second whether or not it had started.
TEST_F(BatchRunTest, CancelDuringTheSecondOfThree) {
  AddRows({Source(Fixture::MovMpeg4Pcm, "first.mov"), LongSource("second.mov"),
           Source(Fixture::MovMpeg4Pcm, "third.mov")});
  int state = 0;
  bool pausedStates = false;
  QString secondWhilePaused;
  RunBatch([&] {
    TfrmProgress& w = Progress();
    if (state == 0 && RowProgress(0) == QStringLiteral("100%")) {
      state = 1;
      w.btnPause->click();
      pausedStates = !w.btnPause->isEnabled() && w.btnResume->isEnabled();
      // A paused file does not end, however long it waits.
      QTest::qWait(1500);
      secondWhilePaused = RowProgress(1);
      state = 2;
      w.btnCancel->click();
    }
  });
  EXPECT_TRUE(pausedStates);
  EXPECT_NE(secondWhilePaused, QStringLiteral("100%"));
  EXPECT_EQ(RowProgress(0), QStringLiteral("100%"));
  EXPECT_NE(RowProgress(1), QStringLiteral("100%"));
  EXPECT_NE(RowProgress(1), QStringLiteral("Failed"));  // stopped, not failed
  EXPECT_TRUE(RowProgress(2).isEmpty());
  EXPECT_FALSE(fs::exists(Output("third_(new).mp4")));
  EXPECT_TRUE(opened_.empty());
  ExpectBatchCommandsEnabled();
}

// The end-of-batch actions follow a last file that converted, and not one
// that failed; a refused power-off is told to the user.
TEST_F(BatchRunTest, ActionsFollowOnlyASucceededLastFile) {
  AddRows({Source(Fixture::MovMpeg4Pcm, "good.mov"), Source(Fixture::SizeChange, "bad.ts")});
  Progress().ckShutDown->setChecked(true);
  RunBatch();
  EXPECT_EQ(RowProgress(0), QStringLiteral("100%"));
  EXPECT_EQ(RowProgress(1), QStringLiteral("Failed"));
  const QString why = main_->jobList->Model()
                          .data(main_->jobList->Model().index(1, qv::ui::jcProgress), Qt::ToolTipRole)
                          .toString();
  EXPECT_TRUE(why.contains(QStringLiteral("352x288"))) << why.toStdString();
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(powerOffs_, 0);
  ExpectBatchCommandsEnabled();
  EXPECT_TRUE(Progress().ckShutDown->isChecked());  // kept for the next batch

  // The same rows the other way round: the last file converts, while the
  // user works in another program.
  main_->jobList->Model().SetChecked(1, false);
  powerOffAnswer_ = {false, QStringLiteral("Access denied")};
  notes_.clear();
  RunBatch([] { QApplication::setActiveWindow(nullptr); });
  EXPECT_EQ(notes_, QStringList{QStringLiteral("1 of 1 file converted")});
  EXPECT_EQ(opened_.size(), 1u);
  EXPECT_EQ(powerOffs_, 1);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, QStringLiteral("The computer could not be shut down: Access denied"));
  EXPECT_EQ(boxes_.shown[0].caption, QStringLiteral("Warning"));
}

// A checked row whose source is gone by Start gets no task and shows why;
// the others keep their rows, and the batch's last task is still the last.
TEST_F(BatchRunTest, ARowThatCannotBeOpenedIsMarkedAndTheOthersConvert) {
  AddRows({Source(Fixture::MovMpeg4Pcm, "a.mov"), Source(Fixture::MovMpeg4Pcm, "b.mov"),
           Source(Fixture::MovMpeg4Pcm, "c.mov")});
  fs::remove(sources_ / "c.mov");
  RunBatch();
  EXPECT_EQ(main_->TaskRows(), (std::vector<int>{0, 1}));
  EXPECT_EQ(RowProgress(0), QStringLiteral("100%"));
  EXPECT_EQ(RowProgress(1), QStringLiteral("100%"));
  EXPECT_EQ(RowProgress(2), QStringLiteral("Failed"));
  const QString why = main_->jobList->Model()
                          .data(main_->jobList->Model().index(2, qv::ui::jcProgress), Qt::ToolTipRole)
                          .toString();
  EXPECT_TRUE(why.contains(QStringLiteral("c.mov"))) << why.toStdString();
  EXPECT_EQ(opened_.size(), 1u);
}

// A setting that cannot be used ends the Start before the window opens,
// through the application's error box; the next Start works.
TEST_F(BatchRunTest, AnErrorWhilePreparingEndsTheStart) {
  AddRows({Source(Fixture::MovMpeg4Pcm, "a.mov"), Source(Fixture::MovMpeg4Pcm, "b.mov")});
  main_->jobList->RecordOf(1)->CropLeft = 1000;  // wider than the picture
  QTest::mouseClick(main_->imgbtnStart, Qt::LeftButton);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_TRUE(boxes_.shown[0].text.contains(QStringLiteral("leaves no picture")))
      << boxes_.shown[0].text.toStdString();
  EXPECT_FALSE(main_->BatchRunning());
  EXPECT_FALSE(Progress().isVisible());
  EXPECT_TRUE(main_->imgbtnStart->isEnabled());
  EXPECT_FALSE(fs::exists(Output("a_(new).mp4")));

  main_->jobList->RecordOf(1)->CropLeft = 0;
  RunBatch();
  EXPECT_EQ(main_->TaskRows(), (std::vector<int>{0, 1}));
  for (int row : {0, 1}) EXPECT_EQ(RowProgress(row), QStringLiteral("100%"));
  // The failed Start left no empty file to take the first name.
  EXPECT_TRUE(fs::exists(Output("a_(new).mp4")));
  EXPECT_FALSE(fs::exists(Output("a_(new_1).mp4")));
}

// The accepted exit while a batch converts: the tasks stop, the progress
// window closes and Start returns; the engine's late reports change nothing.
TEST_F(BatchRunTest, ExitDuringABatchStopsIt) {
  AddRows({LongSource("long.mov"), Source(Fixture::MovMpeg4Pcm, "next.mov")});
  bool asked = false;
  RunBatch([&] {
    if (asked || Progress().lblProgress->text().isEmpty()) return;
    asked = true;
    boxes_.answer = QMessageBox::Yes;
    main_->close();
  });
  EXPECT_TRUE(asked);
  EXPECT_FALSE(main_->isVisible());
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, QStringLiteral("Do you really want to exit?"));
  QTest::qWait(200);
  EXPECT_NE(RowProgress(0), QStringLiteral("100%"));
  EXPECT_TRUE(RowProgress(1).isEmpty());
  EXPECT_FALSE(fs::exists(Output("next_(new).mp4")));
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(main_->TaskRows().empty());
  EXPECT_TRUE(main_->ConversionPreview().isNull());
}

// The lock is held only when the login manager gave one (none on a machine
// without it), and goes with Release.
TEST(SleepInhibitor, HoldsOnlyWhatItGot) {
  qv::TSleepInhibitor inhibitor;
  EXPECT_FALSE(inhibitor.Held());
  const bool got = inhibitor.Acquire(QStringLiteral("quorvex tests"), QStringLiteral("testing the lock"));
  EXPECT_EQ(inhibitor.Held(), got);
  EXPECT_EQ(inhibitor.Acquire(QStringLiteral("quorvex tests"), QStringLiteral("again")), got);
  inhibitor.Release();
  EXPECT_FALSE(inhibitor.Held());
}

}  // namespace
