// The watermark editor with a fake player: adding, moving and storing
// items, the list's order and selection, in-place editing, pictures, the
// hook's hand-over to the main thread and the finishing buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <thread>

#include "FakeCropPlayer.h"
#include "editing/qt/QtWatermarkDrawing.h"
#include "editing/ui/WaterMarkDialog.h"
#include "editing/ui/WatermarkView.h"
#include "settings/SettingsKeys.h"
#include "support/TempDir.h"
#include "widgets/MessageBoxes.h"
#include "widgets/TrackBar2.h"

namespace qv::ui {
namespace {

using test::TFakeCropPlayer;

// Fills every byte with 90, which makes a plain mid-grey BGR picture that the green crop outline
// stands out against.
TFrameBitmap Grey(int w, int h) {
  TFrameBitmap f(w, h);
  for (int y = 0; y < h; ++y) std::fill_n(f.ScanLine(y), w * 3, uint8_t{90});
  return f;
}

// One QApplication serves the suite. log_ collects what the fake player is asked to do, and each
// Open builds a new dialog.
class WaterMarkDialogTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "watermark_ui_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  // The settings file sits in the folder named by QUORVEX_DATA_DIR.
  std::string SettingsPath() const {
    return (std::filesystem::path(std::getenv("QUORVEX_DATA_DIR")) / settings::kSettingsFileName).string();
  }

  // Builds the dialog on a fake player that follows script and writes into log_. It gives the
  // dialog a fixed file, items and crop, then shows it. The file only opens once the window has
  // shown, hence the processEvents call.
  void Open(TFakeCropPlayer::TScript script, std::vector<TWmRec> items = {}, TCropMargins crop = {}) {
    dialog_ = std::make_unique<TfrmWaterMark>(std::make_unique<TFakeCropPlayer>(script, &log_),
                                              IniFile(SettingsPath()));
    dialog_->SetJob("/videos/clip.mp4", std::move(items), crop);
    dialog_->show();
    QCoreApplication::processEvents();  // the file opens once the window shows
  }
  // A 320 x 240 clip whose duration is in microseconds. The default is 10 seconds.
  static TFakeCropPlayer::TScript Clip(int64_t duration = 10'000'000) {
    TFakeCropPlayer::TScript s;
    s.width = 320;
    s.height = 240;
    s.duration = duration;
    return s;
  }

  // A picture handed over from another thread, as the decoder does, and
  // shown by the main thread.
  void DeliverFromDecoder(int64_t pts) {
    // FramesShown is read before the delivery, so the test can see it rise.
    const int before = dialog_->FramesShown();
    // The decoder thread only hands the picture over. The main thread shows it later, from its
    // event loop.
    std::thread decoder([&] { log_.player->Deliver(Grey(320, 240), pts); });
    decoder.join();
    // Polls for up to about half a second, and returns either way.
    for (int i = 0; i < 100 && dialog_->FramesShown() == before; ++i) QTest::qWait(5);
  }

  // A row must be selected, because the pointer is dereferenced without a check.
  const TWmItemRec& Selected() const { return *const_cast<TWatermarkList&>(dialog_->List()).SelectedRow(); }
  // The open in-place edit of the current row (null when none is open).
  QLineEdit* InPlaceEdit() const {
    // Returns null when the current row has no index widget, or when that widget is not a
    // QLineEdit.
    return qobject_cast<QLineEdit*>(dialog_->lsbox->indexWidget(dialog_->lsbox->currentIndex()));
  }
  // Gives the open in-place edit a text, as typing does.
  void Type(const QString& text) {
    QLineEdit* edit = InPlaceEdit();
    // If no edit is open, the test fails here and the function returns without typing.
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> c;
    // One caption for each row, in list order.
    for (const TWmItemRec& r : dialog_->List().Rows()) c.push_back(r.Caption());
    return c;
  }

  TFakeCropPlayer::TLog log_;
  std::unique_ptr<TfrmWaterMark> dialog_;
};

TEST_F(WaterMarkDialogTest, ANewTextMovedAndSpannedStoresExactlyThoseValues) {
  Open(Clip());
  EXPECT_EQ(dialog_->windowTitle(), "Water Mark");
  ASSERT_TRUE(dialog_->FileOpened());
  EXPECT_EQ(dialog_->trcRange->Max(), 10);
  EXPECT_EQ(dialog_->trcTextHoriz->Max(), 320);
  // The position bars stay disabled until an item is selected.
  EXPECT_FALSE(dialog_->trcTextHoriz->isEnabled()) << "no item yet";

  dialog_->btnAddText->click();
  ASSERT_EQ(dialog_->List().Count(), 1);
  // The defaults of a new item, centred on the view.
  const TWmItemRec& added = Selected();
  EXPECT_EQ(added.Text, "Add Text");
  EXPECT_EQ(added.Font.Size, 26);
  EXPECT_EQ(added.Font.Color, 0x0000FFu);
  EXPECT_EQ(added.BackColor, 0x008000u);
  EXPECT_TRUE(added.HasBackColor);
  EXPECT_EQ(added.TextOpacity, 125);
  // A new item spans the whole clip, from second 0 to second 10.
  EXPECT_EQ((std::array{added.StartSecond, added.EndSecond}), (std::array{0, 10}));
  const QSize measured = MeasureWatermarkText(QStringLiteral("Add Text"), added.Font);
  // The layer's centre is the view's centre, 160 and 120 in a 320 x 240 frame, give or take a
  // pixel lost when the size is halved.
  EXPECT_NEAR(added.Layer.left + added.Layer.width / 2, 160, 1);
  EXPECT_NEAR(added.Layer.top + added.Layer.height / 2, 120, 1);
  EXPECT_NE(InPlaceEdit(), nullptr) << "the new row opens for typing";

  dialog_->trcTextHoriz->SetPositionL(100);
  dialog_->trcTextVert->SetPositionL(50);
  dialog_->trcTextTran->SetPositionL(128);
  // The upper end is set before the lower one.
  dialog_->trcRange->SetPositionU(4);
  dialog_->trcRange->SetPositionL(2);
  EXPECT_EQ(dialog_->edtStart->text(), "0:00:02");
  EXPECT_EQ(dialog_->edtEnd->text(), "0:00:04");
  EXPECT_EQ(dialog_->View()->LayerPlace(Selected().Id).topLeft(), QPointF(100, 50));
  dialog_->btnOk->click();

  ASSERT_TRUE(dialog_->HasResult());
  ASSERT_EQ(dialog_->Result().size(), 1u);
  const TWmRec& r = dialog_->Result()[0];
  EXPECT_EQ(r.Kind, wkText);
  EXPECT_EQ(r.Text, "Add Text");
  // The position comes from the bars, and the size is the text's measured size.
  EXPECT_EQ((std::array{r.TextLeft, r.TextTop, r.TextWidth, r.TextHeight}),
            (std::array{100, 50, measured.width(), measured.height()}));
  EXPECT_EQ(r.TextOpacity, 128);
  EXPECT_EQ((std::array{r.StartSecond, r.EndSecond}), (std::array{2, 4}));
  // OK ends by stopping the player.
  EXPECT_EQ(log_.calls.back(), "Stop");
}

TEST_F(WaterMarkDialogTest, UpAndDownReorderRowsAndStacking) {
  Open(Clip());
  for (const char* t : {"one", "two", "three"}) {
    dialog_->btnAddText->click();
    Type(QString::fromLatin1(t));
  }
  // The row added last, "three", is still selected.
  const uint64_t three = Selected().Id;
  auto stacking = [&] {
    std::vector<int> z;
    for (const TWmItemRec& r : dialog_->List().Rows()) z.push_back(dialog_->View()->StackingOf(r.Id));
    return z;
  };
  // Stacking follows row order: row 0 is at the bottom.
  EXPECT_EQ(stacking(), (std::vector<int>{0, 1, 2}));

  // Moving a row moves its layer's stacking with it, so the stacking read in row order stays 0, 1,
  // 2.
  dialog_->btnUp->click();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"one", "three", "two"}));
  EXPECT_EQ(dialog_->List().Selected(), 1);
  EXPECT_EQ(dialog_->View()->StackingOf(three), 1);
  EXPECT_EQ(stacking(), (std::vector<int>{0, 1, 2}));
  dialog_->btnUp->click();
  dialog_->btnUp->click();  // already first: nothing changes
  EXPECT_EQ(Captions(), (std::vector<std::string>{"three", "one", "two"}));
  EXPECT_EQ(dialog_->View()->StackingOf(three), 0);
  dialog_->btnDown->click();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"one", "three", "two"}));
  EXPECT_EQ(dialog_->lsbox->currentIndex().row(), 1);
  dialog_->btnOk->click();
  ASSERT_EQ(dialog_->Result().size(), 3u);
  EXPECT_EQ(dialog_->Result()[1].Text, "three");
}

TEST_F(WaterMarkDialogTest, DeletingTheFirstRowSelectsTheNext) {
  Open(Clip());
  for (const char* t : {"one", "two", "three"}) {
    dialog_->btnAddText->click();
    Type(QString::fromLatin1(t));
  }
  // Selecting row 0 must update both the list and the model.
  dialog_->lsbox->setCurrentIndex(dialog_->lsbox->model()->index(0, 0));
  ASSERT_EQ(dialog_->List().Selected(), 0);
  const uint64_t one = Selected().Id;
  dialog_->btnDelete->click();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"two", "three"}));
  // The selection stays at index 0, which now holds "two". The view selects that row's layer.
  EXPECT_EQ(dialog_->List().Selected(), 0);
  EXPECT_EQ(dialog_->View()->SelectedLayer(), Selected().Id);
  // A removed layer reports a stacking of -1.
  EXPECT_EQ(dialog_->View()->StackingOf(one), -1) << "its layer is gone";

  dialog_->btnDelete->click();
  dialog_->btnDelete->click();
  EXPECT_EQ(dialog_->List().Count(), 0);
  EXPECT_FALSE(dialog_->View()->SelectionFrameVisible());
  EXPECT_FALSE(dialog_->trcRange->isEnabled());
  // An empty list is still a result, unlike the result of a file that did not open.
  dialog_->btnOk->click();
  EXPECT_TRUE(dialog_->HasResult());
  EXPECT_TRUE(dialog_->Result().empty());
}

TEST_F(WaterMarkDialogTest, EditingTheTextInPlaceRerendersTheLayerAtTheSameCorner) {
  Open(Clip());
  dialog_->btnAddText->click();
  dialog_->trcTextHoriz->SetPositionL(100);
  dialog_->trcTextVert->SetPositionL(50);
  // The double click opens the in-place edit of the selected row.
  dialog_->lsboxDblClick();
  const uint64_t id = Selected().Id;
  const int oldWidth = dialog_->View()->LayerImage(id).width();

  // Typing updates the item, the list model and the layer. The layer is re-rendered at the new
  // measured size with its top-left corner kept.
  Type(QStringLiteral("A much longer caption"));
  EXPECT_EQ(Selected().Text, "A much longer caption");
  EXPECT_EQ(dialog_->lsbox->model()->index(0, 0).data().toString(), "A much longer caption");
  const QSize measured = MeasureWatermarkText(QStringLiteral("A much longer caption"), Selected().Font);
  EXPECT_GT(measured.width(), oldWidth);
  EXPECT_EQ(dialog_->View()->LayerImage(id).size(), measured);
  EXPECT_EQ(dialog_->View()->LayerPlace(id), QRectF(QPointF(100, 50), QSizeF(measured)));

  // An empty text keeps the old caption and layer.
  Type(QString());
  EXPECT_EQ(Selected().Text, "A much longer caption");
  EXPECT_EQ(dialog_->View()->LayerImage(id).size(), measured);

  // The look controls re-render the same layer at the same corner.
  dialog_->rb2->click();
  EXPECT_FALSE(Selected().HasBackColor);
  EXPECT_EQ(dialog_->View()->LayerImage(id).pixelColor(0, 0).alpha(), 0);
  dialog_->suiFontSizeCmb->setCurrentIndex(dialog_->suiFontSizeCmb->findText(QStringLiteral("40")));
  // Setting the combo box's index does not call the handler here, so the test calls it itself.
  dialog_->suiFontSizeCmbChange();
  EXPECT_EQ(Selected().Font.Size, 40);
  EXPECT_GT(dialog_->View()->LayerImage(id).height(), measured.height());
  EXPECT_EQ(dialog_->View()->LayerPlace(id).topLeft(), QPointF(100, 50));
}

TEST_F(WaterMarkDialogTest, APictureKeepsItsBmpSizeAndDisablesTheTextControls) {
  test::TempDir dir{"qvwmpic"};
  const QString file = QString::fromStdString((dir / "logo.bmp").string());
  // A 37 x 23 red BMP is written so that its size can be checked once loaded.
  QImage logo(37, 23, QImage::Format_RGB888);
  logo.fill(Qt::red);
  ASSERT_TRUE(logo.save(file, "BMP"));
  Open(Clip());
  // Replaces the file dialog, so the test picks the file without any user input.
  dialog_->AskPictureFile = [&] { return file; };
  dialog_->btnAddImage->click();
  ASSERT_EQ(dialog_->List().Count(), 1);
  EXPECT_EQ(Selected().Caption(), file.toStdString());
  EXPECT_EQ(dialog_->View()->LayerImage(Selected().Id).size(), QSize(37, 23));
  // The text-look controls are off for a picture row. The position bars stay on.
  for (QWidget* w : std::initializer_list<QWidget*>{
           dialog_->rb1, dialog_->rb2, dialog_->suiColorBoxbackground, dialog_->suiColorBoxcmb,
           dialog_->suiFontCmb, dialog_->suiFontSizeCmb, dialog_->suiChkBold})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_TRUE(dialog_->trcTextHoriz->isEnabled());
  dialog_->lsboxDblClick();
  EXPECT_EQ(InPlaceEdit(), nullptr) << "a picture row has no text to edit";

  // Cancelling the file dialog adds nothing; a file that is no picture is refused.
  dialog_->AskPictureFile = [] { return QString(); };
  dialog_->btnAddImage->click();
  // Answers the refusal's message box with Ok so it cannot block the test. The hook is removed
  // afterwards.
  SetMessageHook([](const TMessageRequest&) { return QMessageBox::Ok; });
  EXPECT_FALSE(dialog_->AddPicture(QString::fromStdString((dir / "none.bmp").string())));
  SetMessageHook(nullptr);
  EXPECT_EQ(dialog_->List().Count(), 1);

  dialog_->btnOk->click();
  ASSERT_EQ(dialog_->Result().size(), 1u);
  const TWmRec& r = dialog_->Result()[0];
  EXPECT_EQ(r.Kind, wkImage);
  EXPECT_EQ((std::array{r.ImageWidth, r.ImageHeight}), (std::array{37, 23}));
  // A new picture gets opacity 125, the same default as a new text.
  EXPECT_EQ(r.ImageOpacity, 125);
}

TEST_F(WaterMarkDialogTest, StoredItemsComeBackAndTheHookShowsThemOnlyInTheirSpan) {
  TWmRec text = TWmRec::NewText(10);
  text.Text = "stored";
  text.TextLeft = 12, text.TextTop = 34, text.TextWidth = 50, text.TextHeight = 20;
  text.StartSecond = 2, text.EndSecond = 4;
  // The size box shows a size that is not in its list as its text.
  text.Font.Size = 90;  // beyond the size box's list
  Open(Clip(), {text}, TCropMargins{10, 10, 10, 10});
  EXPECT_EQ(dialog_->suiFontSizeCmb->currentText(), "90");
  ASSERT_EQ(dialog_->List().Count(), 1);
  const uint64_t id = Selected().Id;
  // A stored item keeps its stored rectangle and is not measured again.
  EXPECT_EQ(dialog_->View()->LayerPlace(id), QRectF(12, 34, 50, 20));
  EXPECT_EQ(dialog_->trcTextHoriz->PositionL(), 12);
  EXPECT_EQ((std::array{dialog_->trcRange->PositionL(), dialog_->trcRange->PositionU()}), (std::array{2, 4}));

  // 3.4 seconds falls inside the span from 2 to 4, so the layer shows and the time label reads
  // 0:00:03.
  DeliverFromDecoder(3'400'000);
  EXPECT_EQ(dialog_->FramesShown(), 1);
  // The job's crop as a green outline on the picture.
  const QImage frame = dialog_->View()->FrameImage();
  // The crop of 10 on each side shows as green columns at x 10 and x 310 (320 - 10). The inside
  // keeps the grey 90.
  EXPECT_EQ(frame.pixelColor(10, 120), QColor(0, 0x80, 0));
  EXPECT_EQ(frame.pixelColor(310, 120), QColor(0, 0x80, 0));
  EXPECT_EQ(frame.pixelColor(160, 120), QColor(90, 90, 90));
  EXPECT_TRUE(dialog_->View()->LayerVisible(id));
  EXPECT_EQ(dialog_->lblTime->text(), "0:00:03");
  // 5 seconds is past the span's end, so the layer hides and the preview bar moves to 5.
  DeliverFromDecoder(5'000'000);
  EXPECT_FALSE(dialog_->View()->LayerVisible(id));
  EXPECT_EQ(dialog_->trcPreview->PositionL(), 5);

  // The end of the file: the view keeps its last picture from then on.
  dialog_->DEZodizuState(TCropPlayState::End);
  EXPECT_TRUE(dialog_->imgbtnPlay->isEnabled());
  std::thread decoder([&] { log_.player->Deliver(Grey(320, 240), 3'000'000); });
  decoder.join();
  // Leaves the event loop time to show the picture if it were going to.
  QTest::qWait(20);
  EXPECT_EQ(dialog_->FramesShown(), 2);

  // Cancel hands back no result.
  dialog_->btnCancelClick();
  EXPECT_FALSE(dialog_->HasResult());
}

TEST_F(WaterMarkDialogTest, AFileThatCannotBeOpenedStoresNothing) {
  TWmRec text = TWmRec::NewText(10);
  text.Text = "kept";
  TFakeCropPlayer::TScript script = Clip();
  script.opens = false;
  Open(script, {text});
  EXPECT_FALSE(dialog_->FileOpened());
  EXPECT_FALSE(dialog_->btnOk->isEnabled());
  EXPECT_FALSE(dialog_->btnAddText->isEnabled());
  // btnOkClick is called directly because the OK button is disabled. No result keeps the job's
  // stored items.
  dialog_->btnOkClick();
  EXPECT_FALSE(dialog_->HasResult()) << "the stored items would be replaced by an empty list";
}

TEST_F(WaterMarkDialogTest, AClipShorterThanASecondHasASpanOfSecondZero) {
  Open(Clip(400'000));
  // 0.4 seconds holds no whole second, so both bars have a maximum of 0.
  EXPECT_EQ(dialog_->trcRange->Max(), 0);
  EXPECT_EQ(dialog_->trcPreview->Max(), 0);
  dialog_->btnAddText->click();
  dialog_->btnStartUpEndUpClick();
  dialog_->btnStartUp1Click();
  // A picture at 0.2 seconds falls in second 0, which the span from 0 to 0 includes, so the layer
  // shows.
  DeliverFromDecoder(200'000);
  EXPECT_EQ(dialog_->trcPreview->PositionL(), 0);
  EXPECT_TRUE(dialog_->View()->LayerVisible(Selected().Id));
  dialog_->btnOk->click();
  ASSERT_EQ(dialog_->Result().size(), 1u);
  EXPECT_EQ((std::array{dialog_->Result()[0].StartSecond, dialog_->Result()[0].EndSecond}),
            (std::array{0, 0}));
}

TEST_F(WaterMarkDialogTest, DraggingALayerMovesItAndThePositionBarsFollow) {
  Open(Clip());
  // At its size hint the view is 480 x 360, and the frame delivered next fills it.
  dialog_->resize(dialog_->sizeHint());
  DeliverFromDecoder(0);
  dialog_->btnAddText->click();
  dialog_->trcTextHoriz->SetPositionL(100);
  dialog_->trcTextVert->SetPositionL(50);
  TWatermarkView* view = dialog_->View();
  const uint64_t id = Selected().Id;
  // The 320 x 240 frame fills the 480 x 360 view: 1.5 view pixels a frame pixel.
  const QPoint from = view->mapFromScene(QPointF(110, 60));
  // 30 and 15 view pixels at 1.5 to a frame pixel are 20 and 10 frame pixels, which moves the
  // corner to 120 and 60.
  const QPoint to = from + QPoint(30, 15);
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(view->viewport()->mapToGlobal(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &e);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::NoButton);
  EXPECT_EQ(view->LayerPlace(id).topLeft(), QPointF(120, 60));
  EXPECT_EQ(dialog_->trcTextHoriz->PositionL(), 120);
  EXPECT_EQ(dialog_->edtTextVert->text(), "60");

  // Pressing another layer selects its row.
  dialog_->btnAddText->click();
  // The second layer goes to 0 and 200, away from the point pressed next.
  dialog_->trcTextHoriz->SetPositionL(0);
  dialog_->trcTextVert->SetPositionL(200);
  // Frame point 121, 61 lies inside the first layer, now at 120 and 60, so pressing there selects
  // row 0.
  send(QEvent::MouseButtonPress, view->mapFromScene(QPointF(121, 61)), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, view->mapFromScene(QPointF(121, 61)), Qt::NoButton);
  EXPECT_EQ(dialog_->List().Selected(), 0);
  EXPECT_EQ(view->SelectedLayer(), id);
  EXPECT_EQ(dialog_->lsbox->currentIndex().row(), 0);
}

TEST_F(WaterMarkDialogTest, PressingThePositionBarPausesSeeksAndPlaysOn) {
  Open(Clip());
  TTrackBar2* bar = dialog_->trcPreview;
  bar->resize(206, bar->height());
  // The pointer counts against the width less 6, so 100 / 200 of 10 seconds gives second 5, a seek
  // to 5,000,000 microseconds.
  const QPoint at(100, bar->height() / 2);  // 100 / (206 - 6) of the bar: second 5
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(bar->mapToGlobal(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(bar->mapToGlobal(at)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &release);
  ASSERT_FALSE(log_.seeks.empty());
  EXPECT_EQ(log_.seeks.front(), 5'000'000);
  // The seek happens with the player paused.
  EXPECT_EQ(log_.calls.back(), "Pause");
  // Pictures arriving meanwhile do not move the bar.
  DeliverFromDecoder(1'000'000);
  EXPECT_EQ(bar->PositionL(), 5);
  // About 700 milliseconds later the player is told to resume.
  QTest::qWait(700);
  EXPECT_EQ(log_.calls.back(), "Resume");
}

}  // namespace
}  // namespace qv::ui
