// The track bar widget driven like a user would: mouse, keys, resizing,
// painting with an empty range.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "widgets/TrackBar2.h"

namespace {

using qv::TOrientation;
using qv::TThumbStyle;
using qv::ui::TTrackBar2;

// Fixture shared by every test: one QApplication for the whole suite, and for each test a fresh
// bar on a shown parent whose signals are logged as strings in events_, so tests can compare the
// exact order in which signals arrive.
class TrackBar2Test : public testing::Test {
 protected:
  // Creates the QApplication only if none exists yet; argc and argv are static because
  // QApplication needs them to stay valid as long as it lives.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "widgets_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  // A bar 220 x 24 with user-drawn thumbs of 20 pixels: the thumb for v
  // starts at x = 10 v for the range 0..20.
  void SetUp() override {
    parent_.resize(300, 100);
    bar_ = new TTrackBar2(&parent_);
    // User-drawn thumbs make the bar emit drawThumb with each thumb's position, which the painting
    // tests record.
    bar_->SetThumbStyle(TThumbStyle::tsUserDrawn);
    bar_->setGeometry(10, 10, 220, 24);
    parent_.show();
    // Focus and painting checks need a window that is really on screen; the ASSERT ends SetUp
    // early if it never gets there.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent_));
    // Connected last, so the setup calls above leave events_ empty.
    connect();
  }

  // Each signal logs one word; any button other than left is logged as "other", and modifiers and
  // points are dropped.
  void connect() {
    QObject::connect(bar_, &TTrackBar2::changed, [this] { events_.push_back("changed"); });
    QObject::connect(bar_, &TTrackBar2::pressed,
                     [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
                       events_.push_back(button == Qt::LeftButton ? "pressed left" : "pressed other");
                     });
    QObject::connect(bar_, &TTrackBar2::released, [this](Qt::MouseButton button, QPoint) {
      events_.push_back(button == Qt::LeftButton ? "released left" : "released other");
    });
  }

  // The event carries both the bar-local point and its global point. sendEvent delivers it at
  // once, so the bar has handled it before the helper returns.
  void Mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, QPointF(at), bar_->mapToGlobal(QPointF(at)), button, held, modifiers);
    QApplication::sendEvent(bar_, &event);
  }
  void Press(QPoint at, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // During a press, the held buttons are just the pressed one.
    Mouse(QEvent::MouseButtonPress, button, button, at, modifiers);
  }
  void Move(QPoint at, Qt::MouseButtons held = Qt::LeftButton) {
    Mouse(QEvent::MouseMove, Qt::NoButton, held, at);
  }
  void Release(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // After a release, no button is reported as held.
    Mouse(QEvent::MouseButtonRelease, button, Qt::NoButton, at);
  }

  QWidget parent_;
  TTrackBar2* bar_ = nullptr;
  std::vector<std::string> events_;
};

TEST_F(TrackBar2Test, APlainClickBesideTheThumbJumpsAfterThePressIsReported) {
  bar_->SetPositionL(7);
  events_.clear();
  // The thumb at 7 covers x 70..89, so x 150 is beside it: (150 − 10) / 10 = 14. The press is
  // reported before the change.
  Press({150, 12});
  EXPECT_EQ(bar_->PositionL(), 14);
  EXPECT_TRUE(bar_->hasFocus());
  Release({150, 12});
  EXPECT_EQ(events_, (std::vector<std::string>{"pressed left", "changed", "released left"}));
}

TEST_F(TrackBar2Test, AShiftClickOnTheThumbChangesNothingAndBesideItSteps) {
  bar_->SetPositionL(7);
  bar_->SetSmallChange(3);
  events_.clear();
  Press({75, 0}, Qt::LeftButton, Qt::ShiftModifier);  // within the thumb's span, off its rectangle
  Release({75, 0});
  EXPECT_EQ(bar_->PositionL(), 7);
  EXPECT_FALSE(bar_->TrackingL());
  // x 200 is right of the thumb, so Shift steps by SmallChange, 7 + 3 = 10, instead of jumping to
  // 19.
  Press({200, 12}, Qt::LeftButton, Qt::ShiftModifier);
  Release({200, 12});
  EXPECT_EQ(bar_->PositionL(), 10);
  // Only the second press raised a change; the click on the thumb raised none.
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "changed"), 1);
}

TEST_F(TrackBar2Test, ADragEndsOnlyWhenTheLeftButtonIsReleased) {
  bar_->SetSecondThumb(true);
  bar_->SetPositionU(14);
  bar_->SetPositionL(4);
  // The upper thumb at 14 covers x 140..159.
  Press({145, 12});  // on the upper thumb
  ASSERT_TRUE(bar_->TrackingU());
  // (185 − 10) / 10 = 17.5, truncated to 17.
  Move({185, 12});
  EXPECT_EQ(bar_->PositionU(), 17);

  // Another button's release leaves the drag going.
  Press({185, 12}, Qt::RightButton);
  Release({185, 12}, Qt::RightButton);
  EXPECT_TRUE(bar_->TrackingU());
  // (125 − 10) / 10 = 11.5, truncated to 11.
  Move({125, 12});
  EXPECT_EQ(bar_->PositionU(), 11);

  // The left button's release, even off the bar, ends it without moving a
  // thumb or raising a change: only released() tells the host.
  events_.clear();
  Release({400, 60});
  EXPECT_FALSE(bar_->TrackingU());
  EXPECT_EQ(bar_->PositionU(), 11);
  EXPECT_EQ(events_, (std::vector<std::string>{"released left"}));
  // Once the drag has ended, a move with no button held moves neither thumb.
  Move({200, 12}, Qt::NoButton);
  EXPECT_EQ(bar_->PositionU(), 11);
  EXPECT_EQ(bar_->PositionL(), 4);
}

TEST_F(TrackBar2Test, ChangeSignalFollowsTheSetterRules) {
  bar_->SetPositionL(20);
  events_.clear();
  // 25 is clamped to Max 20. The value stays the same, yet changed is still raised; setting
  // exactly 20 again raises nothing.
  bar_->SetPositionL(25);
  EXPECT_EQ(bar_->PositionL(), 20);
  EXPECT_EQ(events_.size(), 1u);
  bar_->SetPositionL(20);
  EXPECT_EQ(events_.size(), 1u);
}

TEST_F(TrackBar2Test, KeysMoveAThumbAndGoOnToTheHost) {
  bar_->SetSecondThumb(true);
  bar_->SetPositionU(12);
  bar_->SetPositionL(5);
  bar_->setFocus();
  // Records every key press that reaches the parent, except Shift itself. It returns false so that
  // each key keeps going.
  struct KeyRecorder : QObject {
    std::vector<int> keys;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() != QEvent::KeyPress) return false;
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key != Qt::Key_Shift) keys.push_back(key);
      return false;
    }
  } recorder;
  parent_.installEventFilter(&recorder);
  // Shift moves the upper thumb, 12 → 13. PageDown moves the lower thumb down by LargeChange, 5 →
  // 3, and A moves neither.
  QTest::keyClick(bar_, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(bar_, Qt::Key_PageDown);
  QTest::keyClick(bar_, Qt::Key_A);
  EXPECT_EQ(bar_->PositionU(), 13);
  EXPECT_EQ(bar_->PositionL(), 3);
  // All three keys reach the parent, even the two the bar acted on.
  EXPECT_EQ(recorder.keys, (std::vector<int>{Qt::Key_Right, Qt::Key_PageDown, Qt::Key_A}));
  parent_.removeEventFilter(&recorder);
}

TEST_F(TrackBar2Test, OrientationIsChosenAgainOnEveryResize) {
  EXPECT_EQ(bar_->Orientation(), TOrientation::toHorizontal);
  bar_->resize(24, 200);
  EXPECT_EQ(bar_->Orientation(), TOrientation::toVertical);
  // A square bar keeps whichever orientation it had before.
  bar_->resize(40, 40);
  EXPECT_EQ(bar_->Orientation(), TOrientation::toVertical);
  bar_->resize(200, 24);
  EXPECT_EQ(bar_->Orientation(), TOrientation::toHorizontal);
}

TEST_F(TrackBar2Test, AnEmptyRangeOrANarrowBarDrawsTheThumbsAtTheStart) {
  struct Case {
    int max, width;
  };
  // First an empty range, then a bar 14 pixels wide, narrower than its 20-pixel thumb.
  for (const Case c : {Case{0, 220}, Case{20, 14}}) {
    SCOPED_TRACE(testing::Message() << "max " << c.max << " width " << c.width);
    bar_->SetMax(c.max);
    bar_->SetSecondThumb(true);
    bar_->resize(c.width, 10);
    std::vector<QPoint> thumbs;
    auto connection = QObject::connect(bar_, &TTrackBar2::drawThumb,
                                       [&](QPainter*, int x, int y) { thumbs.emplace_back(x, y); });
    bar_->grab();
    QObject::disconnect(connection);
    // Both thumbs are drawn at the same start point.
    EXPECT_EQ(thumbs, (std::vector<QPoint>{{0, 1}, {0, 1}}));
    // Pressing the last pixel and dragging past the end still leaves PositionL at 0.
    Press({c.width - 1, 5});
    Move({c.width + 50, 5});
    Release({c.width + 50, 5});
    EXPECT_EQ(bar_->PositionL(), 0);
  }
  // Every drawn style paints an empty, narrow bar too.
  bar_->SetThumbStyle(TThumbStyle::tsLargePointer);
  EXPECT_FALSE(bar_->grab().isNull());
  bar_->SetThumbStyle(TThumbStyle::tsRaisedRectangle);
  bar_->SetTickStyle(qv::ui::TTickStyle::tiLine);
  EXPECT_FALSE(bar_->grab().isNull());
}

TEST_F(TrackBar2Test, PaintingRaisesThePaintEventFirstThenTrackThumbsInOrder) {
  // A user-drawn track makes the bar emit drawTrack.
  bar_->SetTrackStyle(qv::ui::TTrackStyle::trUserDrawn);
  bar_->SetSecondThumb(true);
  bar_->SetPositionU(15);
  bar_->SetPositionL(5);
  std::vector<std::string> drawn;
  QObject::connect(bar_, &TTrackBar2::painting, [&](QPainter*) { drawn.push_back("paint"); });
  QObject::connect(bar_, &TTrackBar2::drawTrack, [&](QPainter*) { drawn.push_back("track"); });
  QObject::connect(bar_, &TTrackBar2::drawThumb,
                   [&](QPainter*, int x, int) { drawn.push_back("thumb " + std::to_string(x)); });
  bar_->grab();
  // The thumbs start at 10 × 5 = 50 and 10 × 15 = 150, with the lower thumb drawn first.
  EXPECT_EQ(drawn, (std::vector<std::string>{"paint", "track", "thumb 50", "thumb 150"}));
}

}  // namespace
