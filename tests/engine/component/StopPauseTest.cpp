// Stopping a run (waiting and from inside a handler), and pausing it.
#include <atomic>
#include <set>

#include "ComponentTestSupport.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

TEST_F(ComponentTest, StopWaitEndsAParallelRunAndUnstartedTasksReportNotFinished) {
  // Progress on the main thread: the workers wait for it, and the waiting
  // Stop must keep delivering those calls.
  std::mutex mutex;
  std::set<int> reported;
  engine_->SetProgressInterval(100);
  engine_->OnProgress = [&](TCustomConvertEngine*, PProgressInfo p) {
    std::lock_guard lock(mutex);
    reported.insert(p->TaskIndex);
  };
  RecordEnds();
  const TInputOptions slow = RealTime();
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(AddConversion(Fixture::MovMpeg4Pcm, "s" + std::to_string(i) + ".avi", SmallAvi(), &slow), i);
  engine_->StartTask(2);
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard lock(mutex);
    return reported.count(0) && reported.count(1);
  }));

  engine_->Stop(true);
  // Both running tasks have left their runs: their files are complete.
  for (int i = 0; i < 2; ++i) {
    const MediaFacts facts = DecodeMediaFully(Out("s" + std::to_string(i) + ".avi"));
    ASSERT_NE(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO)->decodeErrors, 0);
    EXPECT_LT(facts.First(AVMEDIA_TYPE_VIDEO)->endTime, 2.5);
  }
  ASSERT_TRUE(WaitForFinal());
  const std::vector<TEnd> ends = Ends();
  ASSERT_EQ(ends.size(), 5u);
  EXPECT_EQ(ends.back().info.TaskIndex, -1);
  std::set<int> tasks;
  for (size_t k = 0; k + 1 < ends.size(); ++k) {
    tasks.insert(ends[k].info.TaskIndex);
    EXPECT_FALSE(ends[k].info.Finished) << ends[k].info.TaskIndex;
    EXPECT_FALSE(ends[k].info.Failed) << ends[k].info.TaskIndex << ": " << ends[k].info.ErrorMessage;
  }
  EXPECT_EQ(tasks, (std::set<int>{0, 1, 2, 3}));
  // The tasks that never ran left no files behind.
  EXPECT_FALSE(std::filesystem::exists(Out("s2.avi")));
  EXPECT_FALSE(std::filesystem::exists(Out("s3.avi")));
}

// Stop(true) from a progress handler that runs on a thread the stopping task
// needs: the calling thread of a blocking run, a worker (events on the
// worker), or the main thread that a worker waits for. It must not wait for
// that task, and the run ends as usual.
struct TStopFromHandlerCase {
  const char* name;
  int parallel;
  bool eventsInMainThread;
};
void PrintTo(const TStopFromHandlerCase& c, std::ostream* os) {
  *os << c.name;
}

class StopFromHandlerTest : public ComponentTest, public testing::WithParamInterface<TStopFromHandlerCase> {};

TEST_P(StopFromHandlerTest, DoesNotWaitForItself) {
  const TStopFromHandlerCase& c = GetParam();
  std::atomic<bool> stopped{false};
  engine_->SetTriggerEventInMainThread(c.eventsInMainThread);
  engine_->SetProgressInterval(100);
  engine_->OnProgress = [&](TCustomConvertEngine* sender, PProgressInfo) {
    if (!stopped.exchange(true)) sender->Stop(true);
  };
  RecordEnds();
  const TInputOptions slow = RealTime();
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(AddConversion(Fixture::MovMpeg4Pcm, "h" + std::to_string(i) + ".avi", SmallAvi(), &slow), i);
  engine_->StartTask(c.parallel);
  ASSERT_TRUE(WaitForFinal());

  const std::vector<TEnd> ends = Ends();
  if (c.parallel == 0) {
    ASSERT_EQ(Indexes(ends), (std::vector<int>{0, 1, 2, -1}));
  } else {
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_EQ(ends.back().info.TaskIndex, -1);
  }
  for (size_t k = 0; k + 1 < ends.size(); ++k) {
    EXPECT_FALSE(ends[k].info.Finished) << ends[k].info.TaskIndex;
    EXPECT_FALSE(ends[k].info.Failed) << ends[k].info.ErrorMessage;
  }
}

INSTANTIATE_TEST_SUITE_P(Component, StopFromHandlerTest,
                         testing::Values(TStopFromHandlerCase{"BlockingRunCaller", 0, true},
                                         TStopFromHandlerCase{"WorkerThread", 1, false},
                                         TStopFromHandlerCase{"MainThreadAWorkerWaitsFor", 2, true}),
                         [](const testing::TestParamInfo<TStopFromHandlerCase>& p) { return p.param.name; });

TEST_F(ComponentTest, StopWaitFromAnotherThreadEndsABlockingRunInOrder) {
  std::atomic<int> progress{0};
  engine_->SetProgressInterval(100);
  engine_->OnProgress = [&](TCustomConvertEngine*, PProgressInfo) { ++progress; };
  RecordEnds();
  const TInputOptions slow = RealTime();
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(AddConversion(Fixture::MovMpeg4Pcm, "o" + std::to_string(i) + ".avi", SmallAvi(), &slow), i);

  std::thread runner([&] { engine_->StartTask(0); });
  ASSERT_TRUE(PumpUntil([&] { return progress.load() > 0; }));
  engine_->Stop(true);
  // The running task stopped and the runner sent the others' records, in
  // order, before Stop returned.
  const std::vector<TEnd> ends = Ends();
  runner.join();
  ASSERT_EQ(Indexes(ends), (std::vector<int>{0, 1, 2, -1}));
  for (const TEnd& e : ends) EXPECT_NE(e.thread, std::this_thread::get_id());
  EXPECT_FALSE(ends[0].info.Finished);
  EXPECT_FALSE(ends[1].info.Finished);
  EXPECT_FALSE(ends[1].info.Failed);
}

TEST_F(ComponentTest, PauseHoldsARunningTaskAndResumeLetsItFinish) {
  std::atomic<int> reports{0};
  std::atomic<bool> paused{false};
  engine_->SetTriggerEventInMainThread(false);
  engine_->SetProgressInterval(100);
  engine_->OnProgress = [&](TCustomConvertEngine* sender, PProgressInfo p) {
    ++reports;
    if (p->InputIndex >= 0 && !paused.exchange(true)) sender->Pause();
  };
  RecordEnds();
  // Raw pictures: the file grows by far more than the writer's buffer with
  // every picture, so a task that were not held would show on the disk.
  const TInputOptions slow = RealTime();
  TOutputOptions o = SmallAviFor(1.2);
  o.VideoCodec = "rawvideo";
  o.FrameSize = "320x240";
  ASSERT_EQ(AddConversion(Fixture::VideoOnly, "paused.avi", o, &slow), 0);
  engine_->StartTask(1);
  ASSERT_TRUE(PumpUntil([&] { return paused.load(); }));

  std::this_thread::sleep_for(100ms);
  const auto size = std::filesystem::file_size(Out("paused.avi"));
  const int held = reports.load();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(std::filesystem::file_size(Out("paused.avi")), size);
  EXPECT_EQ(reports.load(), held);
  EXPECT_TRUE(Ends().empty());

  engine_->Resume();
  ASSERT_TRUE(WaitForFinal());
  const std::vector<TEnd> ends = Ends();
  ASSERT_EQ(Indexes(ends), (std::vector<int>{0, -1}));
  EXPECT_TRUE(ends[0].info.Finished) << ends[0].info.ErrorMessage;
  EXPECT_GT(reports.load(), held);
  const MediaFacts facts = DecodeMediaFully(Out("paused.avi"));
  ASSERT_NE(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
  EXPECT_NEAR(facts.First(AVMEDIA_TYPE_VIDEO)->endTime, 1.2, 0.1);
}

}  // namespace
}  // namespace qv::test
