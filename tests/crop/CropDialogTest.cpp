// The crop dialog with a fake player: fitting, margins and their rules,
// dragging, the output preview, Auto, the finishing buttons and the
// player's controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <filesystem>
#include <thread>

#include "FakeCropPlayer.h"
#include "editing/ui/CropDialog.h"
#include "editing/ui/PictureView.h"
#include "editing/ui/RectTracker.h"
#include "settings/SettingsKeys.h"

namespace qv::ui {
namespace {

using test::TFakeCropPlayer;

// A grey picture with a red band of `band` pixels on the left and black
// bars above and below.
TFrameBitmap Picture(int w, int h, int band = 0, int barTop = 0, int barBottom = 0, uint8_t grey = 100) {
  // Each pixel is three bytes in blue, green, red order, so setting p[2] alone makes the band red;
  // bar pixels are skipped and keep the bitmap's starting value.
  TFrameBitmap f(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = f.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      uint8_t* p = row + 3 * x;
      if (y < barTop || y >= h - barBottom) continue;  // black
      if (x < band) {
        p[2] = 220;
      } else {
        // The grey varies by (x + y) % 16, so a grey of 100 gives values from 100 to 115 and the
        // picture is never one flat colour.
        p[0] = p[1] = p[2] = static_cast<uint8_t>(grey + (x + y) % 16);
      }
    }
  }
  return f;
}

// A picture that tells its own coordinates (at most 256 x 256): red is the
// column, green the row.
TFrameBitmap CoordinatePicture(int w, int h) {
  TFrameBitmap f(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = f.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      // Row and column are stored as bytes and wrap past 255, which is why the picture stops at
      // 256 × 256; green is byte 1 and red is byte 2.
      row[3 * x + 1] = static_cast<uint8_t>(y);
      row[3 * x + 2] = static_cast<uint8_t>(x);
    }
  }
  return f;
}

class CropDialogTest : public testing::Test {
 protected:
  // The QApplication is created only if none exists yet and is never deleted; the static argc and
  // argv outlive it.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "crop_ui_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  std::string SettingsPath() const {
    // The settings file lies in the folder named by QUORVEX_DATA_DIR, and the dialog's IniFile is
    // given this path directly.
    return (std::filesystem::path(std::getenv("QUORVEX_DATA_DIR")) / settings::kSettingsFileName).string();
  }

  // Removing the file first keeps the volume and mute stored by one test out of the next.
  void SetUp() override { std::filesystem::remove(SettingsPath()); }

  // A dialog for a job, shown; its player plays by the script.
  void Open(TFakeCropPlayer::TScript script = {}, TCropValues values = {}) {
    // The dialog owns the fake player, while log_ belongs to the fixture, so the log survives the
    // player to record its calls and to have log_.player cleared.
    dialog_ =
        std::make_unique<TfrmCrop>(std::make_unique<TFakeCropPlayer>(script, &log_), IniFile(SettingsPath()));
    dialog_->SetJob("/videos/clip.mp4", values);
    dialog_->show();
    QCoreApplication::processEvents();  // the file opens once the window shows
  }

  // The player hands over a picture and the dialog's timer takes it.
  void Deliver(const TFrameBitmap& picture) {
    ASSERT_NE(log_.player, nullptr);
    log_.player->Deliver(picture);
    // Calling the timer handler directly takes the picture at once instead of waiting for the
    // dialog's own timer.
    dialog_->Timer1Timer();
  }

  // A mouse event on the tracker at a point of its parent.
  void Mouse(QEvent::Type type, QPoint inParent, Qt::MouseButtons buttons) {
    TRectTracker* t = dialog_->RectTracker;
    // Press and release name the left button as the one that changed; moves name none and carry
    // the held buttons, as Qt's mouse events do.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The local position is worked out again from the tracker's current place on every event,
    // because the tracker moves while it is dragged.
    QMouseEvent e(type, QPointF(inParent - t->pos()), QPointF(t->parentWidget()->mapToGlobal(inParent)),
                  button, buttons, Qt::NoModifier);
    QApplication::sendEvent(t, &e);
  }
  void DragTracker(QPoint from, QPoint to) {
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Four moves of a quarter each, with the last exactly on `to` so integer rounding cannot stop
    // short: a drag from 150 to 450 passes 225, 300, 375 and 450.
    const QPoint step = (to - from) / 4;
    for (int i = 1; i <= 4; ++i) Mouse(QEvent::MouseMove, i == 4 ? to : from + step * i, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }

  TCropMargins Spins() const {
    // The spin edits in the order of TCropMargins: top, left, bottom, right.
    return {dialog_->spedUp->value(), dialog_->spedLeft->value(), dialog_->spedDown->value(),
            dialog_->spedRight->value()};
  }

  // Declared before dialog_, so the dialog and its player are destroyed first and the player's
  // destructor still finds the log.
  TFakeCropPlayer::TLog log_;
  std::unique_ptr<TfrmCrop> dialog_;
};

TEST_F(CropDialogTest, FitsTheFirstPictureAndScalesTheMargins) {
  Open();
  EXPECT_EQ(dialog_->windowTitle(), "Crop");
  EXPECT_EQ(log_.calls.front(), "Open /videos/clip.mp4");
  // Nothing to crop on before the first picture.
  EXPECT_FALSE(dialog_->CroppingReady());
  EXPECT_FALSE(dialog_->spedLeft->isEnabled());
  EXPECT_FALSE(dialog_->RectTracker->isVisible());

  Deliver(Picture(1920, 1080));
  ASSERT_TRUE(dialog_->CroppingReady());
  const TPictureArea a = dialog_->PictureArea();
  EXPECT_EQ((std::array{a.left, a.top, a.width, a.height}), (std::array{1, 34, 418, 235}));
  EXPECT_TRUE(dialog_->RectTracker->isVisible());
  EXPECT_EQ(dialog_->RectTracker->geometry(), QRect(1, 34, 418, 235));

  dialog_->spedLeft->setValue(10);
  // Ten preview pixels out of 418 stand for 10 × 1920 / 418 ≈ 45.9 source pixels, expected as 46;
  // the tracker moves right by the same 10.
  EXPECT_EQ(dialog_->PreviewCrop(), (TCropMargins{0, 46, 0, 0}));
  EXPECT_EQ(dialog_->RectTracker->geometry(), QRect(11, 34, 408, 235));
  dialog_->btnOkClick();
  ASSERT_TRUE(dialog_->HasResult());
  // The result carries both the source crop and the preview margins it came from.
  EXPECT_EQ(dialog_->Result().crop, (TCropMargins{0, 46, 0, 0}));
  EXPECT_EQ(dialog_->Result().viewCrop, (TCropMargins{0, 10, 0, 0}));
  EXPECT_EQ(log_.player, nullptr) << "closing stops and releases the player";
}

TEST_F(CropDialogTest, RestoresTheStoredMargins) {
  TCropValues v;
  v.viewCrop = {5, 10, 7, 3};
  v.crop = {22, 46, 32, 14};
  v.brightness = 300;
  v.contrast = -20;
  v.processText = true;
  Open({}, v);
  // Before any picture, the spins show the stored preview margins and the adjustments show their
  // stored values.
  EXPECT_EQ(Spins(), v.viewCrop);
  EXPECT_EQ(dialog_->PreviewCrop(), v.crop);
  EXPECT_EQ(dialog_->trcBrightness->value(), 300);
  EXPECT_EQ(dialog_->spedtContrast->value(), -20);
  Deliver(Picture(1920, 1080));
  // The tracker is placed from the stored margins: left 1 + 10, top 34 + 5, width 418 − 10 − 3 =
  // 405, height 235 − 5 − 7 = 223; the stored source crop is not worked out again from them.
  EXPECT_EQ(dialog_->RectTracker->geometry(), QRect(11, 39, 405, 223));
  EXPECT_EQ(dialog_->PreviewCrop(), (TCropMargins{22, 46, 32, 14}));
}

TEST_F(CropDialogTest, UpArrowAtTheMinimumHeightChangesNothing) {
  Open();
  Deliver(Picture(1920, 1080));
  dialog_->spedDown->setValue(200);
  dialog_->spedUp->setValue(25);  // 235 - 200 - 25 = 10
  ASSERT_EQ(dialog_->RectTracker->height(), 10);
  // A top of 26 would leave 9 rows, under the minimum of 10, so the edit goes back to 25; the same
  // holds for the bottom below.
  dialog_->spedUp->stepUp();
  EXPECT_EQ(dialog_->spedUp->value(), 25);
  dialog_->spedDown->stepUp();
  EXPECT_EQ(dialog_->spedDown->value(), 200);
  EXPECT_EQ(dialog_->RectTracker->height(), 10);
  dialog_->spedUp->stepDown();  // a smaller margin is always taken
  EXPECT_EQ(dialog_->spedUp->value(), 24);
  EXPECT_EQ(dialog_->RectTracker->height(), 11);
}

TEST_F(CropDialogTest, DraggingKeepsTheRectangleInsideThePicture) {
  Open();
  Deliver(Picture(1920, 1080));
  dialog_->spedLeft->setValue(100);
  // 418 − 100 − 218 leaves 100 preview pixels between the margins.
  dialog_->spedRight->setValue(218);  // 100 preview pixels wide
  ASSERT_EQ(dialog_->RectTracker->geometry(), QRect(101, 34, 100, 235));
  // By the middle past the right edge: size kept, pinned to the right.
  DragTracker({150, 150}, {450, 150});
  // Dragged 300 to the right, the rectangle would reach 501; pinned, its right edge meets the
  // area's at 419, so its left is 419 − 100 = 319 and the left spin is 318.
  EXPECT_EQ(dialog_->RectTracker->geometry(), QRect(319, 34, 100, 235));
  EXPECT_EQ(Spins(), (TCropMargins{0, 318, 0, 0}));
  // The left handle past the left edge: only the left edge is pinned.
  const QRect g = dialog_->RectTracker->geometry();
  DragTracker({g.left() + 1, g.top() + 117}, {-80, g.top() + 117});
  // The right edge stays at 419 and the left stops at the area's 1, so the rectangle covers all
  // 418 pixels and every margin is zero.
  EXPECT_EQ(dialog_->RectTracker->geometry(), QRect(1, 34, 418, 235));
  EXPECT_EQ(Spins(), TCropMargins{});
  // The bottom-right corner inward by 50 x 40.
  DragTracker({417, 267}, {367, 227});
  EXPECT_EQ(Spins(), (TCropMargins{0, 0, 40, 50}));
  // The source crop is the preview margins converted by the dialog's scale.
  EXPECT_EQ(dialog_->PreviewCrop(), SourceCrop({0, 0, 40, 50}, dialog_->Scale()));
}

// On a wide picture letterboxed in the preview, the rectangle sits where
// the spin edits say, dragging it sets them, and the source pixels under
// its edges are the ones at the edges of the output preview.
TEST_F(CropDialogTest, RectangleSpinsAndOutputAgreeOnALetterboxedPicture) {
  constexpr int kW = 256, kH = 108;
  // 256 × 108 is wider than the preview's shape, so at 420 columns it takes 420 × 108 / 256 ≈ 177
  // rows, with bands above and below.
  Open({.width = kW, .height = kH});
  Deliver(CoordinatePicture(kW, kH));
  const TPictureArea a = dialog_->PictureArea();
  // Fitted at (0, 63) - (420, 240); the usable area is one pixel less all round.
  ASSERT_EQ((std::array{a.left, a.top, a.width, a.height}), (std::array{1, 64, 418, 175}));

  // Each check ties the rectangle, the spins, the source crop and both previews together; because
  // the picture stores x in red and y in green, a pixel's colour names the source column and row
  // it came from, within one for rounding.
  auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    const QRect g = dialog_->RectTracker->geometry();
    const TCropMargins v = Spins();
    EXPECT_EQ(g,
              QRect(a.left + v.left, a.top + v.top, a.width - v.left - v.right, a.height - v.top - v.bottom));
    const TCropMargins crop = dialog_->PreviewCrop();
    EXPECT_EQ(crop, SourceCrop(v, dialog_->Scale()));
    // Redraws the last picture so both canvases show the current crop before they are read.
    dialog_->Timer1Timer();
    // The source preview under the rectangle's outermost pixels.
    const QImage& in = dialog_->imgPreview->Canvas();
    EXPECT_NEAR(qRed(in.pixel(g.left(), g.center().y())), crop.left, 1);
    EXPECT_NEAR(qRed(in.pixel(g.right(), g.center().y())), kW - 1 - crop.right, 1);
    EXPECT_NEAR(qGreen(in.pixel(g.center().x(), g.top())), crop.top, 1);
    EXPECT_NEAR(qGreen(in.pixel(g.center().x(), g.bottom())), kH - 1 - crop.bottom, 1);
    // The output preview's outermost pixels.
    const QImage& out = dialog_->imgOutput->Canvas();
    // The output canvas fits the cropped size; right and bottom are read as one past the last
    // pixel, hence the − 1 below.
    const TIntRect shown = FitRect(kW - crop.left - crop.right, kH - crop.top - crop.bottom,
                                   TIntRect{0, 0, out.width(), out.height()});
    const int midX = (shown.left + shown.right) / 2, midY = (shown.top + shown.bottom) / 2;
    EXPECT_NEAR(qRed(out.pixel(shown.left, midY)), crop.left, 1);
    EXPECT_NEAR(qRed(out.pixel(shown.right - 1, midY)), kW - 1 - crop.right, 1);
    EXPECT_NEAR(qGreen(out.pixel(midX, shown.top)), crop.top, 1);
    EXPECT_NEAR(qGreen(out.pixel(midX, shown.bottom - 1)), kH - 1 - crop.bottom, 1);
  };
  check("no crop");
  dialog_->spedUp->setValue(20);
  dialog_->spedLeft->setValue(40);
  dialog_->spedDown->setValue(10);
  dialog_->spedRight->setValue(30);
  // Left 1 + 40, top 64 + 20, width 418 − 40 − 30 = 348, height 175 − 20 − 10 = 145.
  EXPECT_EQ(dialog_->RectTracker->geometry(), QRect(41, 84, 348, 145));
  check("spin edits");
  // The top-left corner 15 to the right and 12 down.
  const QPoint corner = dialog_->RectTracker->geometry().topLeft() + QPoint(1, 1);
  // The grab point is one pixel inside the corner so it lands on the corner handle; the move adds
  // 15 to the left spin and 12 to the top.
  DragTracker(corner, corner + QPoint(15, 12));
  EXPECT_EQ(Spins(), (TCropMargins{32, 55, 10, 30}));
  check("corner dragged");
  // The whole rectangle 20 to the left and 40 up, past the top: pinned there
  // with its size kept.
  const QPoint middle = dialog_->RectTracker->geometry().center();
  DragTracker(middle, middle + QPoint(-20, -40));
  // A top of 32 − 40 would be −8, so it is pinned at 0 with the height kept: the bottom grows by
  // 32 to 42, while the left becomes 55 − 20 = 35 and the right 30 + 20 = 50.
  EXPECT_EQ(Spins(), (TCropMargins{0, 35, 42, 50}));
  check("moved");
}

TEST_F(CropDialogTest, OutputPreviewShowsTheCroppedAdjustedPicture) {
  Open({.width = 320, .height = 240});
  const TFrameBitmap picture = Picture(320, 240, 40);
  Deliver(picture);
  const QImage& out = dialog_->imgOutput->Canvas();
  EXPECT_GT(qRed(out.pixel(10, 150)), 200) << "the red band shows before the crop";
  // Crop the band away (the preview is larger than the source here).
  const double s = dialog_->Scale().Horizontal();
  // The left margin is 42 source pixels put through the horizontal scale and rounded up, two past
  // the 40-pixel red band.
  dialog_->spedLeft->setValue(static_cast<int>(std::ceil(42 / s)));
  const int before = qGreen(dialog_->imgOutput->Canvas().pixel(210, 150));
  // A brightness above the reset value of 255 lightens the picture; the slider also sets the spin
  // edit.
  dialog_->trcBrightness->setValue(400);
  EXPECT_EQ(dialog_->spedtBrightness->value(), 400);
  dialog_->Timer1Timer();  // paused or playing, the timer draws the last picture again
  const QImage& adjusted = dialog_->imgOutput->Canvas();
  for (int x = 0; x < adjusted.width(); x += 7) {
    const QRgb p = adjusted.pixel(x, adjusted.height() / 2);
    // Sky blue is the background around the fitted picture, not picture pixels.
    if (p == kSkyBlue.rgb()) continue;
    EXPECT_LT(qRed(p) - qGreen(p), 20) << "no red left at x " << x;
  }
  // Green at the same point rises by more than 30 once the brightness is raised.
  EXPECT_GT(qGreen(adjusted.pixel(210, 150)), before + 30);
}

TEST_F(CropDialogTest, ACropLargerThanThePictureShowsNoOutput) {
  // The probe said 1920 x 1080; the pictures come smaller.
  Open();
  Deliver(Picture(1920, 1080));
  dialog_->spedLeft->setValue(200);
  dialog_->spedRight->setValue(200);
  // 200 preview pixels a side are about 919 source pixels each at 1920 wide, far more than the 320
  // columns of the new picture, so only background remains.
  Deliver(Picture(320, 180));
  const QImage& out = dialog_->imgOutput->Canvas();
  for (QPoint p : {QPoint{10, 10}, QPoint{210, 150}, QPoint{400, 290}})
    EXPECT_EQ(out.pixel(p), kSkyBlue.rgb());
}

TEST_F(CropDialogTest, AutoCropsTheBlackBarsOfRecentPictures) {
  Open({.width = 640, .height = 360});
  EXPECT_FALSE(dialog_->btnAuto->isEnabled());
  // Five pictures have the same bars, 44 rows above and 46 below, but greys from 60 to 140, as a
  // playing clip would give.
  for (int i = 0; i < 5; ++i) Deliver(Picture(640, 360, 0, 44, 46, static_cast<uint8_t>(60 + 20 * i)));
  ASSERT_TRUE(dialog_->btnAuto->isEnabled());
  dialog_->btnAutoClick();
  const TCropMargins c = dialog_->PreviewCrop();
  for (auto [found, bar] : {std::pair{c.top, 44}, std::pair{c.bottom, 46}}) {
    // Auto may stop up to two rows short of a bar but never cuts into the picture.
    EXPECT_LE(found, bar) << "never into the picture";
    EXPECT_GE(found, bar - 2);
  }
  EXPECT_EQ(c.left, 0);
  EXPECT_EQ(c.right, 0);
  // The tracker's top moves with the spin that Auto set.
  EXPECT_EQ(dialog_->RectTracker->geometry().top(), dialog_->PictureArea().top + dialog_->spedUp->value());
}

TEST_F(CropDialogTest, AutoOnADarkSceneCropsNothing) {
  Open({.width = 640, .height = 360});
  // Greys from 20 to 24 fill the whole picture, a dark scene without bars that must not be taken
  // for bars.
  for (int i = 0; i < 5; ++i) Deliver(Picture(640, 360, 0, 0, 0, static_cast<uint8_t>(20 + i)));
  dialog_->btnAutoClick();
  EXPECT_EQ(Spins(), TCropMargins{});
  EXPECT_EQ(dialog_->PreviewCrop(), TCropMargins{});
}

TEST_F(CropDialogTest, ResetsAndDefault) {
  Open();
  Deliver(Picture(1920, 1080));
  dialog_->spedUp->setValue(20);
  dialog_->spedRight->setValue(30);
  dialog_->trcContrast->setValue(40);
  // The crop's Reset zeroes the margins and puts the tracker back over the whole area.
  dialog_->btnCropResetClick();
  EXPECT_EQ(Spins(), TCropMargins{});
  EXPECT_EQ(dialog_->RectTracker->geometry(), QRect(1, 34, 418, 235));
  EXPECT_EQ(dialog_->trcContrast->value(), 40) << "the crop's Reset leaves the adjustments";
  dialog_->spedLeft->setValue(15);
  // Default clears the margins as well.
  dialog_->btnDefault->click();
  EXPECT_EQ(Spins(), TCropMargins{});

  dialog_->trcBrightness->setValue(100);
  dialog_->trcSaturation->setValue(500);
  dialog_->trcExposure->setValue(-30);
  // The effect reset puts brightness and saturation back to 255 and contrast and exposure to 0,
  // and the edits' text follows.
  dialog_->btnEffectReset->click();
  EXPECT_EQ(dialog_->trcBrightness->value(), 255);
  EXPECT_EQ(dialog_->trcSaturation->value(), 255);
  EXPECT_EQ(dialog_->trcContrast->value(), 0);
  EXPECT_EQ(dialog_->trcExposure->value(), 0);
  EXPECT_EQ(dialog_->spedtBrightness->text(), "255");
  EXPECT_EQ(dialog_->spedtSaturation->text(), "255");
}

TEST_F(CropDialogTest, OkKeepsOrigAndTurnsOtherModesIntoFull) {
  // orig, cent, lbox and full are kept; center and an empty mode come back as full.
  const std::pair<const char*, const char*> cases[] = {{"orig", "orig"}, {"cent", "cent"}, {"center", "full"},
                                                       {"", "full"},     {"lbox", "lbox"}, {"full", "full"}};
  for (const auto& [mode, stored] : cases) {
    TCropValues v;
    v.zoomMode = mode;
    Open({}, v);
    // Each Open replaces the dialog, and OK is pressed on the new one.
    dialog_->btnOkClick();
    ASSERT_TRUE(dialog_->HasResult());
    EXPECT_EQ(dialog_->Result().zoomMode, stored) << mode;
  }
}

TEST_F(CropDialogTest, CancelAndAFailedOpenHandNothingBack) {
  Open();
  Deliver(Picture(1920, 1080));
  dialog_->spedUp->setValue(30);
  // Cancel hands nothing back even after a margin was changed.
  dialog_->btnCancel->click();
  EXPECT_FALSE(dialog_->HasResult());

  // A file that fails to open leaves play and pause disabled, and OK then gives no result.
  Open({.opens = false});
  EXPECT_FALSE(dialog_->imgbtnPlay->isEnabled());
  EXPECT_FALSE(dialog_->imgbtnpause->isEnabled());
  dialog_->btnOkClick();
  EXPECT_FALSE(dialog_->HasResult());
}

TEST_F(CropDialogTest, OkBeforeAnyPictureKeepsTheCrop) {
  TCropValues v;
  v.viewCrop = {4, 4, 4, 4};
  v.crop = {18, 18, 18, 18};
  Open({}, v);
  dialog_->trcExposure->setValue(12);
  // With no picture yet, the stored crop and margins come back unchanged beside the new exposure.
  dialog_->btnOkClick();
  ASSERT_TRUE(dialog_->HasResult());
  EXPECT_EQ(dialog_->Result().crop, v.crop);
  EXPECT_EQ(dialog_->Result().viewCrop, v.viewCrop);
  EXPECT_EQ(dialog_->Result().exposure, 12);
}

TEST_F(CropDialogTest, WithoutVideoNothingCanBeCropped) {
  TCropValues v;
  v.viewCrop = {4, 4, 4, 4};
  v.crop = {18, 18, 18, 18};
  // For a file without video, the stored crop is dropped and the result has zero margins and the
  // initial brightness.
  Open({.video = false}, v);
  Deliver(Picture(320, 240));  // a stray picture changes nothing
  EXPECT_FALSE(dialog_->CroppingReady());
  EXPECT_FALSE(dialog_->spedUp->isEnabled());
  EXPECT_FALSE(dialog_->trcBrightness->isEnabled());
  EXPECT_EQ(Spins(), TCropMargins{});
  dialog_->btnOkClick();
  ASSERT_TRUE(dialog_->HasResult());
  EXPECT_EQ(dialog_->Result().crop, TCropMargins{});
  EXPECT_EQ(dialog_->Result().viewCrop, TCropMargins{});
  EXPECT_EQ(dialog_->Result().brightness, kInitialBrightness);
}

TEST_F(CropDialogTest, PicturesArriveFromAnotherThreadWhileTheTimerRuns) {
  Open({.width = 640, .height = 360});
  std::atomic<bool> stop{false};
  TFakeCropPlayer* player = log_.player;
  // The decoder thread delivers pictures with bands of 0 to 49 pixels as fast as it can until it
  // is told to stop.
  std::thread decoder([&] {
    for (int i = 0; !stop.load(); ++i) player->Deliver(Picture(640, 360, i % 50));
  });
  QTest::qWait(400);  // the dialog's own 100 ms timer takes and draws them
  // The flag is atomic because the other thread reads it; joining before the check leaves no
  // delivery running during it.
  stop.store(true);
  decoder.join();
  EXPECT_TRUE(dialog_->CroppingReady());
}

TEST_F(CropDialogTest, PlaybackControls) {
  Open({.duration = 0});  // a length nobody knows: no division by it
  // Positions are in microseconds, so 3,000,000 shows as three seconds.
  dialog_->DEZodizuPosition(3'000'000);
  EXPECT_EQ(dialog_->lblTime->text(), "0:00:03");
  emit dialog_->trcPreview->sliderPressed();
  dialog_->trcPreview->setValue(10);
  emit dialog_->trcPreview->sliderReleased();
  // With no known length, releasing the slider seeks nowhere.
  EXPECT_TRUE(log_.seeks.empty());

  dialog_->imgbtnpause->click();
  EXPECT_EQ(log_.calls.back(), "Pause");
  EXPECT_TRUE(dialog_->imgbtnPlay->isEnabled());
  // Paused: pictures are no longer captured.
  log_.player->Deliver(Picture(1920, 1080));
  dialog_->Timer1Timer();
  // While paused, the timer takes no picture, so cropping stays unavailable.
  EXPECT_FALSE(dialog_->CroppingReady());
  dialog_->imgbtnPlay->click();
  EXPECT_EQ(log_.calls.back(), "Resume");

  dialog_->imgbtnStop->click();
  EXPECT_EQ(log_.calls.back(), "Stop");
  // Stop resets the time in a different format and disables the slider; Play then opens the file
  // again instead of resuming.
  EXPECT_EQ(dialog_->lblTime->text(), "00:00:00");
  EXPECT_FALSE(dialog_->trcPreview->isEnabled());
  dialog_->imgbtnPlay->click();
  EXPECT_EQ(log_.calls.back(), "Open /videos/clip.mp4");

  // At the end the dialog seeks to 0 and pauses.
  dialog_->DEZodizuState(TCropPlayState::End);
  EXPECT_EQ(log_.seeks, std::vector<int64_t>{0});
  EXPECT_EQ(log_.calls.back(), "Pause");
}

TEST_F(CropDialogTest, SeekingAndPositionWithAKnownLength) {
  Open({.duration = 20'000'000});
  const int maximum = dialog_->trcPreview->maximum();
  ASSERT_GT(maximum, 0);
  dialog_->DEZodizuPosition(5'000'000);
  // Five of twenty seconds puts the slider at a quarter of its range, and lblPTS shows the whole
  // length.
  EXPECT_EQ(dialog_->trcPreview->value(), maximum / 4);
  EXPECT_EQ(dialog_->lblPTS->text(), "0:00:20");
  emit dialog_->trcPreview->sliderPressed();
  dialog_->trcPreview->setValue(maximum / 2);
  emit dialog_->trcPreview->sliderReleased();
  ASSERT_EQ(log_.seeks.size(), 1u);
  // Half the range seeks to about ten seconds, within the 20,000,000 / maximum microseconds that
  // one slider step is worth.
  EXPECT_NEAR(static_cast<double>(log_.seeks[0]), 10'000'000, 20'000'000.0 / maximum);
  dialog_->DEZodizuPosition(1'000'000);  // the bar stays while the seek settles
  EXPECT_EQ(dialog_->trcPreview->value(), maximum / 2);
}

TEST_F(CropDialogTest, VolumeAndMuteAreStoredSettings) {
  IniFile(SettingsPath()).WriteInteger(settings::kSection, settings::kVolume, 300);  // out of range
  IniFile(SettingsPath()).WriteInteger(settings::kSection, settings::kMute, 1);
  Open();
  // The stored 300 is not used; the slider and the player get 64, and the stored mute reaches the
  // player.
  EXPECT_EQ(dialog_->trcVolume->value(), 64);
  EXPECT_EQ(log_.volume, 64);
  EXPECT_TRUE(log_.mute);
  dialog_->trcVolume->setValue(100);
  EXPECT_EQ(log_.volume, 100);
  // A changed volume goes to the player and is written to the settings at once.
  EXPECT_EQ(IniFile(SettingsPath()).ReadInteger(settings::kSection, settings::kVolume, 0), 100);
  // Pressing mute turns it off again and stores 0.
  emit dialog_->imgbtnMute->pressed();
  EXPECT_FALSE(log_.mute);
  EXPECT_EQ(IniFile(SettingsPath()).ReadInteger(settings::kSection, settings::kMute, 1), 0);
}

}  // namespace
}  // namespace qv::ui
