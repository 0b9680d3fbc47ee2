// The play context on fixtures, with SDL's dummy audio and a recording sink.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/runtime/TextFunctions.h"
#include "player/PlayerTestSupport.h"
#include "support/Fixtures.h"
#include "support/LogRecorder.h"
#include "support/TempDir.h"

namespace qv {
namespace {

using test::Fixture;
using test::FixturePath;
using test::SleepMs;
using test::WaitFor;

// A picture's marker times kFrameUs is its pts, as the tests check: marker 3 belongs to 120000 µs.
constexpr int64_t kFrameUs = 40000;        // fixtures run at 25 fps
// A seek to key frames may land up to this far, 480000 µs, before its target.
constexpr int64_t kGopUs = 12 * kFrameUs;  // a key frame every 12 pictures
// Allowance for a loaded machine on top of what playback itself promises.
constexpr int kLoadAllowanceMs = 1000;

class PlayContextTest : public test::PlayerLibraryTest {
 protected:
  // On failure the error goes into the test's output and null is returned; only a created context
  // is handed to the sink to watch.
  std::unique_ptr<TPlayContext> Open(Fixture f, bool startPaused = false, const TPlayOptions& options = {}) {
    std::string error;
    auto c = TPlayContext::Create(FixturePath(f).string(), options, &sink_, &events_, startPaused, error);
    EXPECT_TRUE(c) << error;
    if (c) sink_.Watch(c.get());
    return c;
  }
  // An index past the end gives an empty list rather than an iterator beyond all.size().
  std::vector<test::TPresented> NewSince(size_t index) const {
    auto all = sink_.New();
    return {all.begin() + static_cast<ptrdiff_t>(std::min(index, all.size())), all.end()};
  }

  // After a pause the pictures queued before it still become due: waits
  // until none came for 300 ms.
  void WaitForQueuedPictures() {
    // At most 30 rounds of 300 ms, so it returns after about 9 s even if pictures keep coming.
    size_t count = sink_.NewCount();
    for (int i = 0; i < 30; ++i) {
      SleepMs(300);
      if (sink_.NewCount() == count) return;
      count = sink_.NewCount();
    }
  }

  test::TRecordingSink sink_;
  TPlayerEventQueue events_;
  // Members are built in the order they are declared, so the collector is attached to an events_
  // queue that already exists.
  test::TEventCollector collector_{events_};
};

TEST_F(PlayContextTest, PlayingLeavesTheTerminationSignalsAlone) {
  // A program that plays must still end on SIGTERM (logout, kill) and SIGINT.
  auto c = Open(Fixture::MovMpeg4Pcm);
  ASSERT_TRUE(c);
  // A null new action makes sigaction only read the current handler, which must still be the
  // default.
  for (int signal : {SIGTERM, SIGINT}) {
    struct sigaction now {};
    ASSERT_EQ(sigaction(signal, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "signal " << signal;
  }
}

TEST_F(PlayContextTest, PicturesFollowTheAudioClockAndHoldStillWhilePaused) {
  auto c = Open(Fixture::Mp4H264Aac);
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->HasVideo() && c->HasAudio());
  // Waits until the newest picture is at 1.2 s or later, which leaves enough pictures past 0.5 s
  // for the gap figures below.
  ASSERT_TRUE(WaitFor([&] { return !sink_.New().empty() && sink_.New().back().where.pts >= 1200000; }, 8000));

  std::vector<double> gaps;
  for (const auto& p : sink_.New()) {
    // A negative marker is one that could not be read; only readable markers are compared with the
    // pts.
    if (p.marker >= 0) {
      EXPECT_EQ(p.marker * kFrameUs, p.where.pts) << "the time belongs to the picture";
    }
    // pts is in microseconds and the audio clock in seconds, hence the division; pictures before
    // 0.5 s are left out.
    if (p.where.pts >= 500000) gaps.push_back(std::fabs(p.where.pts / 1e6 - p.audioClock));
  }
  ASSERT_GE(gaps.size(), 5u);
  std::sort(gaps.begin(), gaps.end());
  // With 25 fps: median gap under 0.04 s, largest under 0.12 s.
  EXPECT_LT(gaps[gaps.size() / 2], kFrameUs / 1e6) << "median gap between picture and audio clock";
  EXPECT_LT(gaps.back(), 3 * kFrameUs / 1e6) << "largest gap";

  c->Pause();
  EXPECT_TRUE(c->IsPaused());
  // The count is taken only after pictures queued before the pause have come out, so the 600 ms
  // check below sees none arrive.
  WaitForQueuedPictures();
  const size_t shown = sink_.NewCount();
  const double audio = c->AudioClockNow();
  const double video = c->VideoClockNow();
  const int64_t lastPts = sink_.New().back().where.pts;
  SleepMs(600);
  EXPECT_EQ(sink_.NewCount(), shown);
  // While paused, the audio clock may drift by at most 2 ms and the video clock not at all.
  EXPECT_NEAR(c->AudioClockNow(), audio, 0.002);
  EXPECT_DOUBLE_EQ(c->VideoClockNow(), video);

  c->Resume();
  ASSERT_TRUE(WaitFor([&] { return sink_.NewCount() > shown + 2; }, 5000));
  // Playback goes on from where it stood, not from where it would be now.
  EXPECT_LT(NewSince(shown).front().where.pts - lastPts, 300000);
  EXPECT_EQ(collector_.CountState(psPause), 1);
  EXPECT_EQ(collector_.CountState(psResume), 1);
}

TEST_F(PlayContextTest, SeekWithWaitingLandsOnAKeyFrameOrOnTheExactPicture) {
  struct Case {
    const char* name;
    int flags;
    int64_t earliest, latest;  // relative to the target
  };
  const int64_t target = 1300000;
  // For the 1300000 µs target the first picture must lie within 820000 to 1340000 µs with key
  // frames, and within 1260000 to 1340000 µs with AVSEEK_FLAG_ANY.
  for (const Case& k :
       {Case{"key frame", 0, -kGopUs, kFrameUs}, Case{"any", AVSEEK_FLAG_ANY, -kFrameUs, kFrameUs}}) {
    SCOPED_TRACE(k.name);
    // sink_ is shared by both cases and keeps counting, so each case measures from its own
    // starting count.
    const size_t before = sink_.NewCount();
    auto c = Open(Fixture::MovMpeg4Pcm);
    ASSERT_TRUE(c);
    ASSERT_TRUE(WaitFor([&] { return sink_.NewCount() >= before + 3; }, 5000));
    c->Seek(k.flags, true, target);
    // Seek is called with waiting, and the count is read once it returns; the first picture
    // recorded after that is taken as the first one at the new place.
    const size_t after = sink_.NewCount();
    ASSERT_TRUE(WaitFor([&] { return sink_.NewCount() > after; }, 5000));
    const auto first = NewSince(after).front();
    EXPECT_GE(first.where.pts, target + k.earliest);
    EXPECT_LE(first.where.pts, target + k.latest);
    // Only in the key-frame case is the marker required to match the pts.
    if (k.flags == 0) {
      EXPECT_EQ(first.marker * kFrameUs, first.where.pts);
    }
  }
}

TEST_F(PlayContextTest, SeekWhilePausedShowsTheNewPictureAndStaysPaused) {
  auto c = Open(Fixture::MovMpeg4Pcm);
  ASSERT_TRUE(c);
  ASSERT_TRUE(WaitFor([&] { return sink_.NewCount() >= 3; }, 5000));
  c->Pause();
  WaitForQueuedPictures();
  const size_t before = sink_.NewCount();
  const int64_t target = 2000000;
  c->Seek(0, true, target);
  ASSERT_TRUE(WaitFor(
      [&] { return sink_.NewCount() > before && sink_.New().back().where.pts >= target - kGopUs; }, 5000));
  // Two counts 500 ms apart must be equal: the seek shows its picture and playback stays still.
  SleepMs(500);
  const size_t settled = sink_.NewCount();
  SleepMs(500);
  EXPECT_TRUE(c->IsPaused());
  EXPECT_EQ(sink_.NewCount(), settled) << "nothing plays on";
  // A busy machine may still show a picture of the old place; of the new
  // place the seek shows one, at most two.
  const auto afterSeek = NewSince(before);
  // Of the pictures since the seek, only those from 1520000 µs on are counted as belonging to the
  // new place.
  const auto fresh = std::count_if(afterSeek.begin(), afterSeek.end(),
                                   [&](const auto& p) { return p.where.pts >= target - kGopUs; });
  EXPECT_GE(fresh, 1);
  EXPECT_LE(fresh, 2);
  const int64_t shownPts = sink_.New().back().where.pts;
  EXPECT_GE(shownPts, target - kGopUs);
  // The shown picture is the key frame at or before the target, so between 1520000 and 2000000 µs.
  EXPECT_LE(shownPts, target);

  TFrameBitmap frame;
  int64_t pts = -2;
  // CurrentFrame gives the picture the sink saw last, with its pts; its marker times 40000 µs must
  // equal that pts.
  ASSERT_TRUE(c->CurrentFrame(frame, &pts));
  EXPECT_EQ(pts, shownPts);
  EXPECT_EQ(frame.Width(), 320);
  EXPECT_EQ(test::BitmapMarker(frame) * kFrameUs, pts);
}

TEST_F(PlayContextTest, StartPausedShowsTheFirstPicturesAndStepsOneAtATime) {
  auto c = Open(Fixture::MovMpeg4Pcm, true);
  ASSERT_TRUE(c);
  // A context started paused still posts psPause and shows the first picture, marker 0, and at
  // most two pictures in all.
  ASSERT_TRUE(collector_.WaitState(psPause, 5000));
  EXPECT_TRUE(c->IsPaused());
  ASSERT_TRUE(WaitFor([&] { return sink_.NewCount() >= 1; }, 3000));
  SleepMs(400);
  const size_t shown = sink_.NewCount();
  EXPECT_LE(shown, 2u);
  EXPECT_EQ(sink_.New().front().marker, 0);

  c->NextFrame();
  ASSERT_TRUE(WaitFor([&] { return sink_.NewCount() > shown; }, 3000));
  SleepMs(400);
  EXPECT_TRUE(c->IsPaused());
  const size_t stepped = sink_.NewCount();
  // One NextFrame adds at most two pictures and leaves the context paused.
  EXPECT_LE(stepped, shown + 2);
  // A second NextFrame right after the first still shows a further picture.
  c->NextFrame();
  ASSERT_TRUE(WaitFor([&] { return sink_.NewCount() > stepped; }, 3000));
  SleepMs(300);
  EXPECT_TRUE(c->IsPaused());
  EXPECT_EQ(collector_.CountState(psStep), 1) << "a step while stepping reports no new state";
}

TEST_F(PlayContextTest, TheEndOfAFileGivesExactlyOneEndState) {
  for (Fixture f : {Fixture::VideoOnly, Fixture::WavAudio}) {
    SCOPED_TRACE(test::FixtureFacts(f).fileName);
    // Each file gets its own event queue and collector, so the state counts belong to that file
    // alone; sink_ is shared.
    TPlayerEventQueue events;
    test::TEventCollector collector(events);
    std::string error;
    const auto opened = std::chrono::steady_clock::now();
    auto c = TPlayContext::Create(FixturePath(f).string(), {}, &sink_, &events, false, error);
    ASSERT_TRUE(c) << error;
    const int64_t duration = c->Duration();
    ASSERT_GT(duration, 0);
    // The allowed time is the duration in milliseconds plus 500 plus the load allowance: a 2000000
    // µs file gets 2000 + 500 + 1000 = 3500 ms.
    const int limitMs = static_cast<int>(duration / 1000) + 500 + kLoadAllowanceMs;
    // The wait runs 3 s past the limit, so a late end is reported by the timing check below rather
    // than by this wait.
    ASSERT_TRUE(collector.WaitState(psEnd, limitMs + 3000));
    // The extra second gives a second psEnd the time to show up.
    SleepMs(1000);
    EXPECT_EQ(collector.CountState(psEnd), 1);
    std::chrono::steady_clock::time_point endAt{};
    int64_t lastPosition = -1;
    for (const auto& e : collector.All()) {
      // Only the first psEnd is timed; endAt still holding its default value means none was seen
      // yet.
      if (e.event.kind == TPlayerEventKind::State && e.event.state == psEnd && endAt == decltype(endAt){})
        endAt = e.at;
      if (e.event.kind == TPlayerEventKind::Position) lastPosition = e.event.position;
    }
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(endAt - opened).count();
    EXPECT_LE(tookMs, limitMs);
    // The end may come at most 300 ms before the content's own length has passed.
    EXPECT_GE(tookMs, duration / 1000 - 300) << "not before the content has played";
    // The last position reported is exactly the duration.
    EXPECT_EQ(lastPosition, duration);
    // Destroying the context reports psStop exactly once.
    c.reset();
    EXPECT_TRUE(WaitFor([&] { return collector.CountState(psStop) == 1; }, 2000));
  }
}

TEST_F(PlayContextTest, FilesThatCannotPlayFailWithTheirReason) {
  test::TempDir dir("qvplayer");
  const std::string srt = (dir / "only-subtitles.srt").string();
  // A subtitle file opens as a container but offers no audio or video stream.
  std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n";
  const std::string clip = FixturePath(Fixture::Mp4H264Aac).string();
  const std::string missing = (dir / "missing.mp4").string();
  TPlayOptions none;
  // With audio and video both disabled, even a file holding both has nothing to play and fails the
  // same way.
  none.DisableAudio = none.DisableVideo = true;
  struct Case {
    std::string file;
    TPlayOptions options;
    std::string message;
  };
  const Case cases[] = {
      {clip, none, clip + ": could not open codecs, no stream to play."},
      {srt, {}, srt + ": could not open codecs, no stream to play."},
      {missing, {}, ErrorText(missing, AVERROR(ENOENT))},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    std::string error;
    auto c = TPlayContext::Create(k.file, k.options, &sink_, &events_, false, error);
    EXPECT_FALSE(c);
    EXPECT_EQ(error, k.message);
  }
  // None of the failed Create calls presents anything to the sink.
  EXPECT_TRUE(sink_.All().empty());
}

TEST_F(PlayContextTest, HookSeesEveryPictureWithItsTimeAndCanBeSwitchedOff) {
  // Records error-level log lines; the failing hook's message is looked for there.
  test::TLogRecorder log(llError);
  auto c = Open(Fixture::MovMpeg4Pcm);
  ASSERT_TRUE(c);
  std::atomic<int> calls{0}, mismatches{0};
  // The hook gets each picture with its pts; it reads the marker before filling the bitmap with
  // 255, and the sink must then receive the filled picture.
  c->SetHook([&](TFrameBitmap& bitmap, int64_t pts) {
    const int marker = test::BitmapMarker(bitmap);
    if (marker >= 0 && marker * kFrameUs != pts) ++mismatches;
    std::memset(bitmap.Bits(), 255, bitmap.SizeInBytes());
    ++calls;
  });
  ASSERT_TRUE(WaitFor([&] { return calls >= 5; }, 5000));
  ASSERT_TRUE(WaitFor([&] { return sink_.Last().Bits()[0] == 255; }, 3000))
      << "the sink gets the hook's picture";
  // Once the hook is removed, its call count must stay fixed for 300 ms.
  c->SetHook(nullptr);
  const int after = calls;
  SleepMs(300);
  EXPECT_EQ(calls, after);
  EXPECT_EQ(mismatches, 0);

  // A failing hook is reported and the plain picture shown.
  c->SetHook([](TFrameBitmap& bitmap, int64_t) {
    std::memset(bitmap.Bits(), 255, bitmap.SizeInBytes());
    throw std::runtime_error("boom");
  });
  ASSERT_TRUE(WaitFor([&] { return !log.Logged("Error occurs OnHook: boom", llError).empty(); }, 5000));
  c->SetHook(nullptr);
  SleepMs(200);
  // After the throwing hook is removed, the last shown picture has a readable marker again.
  EXPECT_GE(test::BitmapMarker(sink_.Last()), 0);
}

TEST_F(PlayContextTest, TheHostsSurfaceAndAspectReachTheSink) {
  TPlayOptions options;
  options.ScreenWidth = 800;
  options.ScreenHeight = 600;
  // Started paused, every step below produces a redraw of the same picture, marked repeat.
  auto c = Open(Fixture::MovMpeg4Pcm, true, options);
  ASSERT_TRUE(c);
  ASSERT_TRUE(collector_.WaitState(psPause, 5000));
  ASSERT_TRUE(WaitFor([&] { return sink_.NewCount() >= 1; }, 3000));
  SleepMs(400);  // the start-up pictures are shown
  auto last = sink_.All().back().where;
  EXPECT_EQ(last.surfaceWidth, 800);
  EXPECT_EQ(last.surfaceHeight, 600);
  EXPECT_EQ(last.rect, (TDisplayRect{0, 0, 800, 600}));  // 4:3 on 4:3

  struct Step {
    const char* name;
    std::function<void()> act;
    TDisplayRect expected;
  };
  // On 1000x600 a 4:3 picture is 800 wide, centred at (1000 - 800) / 2 = 100; at 16:9 it is 1000
  // wide and 562 high, centred at (600 - 562) / 2 = 19.
  const Step steps[] = {
      {"wider surface: bars left and right", [&] { c->SetScreenSize(1000, 600); }, {100, 0, 800, 600}},
      {"negative aspect fills", [&] { c->SetAspectRatio(-1); }, {0, 0, 1000, 600}},
      {"forced 16:9", [&] { c->SetAspectRatio(16.0f / 9); }, {0, 19, 1000, 562}},
      {"uncovered surface is drawn again", [&] { c->Expose(); }, {0, 19, 1000, 562}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const size_t before = sink_.All().size();
    s.act();
    // Each action must bring the sink a new presentation within 3 s.
    ASSERT_TRUE(WaitFor([&] { return sink_.All().size() > before; }, 3000));
    last = sink_.All().back().where;
    EXPECT_TRUE(last.repeat) << "a redraw of the paused picture";
    EXPECT_EQ(last.rect, s.expected) << last.rect.x << "," << last.rect.y << " " << last.rect.width << "x"
                                     << last.rect.height;
  }
  EXPECT_TRUE(c->IsPaused());
}

TEST_F(PlayContextTest, AudioOnlyFilesDrawTheWaveform) {
  auto c = Open(Fixture::WavAudio);
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->HasVideo());
  // Waits for a waveform presentation that is not all black; earlier ones may be.
  ASSERT_TRUE(WaitFor(
      [&] {
        auto all = sink_.All();
        return std::any_of(all.begin(), all.end(),
                           [](const auto& p) { return p.where.waveform && !p.allBlack; });
      },
      5000));
  const auto p = sink_.All().back();
  // Without a screen size in the options, the waveform is drawn on a 640x480 surface, filled
  // completely.
  EXPECT_EQ(p.where.surfaceWidth, 640);
  EXPECT_EQ(p.where.surfaceHeight, 480);
  EXPECT_EQ(p.where.rect, (TDisplayRect{0, 0, 640, 480}));
  // A file without video has no current frame to give.
  TFrameBitmap none;
  EXPECT_FALSE(c->CurrentFrame(none));
}

TEST_F(PlayContextTest, PlayersOpenAndCloseInALoopWithoutSilencingEachOther) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Each round builds three players with their own sinks and queues; the third starts paused.
    test::TRecordingSink sinks[3];
    TPlayerEventQueue queues[3];
    const Fixture files[3] = {Fixture::Mp4H264Aac, Fixture::WavAudio, Fixture::MovMpeg4Pcm};
    std::unique_ptr<TPlayContext> players[3];
    for (int i = 0; i < 3; ++i) {
      std::string error;
      players[i] =
          TPlayContext::Create(FixturePath(files[i]).string(), {}, &sinks[i], &queues[i], i == 2, error);
      ASSERT_TRUE(players[i]) << error;
    }
    SleepMs(200 + 100 * round);
    // One player per round gets a seek without waiting and is destroyed straight after, so it is
    // torn down with the seek possibly still pending.
    players[round]->Seek(0, false, 500000);
    players[round].reset();
    // The others still play sound: their audio clocks move on.
    const int other = (round + 1) % 3;
    if (players[other]->IsPaused()) players[other]->Resume();
    const double before = players[other]->AudioClockNow();
    EXPECT_TRUE(WaitFor([&] { return players[other]->AudioClockNow() > before + 0.1; }, 3000));
  }
}

}  // namespace
}  // namespace qv
