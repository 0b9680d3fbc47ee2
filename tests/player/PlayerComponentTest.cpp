// The player component: its operations without a file, opening and
// stopping, events on the main thread, stepping, the screen size, hooks,
// teardown from inside its own events and two players at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "engine/runtime/FFLogger.h"
#include "engine/runtime/FFmpegLoader.h"
#include "engine/runtime/MainThread.h"
#include "player/FFPlay.h"
#include "player/PlayerTestSupport.h"
#include "player/PlayerThreads.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace qv {
namespace {

using test::Fixture;
using test::FixturePath;

// A host's drawing area without a window system.
class TFakeScreen : public IPlayerScreen {
 public:
  // The constructor's size is what ClientSize reports until Resize changes it.
  TFakeScreen(int width, int height) : width_(width), height_(height) {}
  // Tells the owner the screen goes away, so the owner stops presenting to it.
  ~TFakeScreen() override {
    if (owner_) owner_->ScreenGone(this);
  }
  // Called from the player's threads, so the counters are guarded by mutex_; a waveform picture is
  // stored with marker -1.
  void Present(const TFrameBitmap& picture, const TPresentation& where) override {
    std::lock_guard lock(mutex_);
    ++presented_;
    last_ = where;
    lastMarker_ = where.waveform ? -1 : test::BitmapMarker(picture);
  }
  void ClientSize(int& width, int& height) const override {
    width = width_;
    height = height_;
  }
  void SetOwner(IScreenOwner* owner) override { owner_ = owner; }
  IScreenOwner* Owner() const override { return owner_; }

  // The new size goes to the owner at once, and the tests expect it to become the player's screen
  // size.
  void Resize(int width, int height) {
    width_ = width;
    height_ = height;
    if (owner_) owner_->ScreenResized(this, width, height);
  }
  int Presented() const {
    std::lock_guard lock(mutex_);
    return presented_;
  }
  TPresentation Last() const {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  int width_, height_;
  IScreenOwner* owner_ = nullptr;
  mutable std::mutex mutex_;
  int presented_ = 0;
  TPresentation last_;
  int lastMarker_ = -1;
};

// What a host's handlers saw, in order, on which thread.
struct TSeen {
  // Events in the order they were delivered; a state is stored as its number.
  std::vector<std::pair<char, int64_t>> events;  // 'p' position / 's' state, value
  // Set once any handler ran off the main thread.
  bool offMainThread = false;
  int CountState(TPlayState s) const {
    return static_cast<int>(std::count(events.begin(), events.end(), std::pair<char, int64_t>('s', s)));
  }
  std::vector<int64_t> Positions() const {
    std::vector<int64_t> p;
    for (const auto& e : events)
      if (e.first == 'p') p.push_back(e.second);
    return p;
  }
};

// The handlers capture seen by reference, so seen must outlive every event the player delivers to
// them.
void Record(TCustomPlayer& player, TSeen& seen) {
  player.OnPosition = [&seen](TCustomPlayer*, int64_t pts) {
    seen.offMainThread |= !IsMainThread();
    seen.events.emplace_back('p', pts);
  };
  player.OnState = [&seen](TCustomPlayer*, TPlayState state) {
    seen.offMainThread |= !IsMainThread();
    seen.events.emplace_back('s', state);
  };
}

class PlayerComponentTest : public test::PlayerLibraryTest {
 protected:
  // Main-thread calls queue in dispatcher_ and run only while the test pumps it; TearDown runs the
  // leftovers before removing it.
  void SetUp() override { SetMainThreadDispatcher(&dispatcher_); }
  void TearDown() override {
    dispatcher_.ProcessPending();
    SetMainThreadDispatcher(nullptr);
  }
  // Delivers main-thread calls until `ready` or `ms` have passed.
  bool PumpUntil(const std::function<bool()>& ready, int ms = 10000) {
    // ready is checked before each wait of up to 10 ms; false comes back only once the time has
    // passed without ready holding.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ready()) {
      if (std::chrono::steady_clock::now() > end) return false;
      dispatcher_.WaitAndProcess(std::chrono::milliseconds(10));
    }
    return true;
  }
  void PumpFor(int ms) {
    // A condition that never holds pumps for the full time.
    PumpUntil([] { return false; }, ms);
  }

  TPlainDispatcher dispatcher_;
};

TEST_F(PlayerComponentTest, WithoutAFileOperationsDoNothing) {
  // Without a file, none of these calls produces an event, even after pumping.
  ROZOravur player;
  TSeen seen;
  Record(player, seen);
  player.Stop(true);
  player.Stop(false);
  player.Pause();
  player.Resume();
  player.NextFrame();
  player.Seek(0, true, 1000000);
  player.Seek(AVSEEK_FLAG_BYTE, false, 100);
  PumpFor(100);
  EXPECT_TRUE(seen.events.empty());
  EXPECT_EQ(player.PlayContext(), nullptr);
  // A player without a file counts as paused, not stepping, at position -1, with an empty frame
  // and pts -1.
  EXPECT_TRUE(player.IsPaused());
  EXPECT_FALSE(player.Stepping());
  EXPECT_EQ(player.Position(), -1);
  int64_t pts = 0;
  EXPECT_TRUE(player.CurrentFrame(&pts)->Empty());
  EXPECT_EQ(pts, -1);
}

TEST_F(PlayerComponentTest, PropertiesStartAtTheirDefaults) {
  ROZOravur player;
  EXPECT_EQ(player.AspectRatio(), 0.0f);
  EXPECT_EQ(player.AudioDriver(), adDefault);
  EXPECT_EQ(player.AudioVolume(), 128);
  EXPECT_FALSE(player.DisableAudio() || player.DisableVideo() || player.DisableDisplay());
  EXPECT_FALSE(player.Mute() || player.Hook());
  EXPECT_EQ(player.FrameWidth(), 0);
  EXPECT_EQ(player.ScreenWidth(), 0);
  EXPECT_TRUE(player.TriggerEventInMainThread());
  EXPECT_EQ(player.VideoDriver(), vdDefault);
  // The volume is held within 0 to 128: 300 becomes 128 and -5 becomes 0.
  player.SetAudioVolume(300);
  EXPECT_EQ(player.AudioVolume(), 128);
  player.SetAudioVolume(-5);
  EXPECT_EQ(player.AudioVolume(), 0);
}

TEST(PlayerDriverNames, MapToSdlsLinuxDrivers) {
  const struct {
    TAudioDriver driver;
    const char* name;
  } cases[] = {{adDefault, ""}, {adDirectSound, "pulseaudio"}, {adWaveOut, "alsa"}};
  // The default driver maps to an empty name.
  for (const auto& c : cases) EXPECT_STREQ(AudioDriverName(c.driver), c.name) << c.driver;
}

TEST(PlayerFileOpenFrameSize, IsTheCodedSizeOnlyForAVideoWithAWidth) {
  const struct {
    bool video;
    int w, h;
    int32_t wantW, wantH;
  } cases[] = {
      {true, 320, 240, 320, 240}, {true, 0, 240, -1, -1}, {true, 0, 0, -1, -1}, {false, 320, 240, -1, -1}};
  for (const auto& c : cases) {
    int32_t w = 0, h = 0;
    FileOpenFrameSize(c.video, c.w, c.h, w, h);
    EXPECT_EQ(w, c.wantW);
    EXPECT_EQ(h, c.wantH);
  }
}

// The event thread delivers what waited in the queue with the queue's
// collapsing: consecutive positions become the latest, a position between
// two states keeps its place, and of eleven alternating entries the last
// nine arrive.
TEST(PlayerEventThread, DeliversTheQueueCollapsedAndInOrder) {
  const struct {
    const char* name;
    std::vector<TPlayerEvent> posted;
    std::vector<TPlayerEvent> delivered;
  } cases[] = {
      {"two positions",
       {{TPlayerEventKind::Position, psPlay, 1000}, {TPlayerEventKind::Position, psPlay, 2000}},
       {{TPlayerEventKind::Position, psPlay, 2000}}},
      {"position between states",
       {{TPlayerEventKind::State, psPause, 0},
        {TPlayerEventKind::Position, psPlay, 5},
        {TPlayerEventKind::State, psResume, 0}},
       {{TPlayerEventKind::State, psPause, 0},
        {TPlayerEventKind::Position, psPlay, 5},
        {TPlayerEventKind::State, psResume, 0}}},
  };
  // All events are posted before the thread starts, so the thread finds them already collapsed by
  // the queue.
  auto run = [](const std::vector<TPlayerEvent>& posted) {
    auto session = std::make_shared<TPlayerSession>();
    for (const auto& e : posted) session->events.Post(e);
    session->playThreadDone.Set();  // the file is closed: the thread ends once the queue is empty
    std::vector<TPlayerEvent> got;
    TEventThread thread(session, [&](const TPlayerEvent& e) { got.push_back(e); });
    thread.Join();
    return got;
  };
  for (const auto& c : cases) {
    const auto got = run(c.posted);
    ASSERT_EQ(got.size(), c.delivered.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.delivered[i].kind) << c.name << " " << i;
      EXPECT_EQ(got[i].position, c.delivered[i].position) << c.name << " " << i;
      EXPECT_EQ(got[i].state, c.delivered[i].state) << c.name << " " << i;
    }
  }
  // Positions sit at even i and psEnd states at odd i, with i also in the position field, so the
  // first delivered is position 2 and the last position 10.
  std::vector<TPlayerEvent> eleven;
  for (int i = 0; i < 11; ++i)
    eleven.push_back(i % 2 == 0 ? TPlayerEvent{TPlayerEventKind::Position, psPlay, i}
                                : TPlayerEvent{TPlayerEventKind::State, psEnd, i});
  const auto got = run(eleven);
  ASSERT_EQ(got.size(), 9u);
  EXPECT_EQ(got.front().position, 2);
  EXPECT_EQ(got.back().position, 10);
}

TEST(PlayerEventThread, EndsAfterDeliveringStop) {
  auto session = std::make_shared<TPlayerSession>();
  session->events.PostState(psEnd);
  session->events.PostPosition(7);
  session->events.PostState(psStop);
  std::vector<TPlayerEvent> got;
  TEventThread thread(session, [&](const TPlayerEvent& e) { got.push_back(e); });
  thread.Join();  // without playThreadDone: psStop alone ends it
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got.back().state, psStop);
  // Delivering psStop marks the session's stopTaken.
  EXPECT_TRUE(session->stopTaken);
}

TEST_F(PlayerComponentTest, OpenReportsTheFileAndStopWaitsForPsStop) {
  ROZOravur player;
  TFakeScreen screen(400, 300);
  TSeen seen;
  Record(player, seen);
  int64_t duration = 0;
  int32_t frameW = 0, frameH = 0;
  bool openOnMain = false;
  std::string description;
  // OnFileOpen gets the duration and the coded picture size; sw and sh come in as 0 and may be
  // changed by the handler.
  player.OnFileOpen = [&](TCustomPlayer* sender, int64_t d, int32_t w, int32_t h, int32_t& sw, int32_t& sh) {
    EXPECT_EQ(sender, &player);
    openOnMain = IsMainThread();
    duration = d;
    frameW = w;
    frameH = h;
    EXPECT_EQ(sw, 0);
    EXPECT_EQ(sh, 0);
    // The probe already describes the file while OnFileOpen runs.
    description = player.Probe().FormatInfoText();
  };
  // Open calls OnFileOpen before it returns, on the calling thread.
  ASSERT_TRUE(player.Open(FixturePath(Fixture::Mp4H264Aac).string(), &screen)) << player.LastErrorMessage();
  EXPECT_TRUE(openOnMain);
  // Duration in microseconds: 3 s, within 0.1 s.
  EXPECT_NEAR(duration, 3000000, 100000);
  EXPECT_EQ(frameW, 320);
  EXPECT_EQ(frameH, 240);
  EXPECT_FALSE(description.empty());
  // The handler left the screen size at 0: it is the screen's own.
  EXPECT_EQ(player.ScreenWidth(), 400);
  EXPECT_EQ(player.ScreenHeight(), 300);
  EXPECT_EQ(player.FileName(), FixturePath(Fixture::Mp4H264Aac).string());
  EXPECT_EQ(player.ScreenHandle(), &screen);
  EXPECT_NE(player.PlayContext(), nullptr);
  EXPECT_FALSE(player.IsPaused());

  // Handlers run only inside pumping, so this is where positions and presentations arrive.
  ASSERT_TRUE(PumpUntil([&] { return seen.Positions().size() >= 3 && screen.Presented() > 5; }));
  EXPECT_EQ(seen.events.front(), std::make_pair('s', int64_t{psPlay}));
  EXPECT_FALSE(seen.offMainThread);
  const auto positions = seen.Positions();
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_EQ(screen.Last().surfaceWidth, 400);
  // A 4:3 picture on the 400x300 screen fills it completely.
  EXPECT_EQ(screen.Last().rect, (TDisplayRect{0, 0, 400, 300}));
  EXPECT_GT(player.Position(), 0);
  int64_t shownAt = -1;
  const TFrameBitmap* frame = player.CurrentFrame(&shownAt);
  EXPECT_EQ(frame->Width(), 320);
  EXPECT_GE(shownAt, 0);

  // Stop(true) delivers psStop before it returns, without pumping; afterwards the context and
  // probe are gone, the screen has no owner, and nothing more is presented or reported.
  player.Stop(true);
  EXPECT_EQ(seen.events.back(), std::make_pair('s', int64_t{psStop}));
  EXPECT_EQ(seen.CountState(psStop), 1);
  EXPECT_EQ(player.State(), psStop);
  EXPECT_EQ(player.PlayContext(), nullptr);
  EXPECT_TRUE(player.IsPaused());
  EXPECT_EQ(player.Position(), -1);
  EXPECT_EQ(player.Probe().FormatContext(), nullptr);
  EXPECT_EQ(screen.Owner(), nullptr);
  const int presented = screen.Presented();
  PumpFor(200);
  EXPECT_EQ(screen.Presented(), presented);
  EXPECT_EQ(seen.CountState(psStop), 1);
}

TEST_F(PlayerComponentTest, TheFileOpenHandlerMayChooseTheScreenSize) {
  const struct {
    int32_t set[2];
    int32_t want[2];
  } cases[] = {{{0, 0}, {640, 360}}, {{200, 0}, {640, 360}}, {{320, 180}, {320, 180}}};
  for (const auto& c : cases) {
    ROZOravur player;
    TFakeScreen screen(640, 360);
    player.OnFileOpen = [&](TCustomPlayer*, int64_t, int32_t, int32_t, int32_t& sw, int32_t& sh) {
      sw = c.set[0];
      sh = c.set[1];
    };
    ASSERT_TRUE(player.Open(FixturePath(Fixture::VideoOnly).string(), &screen, true));
    EXPECT_EQ(player.ScreenWidth(), c.want[0]);
    EXPECT_EQ(player.ScreenHeight(), c.want[1]);
    ASSERT_TRUE(PumpUntil([&] { return screen.Last().surfaceWidth == c.want[0]; }, 5000)) << c.set[0];
    EXPECT_EQ(screen.Last().surfaceHeight, c.want[1]);
    // A resize of the screen is the new screen size.
    screen.Resize(500, 250);
    EXPECT_EQ(player.ScreenWidth(), 500);
    ASSERT_TRUE(PumpUntil([&] { return screen.Last().surfaceWidth == 500; }, 5000));
    // Height 250 at 4:3 gives a width of 333.3, taken down to the even 332 and centred at (500 -
    // 332) / 2 = 84.
    EXPECT_EQ(screen.Last().rect, (TDisplayRect{84, 0, 332, 250}));  // 4:3 in 2:1, even sizes
  }
}

TEST_F(PlayerComponentTest, FilesWithoutAPictureSizeReportMinusOne) {
  const struct {
    Fixture fixture;
    bool disableVideo;
  } cases[] = {{Fixture::WavAudio, false}, {Fixture::Mp4H264Aac, true}};
  for (const auto& c : cases) {
    ROZOravur player;
    player.SetDisableVideo(c.disableVideo);
    int32_t w = 0, h = 0;
    player.OnFileOpen = [&](TCustomPlayer*, int64_t, int32_t fw, int32_t fh, int32_t&, int32_t&) {
      w = fw;
      h = fh;
    };
    // A player may open a file without a screen.
    ASSERT_TRUE(player.Open(FixturePath(c.fixture).string(), nullptr)) << player.LastErrorMessage();
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_TRUE(player.CurrentFrame()->Empty());
  }
}

TEST_F(PlayerComponentTest, AFileOfUnknownDurationReportsMinusOneAndPositionsAreNotClamped) {
  test::TempDir dir;
  test::MediaSpec media;
  // The raw stream written here is opened with a duration of -1.
  media.container = "h264";
  media.videoCodec = "libx264";
  media.durationSec = 1.0;
  const auto file = dir / "raw.h264";
  test::WriteTestMedia(media, file);
  ROZOravur player;
  TSeen seen;
  Record(player, seen);
  int64_t duration = 0;
  player.OnFileOpen = [&](TCustomPlayer*, int64_t d, int32_t, int32_t, int32_t&, int32_t&) { duration = d; };
  ASSERT_TRUE(player.Open(file.string(), nullptr)) << player.LastErrorMessage();
  EXPECT_EQ(duration, -1);
  // Positions still rise past 0.4 s, and the last one is not 0.
  ASSERT_TRUE(PumpUntil([&] { return !seen.Positions().empty() && seen.Positions().back() > 400000; }));
  const auto positions = seen.Positions();
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_NE(positions.back(), 0);
}

TEST_F(PlayerComponentTest, NextFrameStepsOnceAndResumeEndsTheStepping) {
  ROZOravur player;
  TFakeScreen screen(320, 240);
  TSeen seen;
  Record(player, seen);
  ASSERT_TRUE(player.Open(FixturePath(Fixture::Mp4H264Aac).string(), &screen, true));
  ASSERT_TRUE(PumpUntil([&] { return seen.CountState(psPause) == 1; }));
  EXPECT_TRUE(player.IsPaused());
  // Two NextFrame calls in a row make one step: Stepping holds right away, and only one psStep is
  // reported.
  player.NextFrame();
  player.NextFrame();
  EXPECT_TRUE(player.Stepping());
  ASSERT_TRUE(PumpUntil([&] { return player.IsPaused() && seen.CountState(psStep) >= 1; }));
  PumpFor(300);
  EXPECT_EQ(seen.CountState(psStep), 1);
  EXPECT_TRUE(player.IsPaused());

  // Resume ends stepping and pausing at once, before psResume is pumped.
  player.Resume();
  EXPECT_FALSE(player.Stepping());
  EXPECT_FALSE(player.IsPaused());
  ASSERT_TRUE(PumpUntil([&] { return seen.CountState(psResume) == 1; }));
  player.NextFrame();
  ASSERT_TRUE(PumpUntil([&] { return seen.CountState(psStep) == 2; }));
  // On a busy machine the step may have queued its picture and paused
  // before this Pause: then there is nothing left for the Pause to do.
  player.Pause();
  if (player.State() == psPause) {
    EXPECT_FALSE(player.Stepping());
    ASSERT_TRUE(PumpUntil([&] { return seen.CountState(psPause) == 2; }));
  } else {
    EXPECT_EQ(player.State(), psStep);
  }
  // Either way the end of the step does not undo the pause.
  PumpFor(300);
  // 300 ms later the player is still paused whichever way the race went.
  EXPECT_TRUE(player.IsPaused());
}

TEST_F(PlayerComponentTest, SeekWithWaitingShowsThePictureThereWhilePaused) {
  ROZOravur player;
  TFakeScreen screen(320, 240);
  ASSERT_TRUE(player.Open(FixturePath(Fixture::VideoOnly).string(), &screen, true));
  ASSERT_TRUE(PumpUntil([&] { return player.State() == psPause; }));
  // A backward seek with waiting while paused: the position reaches 1.9 s and the player stays
  // paused.
  player.Seek(AVSEEK_FLAG_BACKWARD, true, 2000000);
  ASSERT_TRUE(PumpUntil([&] { return player.Position() >= 1900000; }, 5000));
  EXPECT_TRUE(player.IsPaused());
  int64_t pts = -1;
  const TFrameBitmap* frame = player.CurrentFrame(&pts);
  EXPECT_NEAR(pts, 2000000, 480000);  // the key frame before, at most a GOP away
  // The marker times 40000 µs, one frame at 25 fps, is the shown pts.
  EXPECT_EQ(test::BitmapMarker(*frame) * 40000, pts);
}

TEST_F(PlayerComponentTest, TheHookSeesEveryPictureOffTheMainThreadUntilSwitchedOff) {
  ROZOravur player;
  std::atomic<int> calls{0};
  std::atomic<bool> onMain{false};
  std::atomic<int> width{0};
  // Runs on a player thread; pixels are three bytes, and byte 2 of each is set to 255, which is
  // read back below at pixel (2, 2) of the current frame.
  player.OnHook = [&](TCustomPlayer*, TFrameBitmap* bitmap, int64_t) {
    onMain = onMain || IsMainThread();
    width = bitmap->Width();
    // Paint the top-left corner red: the screen shows the changed picture.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        uint8_t* p = bitmap->ScanLine(y) + 3 * x;
        p[0] = 0, p[1] = 0, p[2] = 255;
      }
    ++calls;
  };
  // Switched on before Open, so the hook sees the first picture too.
  player.SetHook(true);
  TFakeScreen screen(320, 240);
  ASSERT_TRUE(player.Open(FixturePath(Fixture::VideoOnly).string(), &screen));
  ASSERT_TRUE(PumpUntil([&] { return calls > 5; }));
  EXPECT_FALSE(onMain);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(player.CurrentFrame()->ScanLine(2)[3 * 2 + 2], 255);
  player.SetHook(false);
  const int after = calls;
  PumpFor(300);
  EXPECT_EQ(calls, after);
}

TEST_F(PlayerComponentTest, AFailedOpenKeepsTheReasonAndThePlayerUsable) {
  ROZOravur player;
  // The failure message names the file, the context stays null, and the next Open on the same
  // player succeeds.
  EXPECT_FALSE(player.Open(FixturePath(Fixture::NotMedia).string(), nullptr));
  EXPECT_NE(player.LastErrorMessage().find(FixturePath(Fixture::NotMedia).string()), std::string::npos);
  EXPECT_EQ(player.PlayContext(), nullptr);
  EXPECT_TRUE(player.Open(FixturePath(Fixture::WavAudio).string(), nullptr));
}

TEST_F(PlayerComponentTest, WithoutTheLibrariesOpenFails) {
  // Unloading SDL alone makes LibrariesLoaded false and Open fail; LoadLibraries with an empty
  // path loads them again.
  FFLoader().UnloadLibrary(lkSDL);
  EXPECT_FALSE(ROZOravur::LibrariesLoaded());
  ROZOravur player;
  EXPECT_FALSE(player.Open(FixturePath(Fixture::WavAudio).string(), nullptr));
  EXPECT_EQ(player.LastErrorMessage(), "libav or libsdl not loaded.");
  EXPECT_TRUE(player.LoadLibraries(""));
  EXPECT_TRUE(ROZOravur::LibrariesLoaded());
  EXPECT_TRUE(player.Open(FixturePath(Fixture::WavAudio).string(), nullptr)) << player.LastErrorMessage();
}

TEST_F(PlayerComponentTest, EventsMayRunOnTheEventThread) {
  ROZOravur player;
  // With false, handlers run on the event thread, so the test waits without pumping and atomics
  // carry the counts.
  player.SetTriggerEventInMainThread(false);
  std::atomic<int> positions{0}, states{0};
  std::atomic<bool> onMain{false};
  player.OnPosition = [&](TCustomPlayer*, int64_t) {
    onMain = onMain || IsMainThread();
    ++positions;
  };
  player.OnState = [&](TCustomPlayer*, TPlayState) {
    onMain = onMain || IsMainThread();
    ++states;
  };
  ASSERT_TRUE(player.Open(FixturePath(Fixture::WavAudio).string(), nullptr));
  // Delivered without the main thread taking calls.
  EXPECT_TRUE(test::WaitFor([&] { return positions > 2 && states > 0; }, 10000));
  player.Stop(true);
  EXPECT_FALSE(onMain);
}

// What the hosts do at the end of a file: back to the start, paused (the
// seek is requested before the pause and runs after it). Under load the
// pause can come as soon as the first picture, stamped 0, is queued: that
// picture alone must bring the position back.
TEST_F(PlayerComponentTest, RewindingAtTheEndShowsTheFirstPicturePaused) {
  ROZOravur player;
  TFakeScreen screen(320, 240);
  int ends = 0;
  player.OnState = [&](TCustomPlayer* sender, TPlayState state) {
    if (state != psEnd) return;
    ++ends;
    // Inside the psEnd handler: a seek to 0 without waiting, then a pause.
    sender->Seek(AVSEEK_FLAG_ANY, false, 0);
    sender->Pause();
  };
  ASSERT_TRUE(player.Open(FixturePath(Fixture::Mp4H264Aac).string(), &screen, true));
  ASSERT_TRUE(PumpUntil([&] { return player.State() == psPause; }));
  // A seek near the end with waiting, then Resume, reaches the end quickly.
  player.Seek(0, true, 2500000);
  player.Resume();
  ASSERT_TRUE(PumpUntil([&] { return ends == 1; }));
  ASSERT_TRUE(PumpUntil([&] {
    return player.IsPaused() && player.Position() >= 0 && player.Position() < 200000;
  })) << "paused "
      << player.IsPaused() << " position " << player.Position() << " state " << player.State() << " shown "
      << screen.Presented() << " last " << screen.Last().pts;
  int64_t pts = -1;
  player.CurrentFrame(&pts);
  EXPECT_LT(pts, 200000);
  // Staying paused for 500 ms with one psEnd shows the rewind does not play on to the end again.
  PumpFor(500);
  EXPECT_TRUE(player.IsPaused());
  EXPECT_EQ(ends, 1);
}

// A paused rewind from the end decodes only the first picture. Its time
// stamp is 0, a real time: the picture shows as the file's start, not at
// the time the last picture before the seek reached.
TEST_F(PlayerComponentTest, PausedRewindFromTheEndShowsThePictureAtTimeZero) {
  ROZOravur player;
  TFakeScreen screen(320, 240);
  int ends = 0;
  player.OnState = [&](TCustomPlayer*, TPlayState state) { ends += state == psEnd ? 1 : 0; };
  ASSERT_TRUE(player.Open(FixturePath(Fixture::Mp4H264Aac).string(), &screen, true));
  ASSERT_TRUE(PumpUntil([&] { return player.State() == psPause; }));
  player.Seek(0, true, 2500000);
  player.Resume();
  ASSERT_TRUE(PumpUntil([&] { return ends == 1; }));
  // Paused at the end, then a seek with waiting to 0 on any frame.
  player.Pause();
  const int shownAtEnd = screen.Presented();
  player.Seek(AVSEEK_FLAG_ANY, true, 0);
  // Waits for a decoded picture, not a redraw, since a redraw of the last picture is marked
  // repeat.
  ASSERT_TRUE(PumpUntil([&] { return screen.Presented() > shownAtEnd && !screen.Last().repeat; }));
  EXPECT_EQ(screen.Last().pts, 0);
  int64_t pts = -1;
  player.CurrentFrame(&pts);
  EXPECT_EQ(pts, 0);
  ASSERT_TRUE(PumpUntil([&] { return player.Position() == 0; })) << "position " << player.Position();
  EXPECT_TRUE(player.IsPaused());
}

// Opening the next file waits for every thread of the one before: its
// psStop is delivered before Open returns and nothing of it comes after.
TEST_F(PlayerComponentTest, NoEventOfAFileReachesTheNextOne) {
  ROZOravur player;
  TSeen seen;
  Record(player, seen);
  ASSERT_TRUE(player.Open(FixturePath(Fixture::Mp4H264Aac).string(), nullptr));
  ASSERT_TRUE(PumpUntil([&] { return seen.Positions().size() >= 2; }));
  // The second Open has already delivered the first file's psStop, once, by the time it returns.
  ASSERT_TRUE(player.Open(FixturePath(Fixture::WavAudio).string(), nullptr));
  ASSERT_EQ(seen.CountState(psStop), 1);
  const size_t mark = seen.events.size();
  ASSERT_TRUE(PumpUntil([&] { return seen.events.size() > mark + 3; }));
  // The first event of the new file is its psPlay.
  EXPECT_EQ(seen.events[mark], std::make_pair('s', int64_t{psPlay}));
  EXPECT_EQ(seen.CountState(psStop), 1);
}

// Stop and Open from inside the player's own events neither dead-lock nor
// let the first file's psStop reach the second.
TEST_F(PlayerComponentTest, StopAndOpenFromInsideAnEvent) {
  ROZOravur player;
  std::vector<std::pair<char, int64_t>> events;
  int reopened = 0;
  player.OnState = [&](TCustomPlayer*, TPlayState s) { events.emplace_back('s', s); };
  // The handler stops and reopens from inside its own event; 'o' marks the reopen, and no psStop
  // may follow that mark.
  player.OnPosition = [&](TCustomPlayer* sender, int64_t pts) {
    events.emplace_back('p', pts);
    if (reopened == 0 && pts > 100000) {
      ++reopened;
      sender->Stop(true);
      EXPECT_EQ(sender->PlayContext(), nullptr);
      events.emplace_back('o', 0);
      EXPECT_TRUE(sender->Open(FixturePath(Fixture::WavAudio).string(), nullptr));
    }
  };
  ASSERT_TRUE(player.Open(FixturePath(Fixture::Mp4H264Aac).string(), nullptr));
  ASSERT_TRUE(PumpUntil([&] { return reopened == 1 && events.size() > 6 && events.back().first == 'p'; }));
  const auto opened = std::find(events.begin(), events.end(), std::make_pair('o', int64_t{0}));
  ASSERT_NE(opened, events.end());
  EXPECT_EQ(std::count(opened, events.end(), std::make_pair('s', int64_t{psStop})), 0);
  EXPECT_NE(player.PlayContext(), nullptr);
  player.Stop(true);
  // The final Stop delivers psStop as the last event.
  EXPECT_EQ(events.back(), std::make_pair('s', int64_t{psStop}));
}

TEST_F(PlayerComponentTest, TheFileOpenHandlerMayStopOrOpenAnother) {
  for (bool reopen : {false, true}) {
    ROZOravur player;
    TSeen seen;
    Record(player, seen);
    int opened = 0;
    player.OnFileOpen = [&](TCustomPlayer* sender, int64_t, int32_t, int32_t, int32_t&, int32_t&) {
      // Only the first OnFileOpen acts; the reopened file's OnFileOpen returns at once.
      if (++opened > 1) return;
      if (reopen)
        EXPECT_TRUE(sender->Open(FixturePath(Fixture::WavAudio).string(), nullptr));
      else
        sender->Stop(true);
    };
    // Open reports success in both cases; the context is null after the handler's Stop and set
    // after its Open.
    EXPECT_TRUE(player.Open(FixturePath(Fixture::Mp4H264Aac).string(), nullptr));
    EXPECT_EQ(player.PlayContext() != nullptr, reopen);
    if (reopen) {
      EXPECT_EQ(player.FileName(), FixturePath(Fixture::WavAudio).string());
      EXPECT_NE(player.Probe().FormatContext(), nullptr);
      ASSERT_TRUE(PumpUntil([&] { return seen.Positions().size() > 2; }));
      // Only one psPlay is seen across both files.
      EXPECT_EQ(seen.CountState(psPlay), 1);
    }
  }
}

TEST_F(PlayerComponentTest, DestroyingAPlayingPlayerCallsNoHandler) {
  std::atomic<int> calls{0};
  {
    ROZOravur player;
    player.OnPosition = [&](TCustomPlayer*, int64_t) { ++calls; };
    player.OnState = [&](TCustomPlayer*, TPlayState) { ++calls; };
    player.OnHook = [&](TCustomPlayer*, TFrameBitmap*, int64_t) { ++calls; };
    player.SetHook(true);
    ASSERT_TRUE(player.Open(FixturePath(Fixture::Mp4H264Aac).string(), nullptr));
    ASSERT_TRUE(PumpUntil([&] { return calls > 3; }));
    // Set to -1000 so that any handler call during the player's destruction changes the value.
    calls = -1000;
  }
  EXPECT_EQ(calls, -1000);
}

// The player's threads never wait for the main thread to log: pictures keep
// coming while the main thread takes no calls, and the decoder's complaints
// about a damaged file arrive on the main thread afterwards.
TEST_F(PlayerComponentTest, PlayerThreadsLogWithoutWaitingForTheMainThread) {
  test::TempDir dir;
  const auto file = dir / "damaged.mp4";
  std::filesystem::copy_file(FixturePath(Fixture::Mp4H264Aac), file);
  // The damaged video packets make the decoder log complaints.
  test::DamagePackets(file, AVMEDIA_TYPE_VIDEO, 5, 10);
  TFFLogger* logger = FFLogger();
  const bool wasInMain = logger->TriggerEventInMainThread();
  // The logger is set to deliver on the main thread; its earlier setting is put back at the end.
  logger->SetTriggerEventInMainThread(true);
  std::atomic<int> lines{0};
  std::atomic<bool> offMain{false};
  logger->OnLog = [&](const void*, uint32_t, TLogLevel, const std::string&) {
    offMain = offMain || !IsMainThread();
    ++lines;
  };
  {
    ROZOravur player;
    TFakeScreen screen(320, 240);
    ASSERT_TRUE(player.Open(file.string(), &screen)) << player.LastErrorMessage();
    const int before = screen.Presented();
    test::SleepMs(1500);  // no main-thread calls are taken meanwhile
    // More than ten pictures come while log lines wait for the main thread.
    EXPECT_GT(screen.Presented(), before + 10);
    EXPECT_TRUE(PumpUntil([&] { return lines > 0; }, 5000));
    player.Stop(true);
  }
  // Pending log calls run here, before OnLog is cleared, while the locals they capture still
  // exist.
  dispatcher_.ProcessPending();
  logger->OnLog = nullptr;
  logger->SetTriggerEventInMainThread(wasInMain);
  EXPECT_FALSE(offMain);
}

// A preview and a dialog play at once: each gets its own events and keeps
// its own sound going when the other stops.
TEST_F(PlayerComponentTest, TwoPlayersDoNotDisturbEachOther) {
  ROZOravur first, second;
  TSeen seenFirst, seenSecond;
  Record(first, seenFirst);
  Record(second, seenSecond);
  TFakeScreen screenFirst(320, 240), screenSecond(160, 120);
  ASSERT_TRUE(first.Open(FixturePath(Fixture::Mp4H264Aac).string(), &screenFirst));
  ASSERT_TRUE(second.Open(FixturePath(Fixture::MovMpeg4Pcm).string(), &screenSecond));
  ASSERT_TRUE(
      PumpUntil([&] { return seenFirst.Positions().size() > 2 && seenSecond.Positions().size() > 2; }));
  // The second player is paused before the first one stops; it must keep its screen and its own
  // events.
  second.Pause();
  first.Stop(true);
  EXPECT_EQ(seenFirst.CountState(psStop), 1);
  EXPECT_EQ(seenSecond.CountState(psStop), 0);
  EXPECT_EQ(screenSecond.Owner() != nullptr, true);
  const double clock = second.PlayContext()->AudioClockNow();
  second.Resume();
  // Its audio clock must move 0.3 s within 8 s of resuming.
  ASSERT_TRUE(PumpUntil([&] { return second.PlayContext()->AudioClockNow() > clock + 0.3; }, 8000));
  EXPECT_EQ(screenSecond.Last().surfaceWidth, 160);
  EXPECT_EQ(seenSecond.CountState(psStop), 0);
  second.Stop(true);
  EXPECT_EQ(seenSecond.CountState(psStop), 1);
}

}  // namespace
}  // namespace qv
