// The preview window on the offscreen platform: what it shows, its title and
// kind, moving it by dragging, and closing it through a task's previewer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <atomic>
#include <thread>

#include "app/preview/PreviewWindow.h"
#include "app/qtsupport/QtDispatcher.h"
#include "engine/runtime/TextFunctions.h"

namespace qv::ui {
namespace {

// Each pixel takes three bytes, written in blue, green, red order.
TFrameBitmap Filled(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
  TFrameBitmap bitmap(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = bitmap.ScanLine(y) + 3 * x;
      p[0] = b, p[1] = g, p[2] = r;
    }
  return bitmap;
}

class PreviewWindowTest : public testing::Test {
 protected:
  // A single QApplication serves the whole suite and is created only when none exists. argc and
  // argv are static because QApplication requires them to outlive it.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "preview_ui_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};

TEST_F(PreviewWindowTest, ShowsThePictureWithItsTimeAsTitle) {
  bool closed = false;
  TPreviewWindow window([&] { closed = true; });
  // The bytes 10, 20, 230 in blue, green, red order show as the colour with red 230, green 20 and
  // blue 10.
  const TFrameBitmap bitmap = Filled(63, 40, 10, 20, 230);  // odd width: padded rows
  window.ShowPicture(bitmap, "00:01:02.500");
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.size(), QSize(63, 40));
  EXPECT_EQ(window.windowTitle(), "00:01:02.500");
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  // The window is a tool window that stays on top of others.
  EXPECT_EQ(window.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  const QImage shown = window.grab().toImage();
  // Checking both corners covers the last column of the padded rows as well as the first pixel.
  EXPECT_EQ(shown.pixelColor(62, 39), QColor(230, 20, 10));
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(230, 20, 10));

  // The next picture replaces the first; a new size resizes the window.
  window.ShowPicture(Filled(80, 50, 200, 100, 0), "00:01:02.600");
  EXPECT_EQ(window.size(), QSize(80, 50));
  EXPECT_EQ(window.grab().toImage().pixelColor(40, 25), QColor(0, 100, 200));
  EXPECT_FALSE(closed);
  window.close();
  // Closing the window runs the callback given to its constructor.
  EXPECT_TRUE(closed);
}

TEST_F(PreviewWindowTest, DraggingInsideMovesTheWindow) {
  TPreviewWindow window(nullptr);
  window.ShowPicture(Filled(64, 48, 0, 0, 0), "0");
  window.move(100, 100);
  const QPoint start = window.frameGeometry().topLeft();
  const QPointF inside(10, 10);
  // Pressing at (10,10), moving 30 right and 20 down with the left button held, and then releasing
  // must move the frame by the same offset.
  QMouseEvent press(QEvent::MouseButtonPress, inside, window.mapToGlobal(inside), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &press);
  const QPointF moved = window.mapToGlobal(inside) + QPointF(30, 20);
  QMouseEvent move(QEvent::MouseMove, inside + QPointF(30, 20), moved, Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&window, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, inside + QPointF(30, 20), moved, Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &release);
  EXPECT_EQ(window.frameGeometry().topLeft(), start + QPoint(30, 20));
}

// Two tasks preview from their own threads; the user closes one window.
TEST_F(PreviewWindowTest, ClosingOneTasksWindowStopsOnlyItsPreviews) {
  TQtDispatcher dispatcher;
  // The dispatcher routes window work from the worker threads to the main thread, which pumps
  // pending messages while it waits on the done flag.
  SetMainThreadDispatcher(&dispatcher);
  std::vector<TPreviewWindow*> windows;
  // The factory records each window it makes, so the test can close one as the user would.
  SetPreviewWindowFactory([&](std::function<void()> closed) -> std::unique_ptr<IPreviewWindow> {
    auto window = std::make_unique<TPreviewWindow>(std::move(closed));
    windows.push_back(window.get());
    return window;
  });
  auto first = std::make_unique<TPreviewer>();
  auto second = std::make_unique<TPreviewer>();
  const TFrameBitmap bitmap = Filled(32, 24, 0, 255, 0);
  auto showBoth = [&](bool& firstShown, bool& secondShown) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      // Show returns whether the picture was shown, and the window title is TimeText of the last
      // argument, 2000000.
      firstShown = first->Show(bitmap, 1, 2000000);
      secondShown = second->Show(bitmap, 1, 2000000);
      done = true;
    });
    while (!done) ProcessPendingMessages();
    worker.join();
  };
  bool a = false, b = false;
  showBoth(a, b);
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0]->windowTitle().toStdString(), TimeText(2000000));

  windows[0]->close();  // as the user would
  showBoth(a, b);
  // Once its window is closed, the first previewer's Show returns false, while the second keeps
  // showing.
  EXPECT_FALSE(a);
  EXPECT_TRUE(b);
  EXPECT_TRUE(windows[1]->isVisible());

  // Freeing a previewer takes its window away.
  const auto before = QApplication::topLevelWidgets().size();
  std::atomic<bool> freed{false};
  // The previewer is freed on another thread while the main thread pumps messages, and the number
  // of top-level widgets must then drop by one.
  std::thread freer([&] {
    first.reset();
    freed = true;
  });
  while (!freed) ProcessPendingMessages();
  freer.join();
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before - 1);
  second.reset();
  // Clearing the global factory and dispatcher keeps them from reaching later tests.
  SetPreviewWindowFactory(nullptr);
  SetMainThreadDispatcher(nullptr);
}

}  // namespace
}  // namespace qv::ui
