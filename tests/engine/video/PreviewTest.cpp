// Previews: the 100 ms throttle per task, bitmaps before the window, a
// window closed by the user, and the preview lock never held while the main
// thread is waited for.
#include <atomic>
#include <thread>

#include "VideoTestSupport.h"
#include "engine/runtime/MainThread.h"
#include "engine/runtime/TextFunctions.h"

namespace qv::test {
namespace {

// Windows made by the installed factory: what each was shown, and a way to
// close one as the user would.
struct TFakeWindows {
  struct TWindow : IPreviewWindow {
    std::function<void()> closed;
    std::vector<std::string> captions;
    int width = 0, height = 0;
    bool lockFree = true;  // the preview lock was free at every call
    void ShowPicture(const TFrameBitmap& bitmap, const std::string& caption) override {
      std::unique_lock lock(PreviewLock(), std::try_to_lock);
      lockFree = lockFree && lock.owns_lock();
      captions.push_back(caption);
      width = bitmap.Width();
      height = bitmap.Height();
    }
  };
  std::vector<TWindow*> windows;  // alive while their previewers are
  int destroyed = 0;

  TFakeWindows() {
    SetPreviewWindowFactory([this](std::function<void()> closed) -> std::unique_ptr<IPreviewWindow> {
      struct TTracked : TWindow {
        TFakeWindows* owner;
        explicit TTracked(TFakeWindows* o) : owner(o) {}
        ~TTracked() override { ++owner->destroyed; }
      };
      auto window = std::make_unique<TTracked>(this);
      window->closed = std::move(closed);
      windows.push_back(window.get());
      return window;
    });
  }
  ~TFakeWindows() { SetPreviewWindowFactory(nullptr); }
};

class PreviewTest : public VideoTest {
 protected:
  // An encoder-side picture of the output size, delivered `count` times with
  // `gapMs` of waiting after each.
  void Deliver(TFakeHost& host, int count = 1, int gapMs = 0, int64_t pts = 1000000) {
    for (int i = 0; i < count; ++i) {
      DeliverPreview(host, *picture_, *encoder_, pts);
      if (gapMs) std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
  }
  void SetUp() override {
    VideoTest::SetUp();
    picture_ = MakePicture(AV_PIX_FMT_YUV420P, 96, 64, [](int, int) { return TBgr{10, 200, 30}; });
    encoder_.reset(ff::avcodec_alloc_context3(nullptr));
    encoder_->width = 96;
    encoder_->height = 64;
    encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
  }
  FramePtr picture_;
  CodecContextPtr encoder_;
};

TEST_F(PreviewTest, BitmapsTakePrecedenceOverTheWindow) {
  TFakeWindows windows;
  TFakeHost host;
  std::vector<TPreviewInfo> seen;
  bool lockFree = true;
  host.previewHandler = [&](const TPreviewInfo& info) {
    std::unique_lock lock(PreviewLock(), std::try_to_lock);
    lockFree = lockFree && lock.owns_lock();
    seen.push_back(info);
    EXPECT_EQ(info.Bitmap->Width(), 96);
    EXPECT_NEAR(info.Bitmap->ScanLine(10)[3 * 10 + 1], 200, 6);
  };
  host.counters.decodedVideoFrames = 17;
  host.SetPreviewFlags(kPreviewWindow | kPreviewBitmaps);
  Deliver(host, 2, 110);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].FrameNumber, 17);
  EXPECT_EQ(seen[0].PTS, 1000000);
  EXPECT_TRUE(lockFree);
  EXPECT_TRUE(windows.windows.empty());
  EXPECT_EQ(host.PreviewFlags(), kPreviewWindow | kPreviewBitmaps);
}

TEST_F(PreviewTest, AtMostOnePreviewPer100Milliseconds) {
  TFakeHost host;
  int delivered = 0;
  host.previewHandler = [&](const TPreviewInfo&) { ++delivered; };
  host.SetPreviewFlags(kPreviewBitmaps);
  Deliver(host, 5);
  EXPECT_EQ(delivered, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(110));
  Deliver(host, 5);
  EXPECT_EQ(delivered, 2);
}

TEST_F(PreviewTest, WindowShowsWhatNoBitmapHandlerTook) {
  TFakeWindows windows;
  TFakeHost host;  // preview bitmaps on, but nobody listens
  host.SetPreviewFlags(kPreviewWindow | kPreviewBitmaps);
  Deliver(host, 2, 110, 61500000);
  ASSERT_EQ(windows.windows.size(), 1u);
  const TFakeWindows::TWindow& window = *windows.windows[0];
  EXPECT_EQ(window.captions, (std::vector<std::string>(2, TimeText(61500000))));
  EXPECT_EQ(window.width, 96);
  EXPECT_EQ(window.height, 64);
  EXPECT_TRUE(window.lockFree);
}

TEST_F(PreviewTest, ClosingOneTasksWindowLeavesTheOthers) {
  TFakeWindows windows;
  TFakeHost first, second;
  first.SetPreviewFlags(kPreviewWindow);
  second.SetPreviewFlags(kPreviewWindow);
  Deliver(first);
  Deliver(second);
  ASSERT_EQ(windows.windows.size(), 2u);
  windows.windows[0]->closed();  // the user closes the first task's window
  std::this_thread::sleep_for(std::chrono::milliseconds(110));
  Deliver(first);
  Deliver(second);
  EXPECT_EQ(first.PreviewFlags(), 0);
  EXPECT_EQ(second.PreviewFlags(), kPreviewWindow);
  EXPECT_EQ(windows.destroyed, 1);
  EXPECT_EQ(windows.windows[1]->captions.size(), 2u);
}

TEST_F(PreviewTest, TurningTheWindowOffFreesIt) {
  TFakeWindows windows;
  TFakeHost host;
  host.SetPreviewFlags(kPreviewWindow);
  Deliver(host);
  ASSERT_EQ(windows.windows.size(), 1u);
  host.SetPreviewFlags(0);
  Deliver(host);
  EXPECT_EQ(windows.destroyed, 1);
}

TEST_F(PreviewTest, WithoutAWindowFactoryTheWindowFlagGoesOff) {
  TFakeHost host;
  host.SetPreviewFlags(kPreviewWindow);
  Deliver(host);
  EXPECT_EQ(host.PreviewFlags(), 0);
}

// The main thread changes a task's flags while that task waits for the main
// thread to take a preview bitmap: the lock must be free by then.
TEST_F(PreviewTest, MainThreadChangesFlagsWhileAPreviewWaitsForIt) {
  TPlainDispatcher dispatcher;
  SetMainThreadDispatcher(&dispatcher);
  TFakeHost host;
  bool lockFree = false;
  host.previewHandler = [&](const TPreviewInfo&) {
    RunInMainThread([&] {
      std::unique_lock lock(PreviewLock(), std::try_to_lock);
      lockFree = lock.owns_lock();
      if (lockFree) {
        lock.unlock();
        host.SetPreviewFlags(0);  // as the application's Preview switch would
      }
    });
  };
  host.SetPreviewFlags(kPreviewBitmaps);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    DeliverPreview(host, *picture_, *encoder_, 0);
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < deadline)
    dispatcher.WaitAndProcess(std::chrono::milliseconds(10));
  worker.join();
  SetMainThreadDispatcher(nullptr);
  EXPECT_TRUE(lockFree);
  EXPECT_EQ(host.PreviewFlags(), 0);
}

TEST_F(PreviewTest, AFailedConversionTurnsThePreviewOff) {
  TFakeHost host;
  int delivered = 0;
  host.previewHandler = [&](const TPreviewInfo&) { ++delivered; };
  host.SetPreviewFlags(kPreviewBitmaps);
  encoder_->pix_fmt = AV_PIX_FMT_VAAPI;  // no scaler reads it
  Deliver(host);
  EXPECT_EQ(delivered, 0);
  EXPECT_EQ(host.PreviewFlags(), 0);
  EXPECT_EQ(host.Lines(llError), std::vector<std::string>{"Cannot initialize the toRGB conversion context"});
}

}  // namespace
}  // namespace qv::test
