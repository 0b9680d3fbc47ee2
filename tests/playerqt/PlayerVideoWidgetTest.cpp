// The player's video widget under offscreen Qt: the fixture's picture in
// its place with bars around it, repainting while paused, following the
// widget's size and the aspect setting, and leaving mouse buttons to the
// host.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/qtsupport/QtDispatcher.h"
#include "engine/runtime/FFmpegLoader.h"
#include "player/FFPlay.h"
#include "player/qt/PlayerVideoWidget.h"
#include "support/Fixtures.h"

namespace qv::ui {
namespace {

using test::Fixture;
using test::FixturePath;

// A host window that notes the mouse buttons that reach it.
class THost : public QWidget {
 public:
  int presses = 0, releases = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
  void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

struct TPatch {
  double r = 0, g = 0, b = 0;
};

// The mean colour of a 6 x 6 patch centred on (x, y).
TPatch Mean(const QImage& image, int x, int y) {
  TPatch p;
  int n = 0;
  for (int yy = y - 3; yy < y + 3; ++yy)
    for (int xx = x - 3; xx < x + 3; ++xx) {
      const QColor c = image.pixelColor(xx, yy);
      p.r += c.red(), p.g += c.green(), p.b += c.blue();
      ++n;
    }
  p.r /= n, p.g /= n, p.b /= n;
  return p;
}

bool IsBlack(const QImage& image, int x, int y) {
  const TPatch p = Mean(image, x, y);
  return p.r < 8 && p.g < 8 && p.b < 8;
}

// The frame marker of the picture shown in `area` of the grabbed image.
int MarkerIn(const QImage& image, const QRect& area) {
  const QImage part = image.copy(area).convertToFormat(QImage::Format_RGB888);
  std::vector<uint8_t> luma(static_cast<size_t>(part.width()) * part.height());
  for (int y = 0; y < part.height(); ++y)
    for (int x = 0; x < part.width(); ++x)
      luma[static_cast<size_t>(y) * part.width() + x] = qGreen(part.pixel(x, y));
  return test::ReadFrameMarker(luma.data(), part.width(), part.width(), part.height());
}

class PlayerVideoWidgetTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    static int argc = 1;
    static char name[] = "player_qt_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    ASSERT_TRUE(FFLoader().LoadLibraries(PlaybackLibrarySet)) << FFLoader().LastErrorMessage();
  }
  void SetUp() override { SetMainThreadDispatcher(&dispatcher_); }
  void TearDown() override {
    QApplication::processEvents();
    SetMainThreadDispatcher(nullptr);
  }
  // Runs the event loop until `ready` or `ms` have passed.
  static bool PumpUntil(const std::function<bool()>& ready, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ready()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  static void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
  }

  TQtDispatcher dispatcher_;
};

TEST_F(PlayerVideoWidgetTest, ShowsThePictureInPlaceWithBarsBesideIt) {
  THost host;
  host.resize(480, 270);
  TPlayerVideoWidget video(&host);
  video.setGeometry(0, 0, 480, 270);  // 16:9
  host.show();
  ROZOravur player;
  ASSERT_TRUE(player.Open(FixturePath(Fixture::Mp4H264Aac).string(), &video)) << player.LastErrorMessage();
  EXPECT_EQ(player.ScreenWidth(), 480);
  EXPECT_EQ(player.ScreenHeight(), 270);
  PumpFor(1000);
  player.Pause();
  ASSERT_TRUE(PumpUntil([&] { return video.HasPicture(); }));
  PumpFor(200);
  const QImage shot = video.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(480, 270));

  // 4:3 in 16:9: the picture is 360 wide in the middle, bars left and right.
  for (int y : {10, 135, 260}) {
    EXPECT_TRUE(IsBlack(shot, 20, y)) << y;
    EXPECT_TRUE(IsBlack(shot, 460, y)) << y;
  }
  const QRect picture(60, 0, 360, 270);
  const int marker = MarkerIn(shot, picture);
  EXPECT_GE(marker, 10) << "a picture of about one second in";
  EXPECT_EQ(video.PictureTime(), marker * 40000);
  // The marker band starts white and ends black; below it the colour ramp
  // runs from green-blue at the bottom left to red-purple at the top right.
  EXPECT_GT(Mean(shot, 60 + 11, 16).g, 180);
  EXPECT_LT(Mean(shot, 420 - 11, 16).g, 40);
  auto redness = [&](int x, int y) {
    const TPatch p = Mean(shot, x, y);
    return p.r - p.g;
  };
  auto blueness = [&](int x, int y) {
    const TPatch p = Mean(shot, x, y);
    return p.b - p.g;
  };
  EXPECT_GT(redness(100, 55), redness(100, 250) + 40);
  EXPECT_GT(blueness(400, 250), blueness(80, 250) + 40);

  // A negative aspect setting fills the widget.
  player.SetAspectRatio(-1);
  ASSERT_TRUE(PumpUntil([&] { return !IsBlack(video.grab().toImage(), 20, 135); }, 5000));
  EXPECT_NE(MarkerIn(video.grab().toImage(), QRect(0, 0, 480, 270)), -1);
  player.Stop(true);
}

TEST_F(PlayerVideoWidgetTest, RepaintsThePausedPictureAndFollowsItsSize) {
  TPlayerVideoWidget video;
  video.resize(320, 240);
  video.show();
  ROZOravur player;
  ASSERT_TRUE(player.Open(FixturePath(Fixture::VideoOnly).string(), &video, true));
  ASSERT_TRUE(PumpUntil([&] { return player.State() == psPause && video.HasPicture(); }));
  PumpFor(200);
  const QImage first = video.grab().toImage();
  EXPECT_NE(MarkerIn(first, QRect(0, 0, 320, 240)), -1);
  // Covered and shown again while paused: the same picture.
  video.hide();
  PumpFor(100);
  video.show();
  PumpFor(300);
  EXPECT_EQ(video.grab().toImage(), first);

  // Square now: the player's screen is the widget's size, bars above and below.
  video.resize(320, 320);
  EXPECT_EQ(player.ScreenWidth(), 320);
  EXPECT_EQ(player.ScreenHeight(), 320);
  ASSERT_TRUE(PumpUntil(
      [&] {
        const QImage shot = video.grab().toImage();
        return IsBlack(shot, 160, 20) && !IsBlack(shot, 160, 150) && IsBlack(shot, 160, 300);
      },
      5000));
  EXPECT_NE(MarkerIn(video.grab().toImage(), QRect(0, 40, 320, 240)), -1);
  EXPECT_TRUE(player.IsPaused());
}

// A widget shows one player's pictures: the player that opened on it last.
TEST_F(PlayerVideoWidgetTest, APlayerOpeningOnAWidgetTakesItFromTheOther) {
  TPlayerVideoWidget video;
  video.resize(320, 240);
  video.show();
  ROZOravur first, second;
  ASSERT_TRUE(first.Open(FixturePath(Fixture::VideoOnly).string(), &video));
  ASSERT_TRUE(PumpUntil([&] { return video.HasPicture(); }));
  ASSERT_TRUE(second.Open(FixturePath(Fixture::Mp4H264Aac).string(), &video, true));
  EXPECT_EQ(first.ScreenHandle(), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return second.State() == psPause; }));
  PumpFor(300);
  const int64_t shown = video.PictureTime();
  PumpFor(600);  // the first player plays on, and shows nothing here
  EXPECT_NE(first.PlayContext(), nullptr);
  EXPECT_EQ(video.PictureTime(), shown);
  video.resize(200, 150);
  EXPECT_EQ(second.ScreenWidth(), 200);
  EXPECT_NE(first.ScreenWidth(), 200);
}

TEST_F(PlayerVideoWidgetTest, MouseButtonsGoToTheHostAndAClickTakesTheFocus) {
  THost host;
  host.resize(200, 150);
  auto* video = new TPlayerVideoWidget(&host);
  video->setGeometry(0, 0, 200, 150);
  host.show();
  // As the window system delivers them: to the window, which finds the
  // widget under the pointer.
  ASSERT_NE(host.windowHandle(), nullptr);
  const QPointF at(50, 50);
  QMouseEvent press(QEvent::MouseButtonPress, at, at, host.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(host.windowHandle(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, at, host.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(host.windowHandle(), &release);
  EXPECT_EQ(host.presses, 1);
  EXPECT_EQ(host.releases, 1);
  EXPECT_EQ(host.focusWidget(), video);
}

TEST_F(PlayerVideoWidgetTest, AWidgetDestroyedWhilePlayingIsLeftAlone) {
  ROZOravur player;
  auto video = std::make_unique<TPlayerVideoWidget>();
  video->resize(160, 120);
  video->show();
  ASSERT_TRUE(player.Open(FixturePath(Fixture::VideoOnly).string(), video.get()));
  ASSERT_TRUE(PumpUntil([&] { return video->HasPicture(); }));
  video.reset();
  EXPECT_EQ(player.ScreenHandle(), nullptr);
  PumpFor(300);  // pictures keep coming and go nowhere
  EXPECT_NE(player.PlayContext(), nullptr);
  player.Stop(true);
}

}  // namespace
}  // namespace qv::ui
