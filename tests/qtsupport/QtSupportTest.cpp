/*
 * Checks the Qt-backed main-thread dispatcher and the wrapping of frame bitmaps as QImage. The
 * fixture creates one QCoreApplication per suite and, for each test, installs a new TQtDispatcher,
 * which is uninstalled before it is destroyed. Worker threads call RunInMainThread or log, while
 * the main thread pumps with ProcessPendingMessages until the worker signals that it is done. The
 * bitmap test checks that the image shares the bitmap's pixel memory in both directions.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QThread>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include "app/qtsupport/FrameBitmapImage.h"
#include "app/qtsupport/QtDispatcher.h"
#include "engine/runtime/FFLogger.h"

namespace {

class QtDispatcherTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "qtsupport_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QCoreApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  void SetUp() override {
    dispatcher_ = std::make_unique<qv::TQtDispatcher>();
    qv::SetMainThreadDispatcher(dispatcher_.get());
  }
  // The dispatcher is uninstalled before it is destroyed, so the global never points at a freed
  // object.
  void TearDown() override {
    qv::SetMainThreadDispatcher(nullptr);
    dispatcher_.reset();
  }
  // The main thread's wait: short cycles that keep delivering calls.
  static void PumpUntil(const std::atomic<bool>& done) {
    // Short cycles of pumping plus a 1 ms sleep keep delivering queued calls without spinning at
    // full speed.
    while (!done) {
      ProcessPendingMessages();
      QThread::msleep(1);
    }
  }

  static inline QCoreApplication* app_ = nullptr;
  std::unique_ptr<qv::TQtDispatcher> dispatcher_;
};

TEST_F(QtDispatcherTest, WorkerCallRunsOnTheMainThreadWhileTheWorkerWaits) {
  QThread* ranOn = nullptr;
  bool ranBeforeReturn = false;
  std::string caught;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    bool ran = false;
    RunInMainThread([&] {
      ranOn = QThread::currentThread();
      ran = true;
    });
    ranBeforeReturn = ran;
    try {
      RunInMainThread([] { throw std::runtime_error("handler failed"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    done = true;
  });
  PumpUntil(done);
  worker.join();
  EXPECT_EQ(ranOn, app_->thread());
  EXPECT_TRUE(ranBeforeReturn);
  EXPECT_EQ(caught, "handler failed");

  int direct = 0;
  // On the main thread itself the call runs at once, with no pumping needed.
  RunInMainThread([&] { ++direct; });  // on the main thread: at once
  EXPECT_EQ(direct, 1);
}

TEST_F(QtDispatcherTest, LoggerDeliversOnTheMainThread) {
  TFFLogger* logger = FFLogger();
  QThread* ranOn = nullptr;
  std::string text;
  // The handler captures locals of this test, so it is cleared again after the worker has joined.
  logger->OnLog = [&](const void*, uint32_t, TLogLevel, const std::string& msg) {
    ranOn = QThread::currentThread();
    text = msg;
  };
  std::atomic<bool> done{false};
  std::thread worker([&] {
    logger->Log(nullptr, llError, "converted");
    done = true;
  });
  PumpUntil(done);
  worker.join();
  logger->OnLog = nullptr;
  EXPECT_EQ(ranOn, app_->thread());
  EXPECT_EQ(text, "converted");
}

TEST(FrameBitmapImage, WrapsWithoutCopying) {
  TFrameBitmap bmp(639, 2);
  // 639 pixels at 3 bytes each is 1917 bytes, padded to a stride of 1920; 3 * 638 is the offset of
  // the last pixel.
  uint8_t* px = bmp.ScanLine(1) + 3 * 638;  // last pixel of the bottom row
  px[0] = 10;                               // blue
  px[1] = 20;                               // green
  px[2] = 30;                               // red

  QImage image = qv::WrapFrameBitmap(bmp);
  EXPECT_EQ(image.format(), QImage::Format_BGR888);
  EXPECT_EQ(image.bytesPerLine(), 1920);
  EXPECT_EQ(image.constBits(), bmp.Bits()) << "the image shares the bitmap's pixels";
  // In BGR888 the bytes 10, 20, 30 read as red 30, green 20, blue 10.
  EXPECT_EQ(image.pixel(638, 1), qRgb(30, 20, 10));

  {
    QPainter painter(&image);  // drawing on the image draws on the bitmap
    painter.fillRect(0, 0, 1, 1, QColor(1, 2, 3));
  }
  // QColor(1, 2, 3) is stored blue first, so byte 0 is 3 and byte 2 is 1.
  EXPECT_EQ(bmp.ScanLine(0)[0], 3);
  EXPECT_EQ(bmp.ScanLine(0)[2], 1);

  const TFrameBitmap& readOnly = bmp;
  EXPECT_EQ(qv::WrapFrameBitmap(readOnly).constBits(), bmp.Bits());
  // An empty bitmap yields a null image.
  EXPECT_TRUE(qv::WrapFrameBitmap(TFrameBitmap()).isNull());
}

}  // namespace
