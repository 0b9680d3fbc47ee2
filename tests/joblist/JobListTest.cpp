// The job list on its own: adding through the open dialog and by dropping,
// removing, clearing, check boxes, the drawn rows and the play request.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>

#include "JobListTestSupport.h"
#include "app/core/Folders.h"
#include "app/joblist/JobListDelegate.h"
#include "app/joblist/JobListView.h"
#include "app/jobs/BatchStart.h"
#include "app/qtsupport/QtDispatcher.h"
#include "engine/component/ConvertEngine.h"

namespace {

namespace fs = std::filesystem;
using qv::test::Fixture;
using qv::test::WaitUntil;
using qv::ui::TJobList;
using qv::ui::TJobListModel;

// Counts the times a widget was shown.
struct TShowRecorder : QObject {
  // Counts every Show event the filtered widget receives; the progress-strip test waits until it
  // is above zero, which tells it the strip appeared at least once.
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++count;
    // Returning false only observes the event: the widget still gets its Show and handles it as
    // usual.
    return false;
  }
};

// Each test gets a fresh TJobList of its own, sized and shown, on top of the base's settings file,
// output folder and answered open dialog.
class JobListTest : public qv::test::JobListTestBase {
 protected:
  void SetUp() override {
    JobListTestBase::SetUp();
    list_ = std::make_unique<TJobList>(global_);
    list_->resize(520, 300);
    // Showing the list and waiting for it to be exposed gives the view a real layout, so
    // visualRect, grab, key clicks and mouse clicks act on painted rows.
    list_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list_.get()));
  }
  void TearDown() override {
    // The list is destroyed before the base TearDown removes the dialog hook, so it goes while the
    // hook and the output folder it was built with still exist.
    list_.reset();
    JobListTestBase::TearDown();
  }
  TJobListModel& Model() { return list_->Model(); }
  // Reads the display text of a cell; an index outside the model is invalid and gives an empty
  // QString.
  QString Cell(int row, int column) { return Model().index(row, column).data().toString(); }
  // Adds the three fixtures in this order through the answered dialog. A failed ASSERT here ends
  // only this helper, so callers check the row count again when it matters.
  void AddThree() {
    answer_ = {Path(Fixture::MovMpeg4Pcm), Path(Fixture::Mp4H264Aac), Path(Fixture::WavAudio)};
    AddAndWait(*list_);
    ASSERT_EQ(Model().RowCount(), 3);
  }

  // Handed to the list and, in the Start test, to TBatchStart as well.
  TGlobalObject global_;
  std::unique_ptr<TJobList> list_;
};

TEST_F(JobListTest, TheSameFileTwiceInOneSelectionAddsOneRow) {
  // One dialog answer that names the same file twice must still give one row.
  answer_ = {Path(Fixture::MovMpeg4Pcm), Path(Fixture::MovMpeg4Pcm)};
  AddAndWait(*list_);
  EXPECT_EQ(Model().RowCount(), 1);
  // Adding it again later adds nothing either.
  AddAndWait(*list_);
  EXPECT_EQ(Model().RowCount(), 1);

  // The dialog: QuickTime files first (either letter case), then the media
  // files the libraries read, then everything; it reopens where the user
  // chose last.
  ASSERT_EQ(requests_.size(), 2u);
  // requests_ grows by one per dialog opening; entry 0 is the first Add's request.
  const QStringList& filters = requests_[0].filters;
  ASSERT_EQ(filters.size(), 3);
  EXPECT_EQ(filters[0], QStringLiteral("Quick Time files (*.mov,*.qt) (*.mov *.qt *.MOV *.QT)"));
  EXPECT_TRUE(filters[1].startsWith(QStringLiteral("All media files (")));
  // Each pattern ends in a space, so it matches a whole pattern in the list rather than the start
  // of a longer one, and upper-case forms are expected as well as lower-case.
  for (const char* pattern : {"*.mp4 ", "*.MP4 ", "*.wav ", "*.mpg "})
    EXPECT_TRUE(filters[1].contains(QLatin1String(pattern))) << pattern;
  EXPECT_EQ(filters[2], QStringLiteral("All files (*)"));
  // The second opening starts in the folder of the file chosen the first time.
  EXPECT_EQ(requests_[1].folder.toStdString(),
            qv::test::FixturePath(Fixture::MovMpeg4Pcm).parent_path().string());
}

TEST_F(JobListTest, ThreeFilesAddThreeRowsWithTheirDestinationNames) {
  QSignalSpy finished(list_.get(), &TJobList::addingFinished);
  // Before the first row the model has no columns and the header is hidden.
  EXPECT_EQ(Model().columnCount(), 0);
  EXPECT_TRUE(list_->View()->isHeaderHidden());
  AddThree();
  ASSERT_EQ(finished.count(), 1);
  // The signal's argument is the number of rows added, here 3.
  EXPECT_EQ(finished[0][0].toInt(), 3);

  // The columns came with the first row.
  ASSERT_EQ(Model().columnCount(), 5);
  EXPECT_FALSE(list_->View()->isHeaderHidden());
  QStringList captions;
  for (int c = 0; c < 5; ++c) captions << Model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  EXPECT_EQ(captions, QStringList({"Source", "Length", "Trimmed Length", "Destination File", "Progress"}));
  // The Length column is 65 pixels wide.
  EXPECT_EQ(list_->View()->header()->sectionSize(1), 65);

  // Two sources named "clip" get different destinations; every name ends
  // in the format's extension, as Start writes it.
  const char* names[] = {"clip_(new).mp4", "clip_(new_1).mp4", "tone_(new).mp4"};
  // files[r] lines up with names[r]: the first two sources are both named clip, so the second gets
  // the _1 suffix and the wav becomes tone_(new).mp4.
  const Fixture files[] = {Fixture::MovMpeg4Pcm, Fixture::Mp4H264Aac, Fixture::WavAudio};
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(Cell(r, 0), Path(files[r]));
    // Each fixture lasts 3 seconds, and with no trim both length columns show 3.
    EXPECT_EQ(Cell(r, 1), QStringLiteral("3"));
    EXPECT_EQ(Cell(r, 2), QStringLiteral("3"));
    EXPECT_EQ(Cell(r, 3), QLatin1String(names[r]));
    // The Progress column stays empty until a batch runs.
    EXPECT_EQ(Cell(r, 4), QString());
    EXPECT_TRUE(Model().IsChecked(r));
    const TlvFilesRecord* record = list_->RecordOf(r);
    ASSERT_NE(record, nullptr);
    // Slot is the file's position in the dialog's answer, which equals the row only while no file
    // was skipped.
    EXPECT_EQ(record->Slot, r);
    EXPECT_EQ(record->FileName, Path(files[r]).toStdString());
    // Destinations go to out_, the output folder the base wrote into the settings file.
    EXPECT_EQ(record->OutputFile, (out_.path() / names[r]).string());
    EXPECT_EQ(record->DurationSeconds, 3);
    EXPECT_EQ(record->ZoomMode, "full");
    EXPECT_EQ(record->TrimStart, 0);
    EXPECT_EQ(record->Brightness, kNeutralBrightness);
    EXPECT_TRUE(record->WaterMarks.empty());
  }
  // A row past the end gives a null record instead of failing.
  EXPECT_EQ(list_->RecordOf(3), nullptr);
  EXPECT_EQ(list_->SelectedRow(), 0);
  EXPECT_EQ(list_->View()->currentIndex().row(), 0);

  // The tooltip tells the source's facts and what the output may weigh.
  const QString tip = Model().index(0, 2).data(Qt::ToolTipRole).toString();
  EXPECT_TRUE(tip.contains(QStringLiteral("Video: mpeg4, 320x240, 25 fps"))) << tip.toStdString();
  EXPECT_TRUE(
      tip.contains(QStringLiteral("Destination: ") + QString::fromStdString(list_->RecordOf(0)->OutputFile)));
  EXPECT_TRUE(tip.contains(QStringLiteral("Estimated output size: about "))) << tip.toStdString();
}

TEST_F(JobListTest, AFileOfUnknownDurationShowsZero) {
  // A bare H.264 stream has no container duration, so the prober cannot report one.
  const fs::path raw = out_.path() / "raw.h264";
  qv::test::MediaSpec spec;
  spec.container = "h264";
  spec.videoCodec = "libx264";
  spec.durationSec = 1;
  qv::test::WriteTestMedia(spec, raw);
  answer_ = {QString::fromStdString(raw.string())};
  AddAndWait(*list_);
  ASSERT_EQ(Model().RowCount(), 1);
  // Duration -1 is kept in the source, but both columns and the record show 0.
  EXPECT_EQ(Model().SourceOf(0)->Duration, -1);
  EXPECT_EQ(Cell(0, 1), QStringLiteral("0"));
  EXPECT_EQ(Cell(0, 2), QStringLiteral("0"));
  EXPECT_EQ(list_->RecordOf(0)->DurationSeconds, 0);
}

TEST_F(JobListTest, RemovingARowSelectsTheRowInItsPlaceOrTheNewLastRow) {
  AddThree();
  QSignalSpy stop(list_.get(), &TJobList::stopPreviewRequested);
  // Removing the last of three rows selects the new last row, 1.
  list_->SelectRow(2);
  list_->RemoveSelected();
  ASSERT_EQ(Model().RowCount(), 2);
  EXPECT_EQ(list_->SelectedRow(), 1);
  EXPECT_EQ(list_->View()->currentIndex().row(), 1);

  // Removing row 0 of two moves the Mp4H264Aac row into its place, and that row becomes selected.
  list_->SelectRow(0);
  list_->RemoveSelected();
  ASSERT_EQ(Model().RowCount(), 1);
  EXPECT_EQ(Cell(0, 0), Path(Fixture::Mp4H264Aac));
  EXPECT_EQ(list_->SelectedRow(), 0);
  // No stop-preview request while rows remain.
  EXPECT_EQ(stop.count(), 0);
}

// The only row is selected on adding, so RemoveSelected removes it without a SelectRow call.
TEST_F(JobListTest, RemovingTheOnlyRowEmptiesTheListRemovesTheColumnsAndStopsThePreview) {
  answer_ = {Path(Fixture::MovMpeg4Pcm)};
  AddAndWait(*list_);
  ASSERT_EQ(Model().RowCount(), 1);
  QSignalSpy stop(list_.get(), &TJobList::stopPreviewRequested);
  QSignalSpy selection(list_.get(), &TJobList::selectionChanged);
  list_->RemoveSelected();
  EXPECT_EQ(Model().RowCount(), 0);
  EXPECT_EQ(Model().columnCount(), 0);
  EXPECT_TRUE(list_->View()->isHeaderHidden());
  EXPECT_EQ(list_->SelectedRow(), -1);
  EXPECT_EQ(stop.count(), 1);
  ASSERT_FALSE(selection.isEmpty());
  // The last selection change carries -1, meaning no row.
  EXPECT_EQ(selection.back()[0].toInt(), -1);
}

TEST_F(JobListTest, RemoveAndClearDoNothingOnAnEmptyListOrWithoutASelection) {
  QSignalSpy stop(list_.get(), &TJobList::stopPreviewRequested);
  QSignalSpy count(list_.get(), &TJobList::rowCountChanged);
  // On an empty list neither call emits anything.
  list_->RemoveSelected();
  list_->ClearAll();
  EXPECT_EQ(stop.count(), 0);
  EXPECT_EQ(count.count(), 0);

  AddThree();
  // AddThree emitted rowCountChanged; clearing the spy isolates the remove that follows.
  count.clear();
  // Passing -1 clears the selection, so RemoveSelected has nothing to remove.
  list_->SelectRow(-1);
  list_->RemoveSelected();
  EXPECT_EQ(Model().RowCount(), 3);
  EXPECT_EQ(count.count(), 0);

  list_->ClearAll();
  EXPECT_EQ(Model().RowCount(), 0);
  EXPECT_EQ(Model().columnCount(), 0);
  EXPECT_TRUE(list_->View()->isHeaderHidden());
  // Only the ClearAll of the filled list asked to stop the preview: one request across all four
  // calls.
  EXPECT_EQ(stop.count(), 1);
}

TEST_F(JobListTest, ANonMediaFileOrAFolderInTheSelectionIsSkippedAndTheOthersAreAdded) {
  QSignalSpy log(list_.get(), &TJobList::logLine);
  // The list's own output folder stands in the answer as a directory picked from the dialog.
  answer_ = {Path(Fixture::MovMpeg4Pcm), Path(Fixture::NotMedia),
             QString::fromStdString(out_.path().string()), Path(Fixture::WavAudio)};
  AddAndWait(*list_);
  ASSERT_EQ(Model().RowCount(), 2);
  EXPECT_EQ(Cell(0, 0), Path(Fixture::MovMpeg4Pcm));
  EXPECT_EQ(Cell(1, 0), Path(Fixture::WavAudio));
  // The wav was fourth in the answer, so its Slot is 3 although it is row 1.
  EXPECT_EQ(list_->RecordOf(1)->Slot, 3);
  // One log line per skipped entry, in answer order: the non-media file by its path, then the
  // folder.
  ASSERT_EQ(log.count(), 2);
  EXPECT_TRUE(log[0][0].toString().contains(Path(Fixture::NotMedia)));
  EXPECT_TRUE(log[1][0].toString().contains(QStringLiteral("a folder")));
}

TEST_F(JobListTest, DroppingTwoFilesAndAFolderAddsTheFilesAndTheFoldersMediaFiles) {
  qv::test::TempDir folder{"qvdrop"};
  fs::create_directories(folder / "sub");
  fs::copy_file(qv::test::FixturePath(Fixture::Mp3Audio), folder / "b-tone.mp3");
  fs::copy_file(qv::test::FixturePath(Fixture::VideoOnly), folder / "sub" / "a-video.MP4");
  fs::copy_file(qv::test::FixturePath(Fixture::MovMpeg4Pcm), folder / ".hidden.mov");
  // Besides two media files, the folder holds a hidden .mov and a text file; neither is expected
  // to become a row.
  std::ofstream(folder / "notes.txt") << "not a clip\n";

  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(Path(Fixture::MovMpeg4Pcm)),
                QUrl::fromLocalFile(QString::fromStdString(folder.path().string())),
                QUrl::fromLocalFile(Path(Fixture::WavAudio))});
  QWidget* target = list_->View()->viewport();
  // The drag enter must be accepted for the viewport to take the drop that follows.
  QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  EXPECT_TRUE(drop.isAccepted());
  // Adding runs asynchronously after the drop, so the test waits until it ends.
  ASSERT_TRUE(WaitUntil([&] { return !list_->IsAdding(); }));

  // In the dropped order, the folder's media files in name order in its place.
  ASSERT_EQ(Model().RowCount(), 4);
  EXPECT_EQ(Cell(0, 0), Path(Fixture::MovMpeg4Pcm));
  EXPECT_EQ(Cell(1, 0).toStdString(), (folder / "b-tone.mp3").string());
  EXPECT_EQ(Cell(2, 0).toStdString(), (folder / "sub" / "a-video.MP4").string());
  EXPECT_EQ(Cell(3, 0), Path(Fixture::WavAudio));

  // Something that is no file is refused.
  QMimeData text;
  text.setText(QStringLiteral("hello"));
  QDragEnterEvent refused(QPoint(40, 40), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &refused);
  EXPECT_FALSE(refused.isAccepted());
}

TEST_F(JobListTest, TheDeleteKeyRemovesTheSelectedRowAndSpaceTogglesItsCheckBox) {
  AddThree();
  // The view needs the focus for key clicks to reach it.
  list_->View()->setFocus();
  list_->SelectRow(1);
  // Space toggles the selected row's box, so two presses leave it checked again.
  QTest::keyClick(list_->View(), Qt::Key_Space);
  EXPECT_FALSE(Model().IsChecked(1));
  QTest::keyClick(list_->View(), Qt::Key_Space);
  EXPECT_TRUE(Model().IsChecked(1));

  // Delete removes row 1; the wav moves up into row 1 and stays selected.
  QTest::keyClick(list_->View(), Qt::Key_Delete);
  ASSERT_EQ(Model().RowCount(), 2);
  EXPECT_EQ(Cell(1, 0), Path(Fixture::WavAudio));
  EXPECT_EQ(list_->SelectedRow(), 1);
}

TEST_F(JobListTest, AClickOnTheCheckBoxTogglesItAndOnlyCheckedRowsGoToStart) {
  AddThree();
  const QRect cell = list_->View()->visualRect(Model().index(1, 0));
  // CheckRect places the box inside the cell's rectangle; a click at its centre toggles it.
  const QPoint box = qv::ui::TJobListDelegate::CheckRect(cell).center();
  QTest::mouseClick(list_->View()->viewport(), Qt::LeftButton, Qt::NoModifier, box);
  EXPECT_FALSE(Model().IsChecked(1));
  // A click beside the box selects the row and leaves the box alone.
  QTest::mouseClick(list_->View()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center() + QPoint(30, 0));
  EXPECT_FALSE(Model().IsChecked(1));
  EXPECT_EQ(list_->SelectedRow(), 1);

  // JobRows hands Start each row's checked state, caption (the source path) and the list's own
  // record pointer.
  const std::vector<TJobRow> rows = Model().JobRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[0].Checked);
  EXPECT_FALSE(rows[1].Checked);
  EXPECT_EQ(rows[2].Caption, Path(Fixture::WavAudio).toStdString());
  EXPECT_EQ(rows[2].Record, list_->RecordOf(2));
}

TEST_F(JobListTest, StartWritesTheDestinationItUsesIntoTheRecordAndTheColumn) {
  AddThree();
  // A file made since the row was added takes the name it showed.
  std::ofstream(out_.path() / "clip_(new).mp4") << "x";
  TConvertEngine engine;
  // The engine loads its libraries from the LibAV folder next to the executable.
  ASSERT_TRUE(engine.LoadLibraries(qv::ExecutableFolder() + "LibAV"));
  TBatchStart start(engine, global_);
  start.PrepareRows(Model().JobRows());
  // Start's chosen destinations are written back into the records and the column.
  Model().ApplyStartResults(start.RowResults());
  const std::string used = start.RowResults()[0]->OutputFile;
  EXPECT_NE(used, (out_.path() / "clip_(new).mp4").string());
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(list_->RecordOf(r)->OutputFile, start.RowResults()[static_cast<size_t>(r)]->OutputFile);
    // The column shows only the file name of the full OutputFile path.
    EXPECT_EQ(Cell(r, 3).toStdString(), fs::path(list_->RecordOf(r)->OutputFile).filename().string());
  }
  // Releases the tasks PrepareRows prepared.
  engine.ClearTasks();
}

TEST_F(JobListTest, RowsAreDrawnInAlternatingColoursWithTheSelectionFramedAndTheBoxes) {
  // The empty list shows its picture, not a blank area.
  const QImage empty = list_->View()->viewport()->grab().toImage();
  QSet<QRgb> colours;
  // Sampling every third pixel keeps this cheap; more than five distinct colours means the empty
  // list painted a picture.
  for (int y = 0; y < empty.height(); y += 3)
    for (int x = 0; x < empty.width(); x += 3) colours.insert(empty.pixel(x, y));
  EXPECT_GT(colours.size(), 5);

  AddThree();
  Model().SetChecked(2, false);
  list_->SelectRow(0);
  const QImage image = list_->View()->viewport()->grab().toImage();
  // The selected row's colours depend on whether the view has the focus, so the expected values
  // follow it.
  const bool focused = list_->View()->hasFocus();
  auto at = [&](int row, int column, int dx, int dy) {
    const QRect r = list_->View()->visualRect(Model().index(row, column));
    // ORing in 0xFF000000 makes the pixel opaque, so only the colour is compared.
    return QColor(image.pixel(r.left() + dx, r.top() + dy)).rgb() | 0xFF000000u;
  };
  // Column 1's text is right-aligned: its left part shows the background.
  EXPECT_EQ(at(0, 1, 4, 8), focused ? 0xFFB9CCEC : 0xFFE5ECF8);
  EXPECT_EQ(at(0, 1, 4, 0), focused ? 0xFF7AA0DA : 0xFF98B5E2);
  EXPECT_EQ(at(1, 1, 4, 8), 0xFFE2E6F6);
  EXPECT_EQ(at(2, 1, 4, 8), 0xFFFFFFFFu);

  // The boxes: a 2-pixel black line; a tick inside the checked one only.
  auto darkInside = [&](int row) {
    const QRect box = qv::ui::TJobListDelegate::CheckRect(list_->View()->visualRect(Model().index(row, 0)))
                          .adjusted(2, 2, -2, -2);
    int dark = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) dark += qGray(image.pixel(x, y)) < 100;
    return dark;
  };
  const QRect box1 = qv::ui::TJobListDelegate::CheckRect(list_->View()->visualRect(Model().index(1, 0)));
  // Two corners, the pixel diagonally inside the top-left one (the border's second pixel) and a
  // point 5 pixels left of the centre are all expected black in the checked box.
  for (const QPoint p :
       {box1.topLeft(), box1.topLeft() + QPoint(1, 1), box1.bottomRight(), box1.center() - QPoint(5, 0)})
    EXPECT_EQ(image.pixel(p) | 0xFF000000u, 0xFF000000u) << p.x() << "," << p.y();
  EXPECT_GT(darkInside(1), 5);
  // Row 2 was unchecked, so nothing inside its box is dark.
  EXPECT_EQ(darkInside(2), 0);
}

TEST_F(JobListTest, APlayRequestMadeOnTheEmptyListPlaysTheFirstAddedRowOnce) {
  QSignalSpy play(list_.get(), &TJobList::playWhenAdded);
  // The request is made while the list is empty and stays pending until rows arrive.
  list_->RequestPlayWhenAdded();
  // Cancel in the dialog keeps the request.
  answer_ = {};
  AddAndWait(*list_);
  EXPECT_EQ(play.count(), 0);
  EXPECT_TRUE(list_->PlayWhenAddedPending());

  answer_ = {Path(Fixture::MovMpeg4Pcm), Path(Fixture::WavAudio)};
  AddAndWait(*list_);
  ASSERT_EQ(play.count(), 1);
  // Two rows were added, but play is asked once, for row 0.
  EXPECT_EQ(play[0][0].toInt(), 0);
  EXPECT_FALSE(list_->PlayWhenAddedPending());

  answer_ = {Path(Fixture::Mp4H264Aac)};
  AddAndWait(*list_);
  // The request was spent, so a later add does not play.
  EXPECT_EQ(play.count(), 1);
}

TEST_F(JobListTest, ManyFilesShowTheProgressAndClearDropsTheFilesStillWaiting) {
  QStringList many;
  // 3 rounds of 4 fixtures give 12 copies whose copy0/copy1/copy2 prefixes keep every name
  // distinct.
  for (int i = 0; i < 3; ++i)
    for (Fixture f : {Fixture::MovMpeg4Pcm, Fixture::Mp4H264Aac, Fixture::WavAudio, Fixture::Mp3Audio}) {
      const fs::path copy =
          out_.path() / ("copy" + std::to_string(i) + qv::test::FixturePath(f).filename().string());
      fs::copy_file(qv::test::FixturePath(f), copy);
      many << QString::fromStdString(copy.string());
    }
  // More than a few files show the progress strip under the list.
  auto* strip = list_->findChild<QWidget*>(QStringLiteral("jobAddProgress"));
  ASSERT_NE(strip, nullptr);
  TShowRecorder shown;
  strip->installEventFilter(&shown);

  QSignalSpy finished(list_.get(), &TJobList::addingFinished);
  list_->AddPaths(many, false);
  // Waiting for the strip to show makes the ClearAll below land while files are still being added.
  ASSERT_TRUE(WaitUntil([&] { return shown.count > 0; }));
  list_->ClearAll();
  // ClearAll ends the adding at once and reports it finished once.
  EXPECT_FALSE(list_->IsAdding());
  EXPECT_EQ(finished.count(), 1);
  // The 300 ms pause gives any result still in flight time to arrive; none may add a row.
  QTest::qWait(300);
  EXPECT_EQ(Model().RowCount(), 0);
  EXPECT_FALSE(strip->isVisible());
}

// Going away after adding files: the prober (whose component delivers
// what is still pending while it goes) ends while the rows and their view
// are still whole, so no event reaches a view whose model has gone.
TEST_F(JobListTest, GoingAwayAfterAddingLeavesNoViewWithoutItsRows) {
  // The program's dispatcher: main-thread calls are delivered from Qt's
  // event loop.
  qv::TQtDispatcher dispatcher;
  // Main-thread calls go through Qt's event loop here, as they do in the program.
  qv::SetMainThreadDispatcher(&dispatcher);
  answer_ = {Path(Fixture::MovMpeg4Pcm), Path(Fixture::WavAudio)};
  AddAndWait(*list_);
  ASSERT_EQ(Model().RowCount(), 2);
  // The handler is a capture-less lambda converted to a function pointer, so it can reach only a
  // static list.
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
  // Destroying the list ends the prober while rows and view still exist; the 50 ms wait lets
  // queued deliveries run.
  list_.reset();
  QTest::qWait(50);
  // The previous handler is restored before the dispatcher is unset.
  qInstallMessageHandler(previous);
  qv::SetMainThreadDispatcher(nullptr);
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

}  // namespace
