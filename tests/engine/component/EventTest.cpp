// What the events carry and where they run: progress records, the drawing
// hook, worker priorities, and the metadata time stamp of an output.
#include <sched.h>

#include <atomic>
#include <ctime>
#include <set>

#include "ComponentTestSupport.h"
#include "engine/options/TaskOptions.h"
#include "engine/runtime/FrameBitmap.h"

namespace qv::test {
namespace {

// Each kind of event reaches the application one call at a time, through
// the component's single record of that kind, with the right task index.
class ProgressDeliveryTest : public ComponentTest, public testing::WithParamInterface<bool> {};

// The parameter picks main-thread delivery or worker delivery. The counter `inside` goes above 1
// only if two handler calls overlap, and the 2 ms sleep below keeps each call open long enough for
// an overlap to be seen.
TEST_P(ProgressDeliveryTest, ReportsAreSerialisedAndCarryTheTaskIndex) {
  const bool inMainThread = GetParam();
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false}, offMainThread{false};
  std::mutex mutex;
  // These are the distinct record addresses the handler receives. They are only collected when
  // events run on workers, where a single address means every call reused one record.
  std::set<const TProgressInfo*> records;
  std::set<int> finalReports;
  engine_->SetTriggerEventInMainThread(inMainThread);
  engine_->SetProgressInterval(100);
  engine_->OnProgress = [&](TCustomConvertEngine*, PProgressInfo p) {
    // The counter is raised on entry and lowered on exit, so a value above 1 means another call is
    // still inside.
    if (++inside > 1) overlapped = true;
    if (inMainThread && !IsMainThread()) offMainThread = true;
    {
      std::lock_guard lock(mutex);
      if (!inMainThread) records.insert(p);
      // InputIndex -1 marks a task's last report. Collecting its TaskIndex checks that each of the
      // three tasks sent one with its own index.
      if (p->InputIndex == -1) finalReports.insert(p->TaskIndex);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --inside;
  };
  RecordEnds();
  const TInputOptions slow = RealTime();
  // AddConversion returns the new task's index, so the tasks must come out as 0, 1 and 2 in order.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(AddConversion(Fixture::MovMpeg4Pcm, "e" + std::to_string(i) + ".avi", SmallAviFor(0.5), &slow),
              i);
  // All three tasks may run at once, so their reports could collide if the component did not
  // serialise them.
  engine_->StartTask(3);
  ASSERT_TRUE(WaitForFinal());

  EXPECT_FALSE(overlapped.load());
  EXPECT_FALSE(offMainThread.load());
  std::lock_guard lock(mutex);
  EXPECT_EQ(finalReports, (std::set<int>{0, 1, 2}));
  if (!inMainThread) {
    // One address for every call means the component passes its single progress record each time
    // rather than a fresh one.
    EXPECT_EQ(records.size(), 1u);
  }
}

// The name generator gives each instance the suffix OnWorkers or InMainThread instead of a number.
INSTANTIATE_TEST_SUITE_P(Component, ProgressDeliveryTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) {
                           return p.param ? "InMainThread" : "OnWorkers";
                         });

TEST_F(ComponentTest, DrawingHookRunsOnWorkersOneFrameAtATimeWithTheBitmapLocked) {
  std::atomic<int> calls{0}, inside{0};
  std::atomic<bool> overlapped{false}, onMainThread{false}, unlocked{false};
  std::mutex mutex;
  std::set<int> tasks;
  engine_->OnCustomHook = [&](TCustomConvertEngine*, PHookInfo h) {
    ++calls;
    if (++inside > 1) overlapped = true;
    if (IsMainThread()) onMainThread = true;
    // If try_lock succeeds, the canvas lock was free while the hook ran, which the test counts as
    // a failure. The lock is released again at once.
    if (h->Bitmap && h->Bitmap->CanvasLock().try_lock()) {
      unlocked = true;
      h->Bitmap->CanvasLock().unlock();
    }
    {
      std::lock_guard lock(mutex);
      tasks.insert(h->TaskIndex);
    }
    --inside;
  };
  RecordEnds();
  TOutputOptions o = SmallAviFor(0.5);
  // This output turns the hook on, so it is called for its frames.
  o.CustomHook = true;
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(AddConversion(Fixture::MovMpeg4Pcm, "k" + std::to_string(i) + ".avi", o), i);
  engine_->StartTask(2);
  ASSERT_TRUE(WaitForFinal());
  EXPECT_GT(calls.load(), 0);
  EXPECT_FALSE(overlapped.load());
  EXPECT_FALSE(onMainThread.load());
  EXPECT_FALSE(unlocked.load());
  std::lock_guard lock(mutex);
  EXPECT_EQ(tasks, (std::set<int>{0, 1}));
}

// `increment` is the expected rise in the worker's nice value over the test thread's value.
// `idlePolicy` expects SCHED_IDLE instead of SCHED_OTHER.
struct TPriorityCase {
  TThreadPriority priority;
  int increment;
  bool idlePolicy;
};
void PrintTo(const TPriorityCase& c, std::ostream* os) {
  *os << "priority " << static_cast<int>(c.priority);
}

class ThreadPriorityTest : public ComponentTest, public testing::WithParamInterface<TPriorityCase> {};

TEST_P(ThreadPriorityTest, WorkersGetTheirNiceValueAndPolicy) {
  const TPriorityCase& c = GetParam();
  // The expected worker nice value is relative to this thread's value, so the test does not depend
  // on the nice level it was started with.
  const int base = qv::CurrentThreadNice();
  // These sentinels lie outside the nice range and the valid policies, so a handler that never ran
  // fails both checks.
  std::atomic<int> nice{-100}, policy{-1};
  engine_->SetThreadPriority(c.priority);
  // Progress must run on the worker so that the handler samples the worker thread's own nice value
  // and policy.
  engine_->SetTriggerEventInMainThread(false);
  engine_->OnProgress = [&](TCustomConvertEngine*, PProgressInfo) {
    nice = qv::CurrentThreadNice();
    policy = ::sched_getscheduler(0);
  };
  RecordEnds();
  ASSERT_EQ(AddConversion(Fixture::WavAudio, "n.avi"), 0);
  engine_->StartTask(1);
  ASSERT_TRUE(WaitForFinal());
  // Nice is capped at 19. For example, base 0 with tpIdle gives 19, and base 12 with tpLowest
  // gives min(22, 19) = 19.
  EXPECT_EQ(nice.load(), std::min(base + c.increment, 19));
  EXPECT_EQ(policy.load(), c.idlePolicy ? SCHED_IDLE : SCHED_OTHER);
  // The starting thread keeps its own priority.
  EXPECT_EQ(qv::CurrentThreadNice(), base);
  EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER);
}

INSTANTIATE_TEST_SUITE_P(Component, ThreadPriorityTest,
                         testing::Values(TPriorityCase{tpNormal, 0, false}, TPriorityCase{tpLower, 5, false},
                                         TPriorityCase{tpLowest, 10, false},
                                         TPriorityCase{tpIdle, 19, true}));

// The recording time stamp of an output: 0 means now, a positive value is a
// local date-time, a negative one writes none.
TEST_F(ComponentTest, MetadataTimeStampIsWrittenAsTheCreationTime) {
  struct TCase {
    double timeStamp;
    int64_t expected;  // seconds since 1970; 0: no creation time
  };
  // `now` is read before any conversion runs. The 5-second tolerance below covers the time the
  // runs take.
  const int64_t now = std::time(nullptr);
  const std::vector<TCase> cases = {
      {0.0, now}, {45000.5, qv::LocalDateTimeToUnixSeconds(45000.5)}, {-1.0, 0}};
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].timeStamp);
    // A fresh engine per case lets every case add its task at index 0.
    engine_ = std::make_unique<TConvertEngine>();
    TOutputOptions o;
    o.FileFormat = "mp4";
    o.VideoCodec = "mpeg4";
    o.FrameSize = "160x120";
    o.DisableAudio = true;
    o.RecordingTime = 500000;
    o.Metadata.TimeStamp = cases[i].timeStamp;
    o.Metadata.Title = "Stamped";
    const std::string name = "stamp" + std::to_string(i) + ".mp4";
    ASSERT_EQ(AddConversion(Fixture::MovMpeg4Pcm, name, o), 0);
    // StartTask(0) returns only after the run has ended, so the file is complete when it is
    // probed.
    engine_->StartTask(0);

    const ProbedMedia media = ProbeMedia(Out(name));
    // The title is checked in every case, including the one that writes no time stamp.
    EXPECT_EQ(media.metadata.count("title") ? media.metadata.at("title") : "", "Stamped");
    const auto found = media.metadata.find("creation_time");
    if (cases[i].expected == 0) {
      EXPECT_EQ(found, media.metadata.end());
      continue;
    }
    ASSERT_NE(found, media.metadata.end());
    std::tm tm{};
    // strptime reads only the date-time prefix, so any trailing fraction or zone letter is
    // ignored. timegm then reads the fields as UTC.
    ASSERT_NE(::strptime(found->second.c_str(), "%Y-%m-%dT%H:%M:%S", &tm), nullptr) << found->second;
    EXPECT_NEAR(static_cast<double>(::timegm(&tm)), static_cast<double>(cases[i].expected), 5.0)
        << found->second;
  }
}

}  // namespace
}  // namespace qv::test
