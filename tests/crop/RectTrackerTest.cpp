// The rubber-band rectangle as a widget: drags by real mouse events, the
// change signal, cursors and the companion control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include "editing/ui/RectTracker.h"

namespace qv::ui {
namespace {

class RectTrackerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "crop_ui_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  void SetUp() override {
    parent_.resize(400, 300);
    tracker_ = new TRectTracker(&parent_);
    tracker_->SetBounds(TBounds{100, 100, 60, 40});
    parent_.show();
  }

  // Sends a mouse event at a point of the parent (the widget's own
  // coordinates are worked out from where it is now).
  void Send(QEvent::Type type, QPoint inParent, Qt::MouseButtons buttons) {
    const QPointF local = inParent - tracker_->pos();
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, parent_.mapToGlobal(inParent), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(tracker_, &e);
  }
  void Drag(QPoint from, std::initializer_list<QPoint> via) {
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (QPoint p : via) Send(QEvent::MouseMove, p, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, via.size() ? *(via.end() - 1) : from, Qt::NoButton);
  }

  QWidget parent_;
  TRectTracker* tracker_ = nullptr;
};

TEST_F(RectTrackerTest, DragsResizeAndMoveTheWidget) {
  QSignalSpy changes(tracker_, &TRectTracker::change);
  // Right handle (W - 5.., MH..) from x 159 to 189.
  Drag({159, 118}, {{170, 118}, {189, 125}});
  EXPECT_EQ(tracker_->geometry(), QRect(100, 100, 90, 40));
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes[0][0].toRect(), QRect(102, 102, 86, 36));  // the frame, 2 pixels inside
  // Left handle past the right edge stops at the minimum width.
  Drag({101, 118}, {{150, 118}, {250, 118}});
  EXPECT_EQ(tracker_->width(), 10);
  EXPECT_EQ(tracker_->geometry().right(), 189);
  // Moving by the middle keeps the size.
  Drag({184, 110}, {{134, 140}});
  EXPECT_EQ(tracker_->geometry(), QRect(130, 130, 10, 40));
  EXPECT_EQ(changes.size(), 3);
}

TEST_F(RectTrackerTest, NoChangeWithoutANewPlace) {
  QSignalSpy changes(tracker_, &TRectTracker::change);
  Drag({130, 120}, {{150, 130}, {130, 120}});                  // there and back
  Drag({101, 110}, {{160, 160}});                              // the border strip beside the handles
  Send(QEvent::MouseButtonRelease, {130, 120}, Qt::NoButton);  // a release without a press
  EXPECT_EQ(changes.size(), 0);
  EXPECT_EQ(tracker_->geometry(), QRect(100, 100, 60, 40));
}

TEST_F(RectTrackerTest, CursorFollowsTheZoneUnderThePointer) {
  const std::pair<QPoint, Qt::CursorShape> cases[] = {
      {{101, 101}, Qt::SizeFDiagCursor}, {{158, 101}, Qt::SizeBDiagCursor}, {{101, 118}, Qt::SizeHorCursor},
      {{129, 138}, Qt::SizeVerCursor},   {{130, 120}, Qt::SizeAllCursor},   {{101, 110}, Qt::ArrowCursor},
  };
  for (const auto& [at, shape] : cases) {
    Send(QEvent::MouseMove, at, Qt::NoButton);
    EXPECT_EQ(tracker_->cursor().shape(), shape) << at.x() << "," << at.y();
  }
  EXPECT_EQ(tracker_->geometry(), QRect(100, 100, 60, 40));  // hovering moves nothing
}

TEST_F(RectTrackerTest, CompanionStaysFivePixelsInside) {
  QWidget companion(&parent_);
  companion.setGeometry(50, 60, 100, 80);
  tracker_->SetAcControl(&companion);
  EXPECT_EQ(tracker_->geometry(), QRect(45, 55, 110, 90));
  Drag({154, 144}, {{174, 154}});  // bottom-right corner
  EXPECT_EQ(companion.geometry(), QRect(50, 60, 120, 90));
  tracker_->SetAcControl(tracker_);
  EXPECT_EQ(tracker_->AcControl(), nullptr);
}

TEST_F(RectTrackerTest, DrawsTheFrameAndEightHandles) {
  QPalette white;
  white.setColor(QPalette::Window, Qt::white);
  parent_.setPalette(white);
  parent_.setAutoFillBackground(true);
  const QImage shot = parent_.grab().toImage();
  const auto black = [&](int x, int y) { return shot.pixelColor(x, y) == QColor(Qt::black); };
  for (QPoint handle : {QPoint{102, 102}, QPoint{157, 137}, QPoint{102, 120}, QPoint{130, 102}})
    EXPECT_TRUE(black(handle.x(), handle.y())) << handle.x() << "," << handle.y();
  EXPECT_FALSE(black(130, 120));  // inside stays as it was
  int dots = 0;
  for (int x = 110; x < 125; ++x) dots += shot.pixelColor(x, 102) != shot.pixelColor(130, 120);
  EXPECT_GT(dots, 3);  // the dotted line
}

}  // namespace
}  // namespace qv::ui
