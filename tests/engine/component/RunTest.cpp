// Running tasks one after another and in parallel: which tasks start, on
// which thread the terminate records arrive, and in what order.
#include <algorithm>
#include <atomic>
#include <set>

#include "ComponentTestSupport.h"

namespace qv::test {
namespace {

TEST_F(ComponentTest, BlockingRunEndsEveryTaskOnTheCallingThread) {
  RecordEnds();
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(AddConversion(Fixture::MovMpeg4Pcm, "b" + std::to_string(i) + ".avi"), i);
  engine_->StartTask(0);

  // Everything was delivered before StartTask returned.
  const std::vector<TEnd> ends = Ends();
  ASSERT_EQ(Indexes(ends), (std::vector<int>{0, 1, 2, -1}));
  for (const TEnd& e : ends) {
    EXPECT_EQ(e.thread, std::this_thread::get_id());
    EXPECT_TRUE(e.info.Finished) << e.info.TaskIndex;
    EXPECT_FALSE(e.info.Failed) << e.info.TaskIndex << ": " << e.info.ErrorMessage;
  }
  for (int i = 0; i < 3; ++i) {
    const MediaFacts facts = DecodeMediaFully(Out("b" + std::to_string(i) + ".avi"));
    ASSERT_NE(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO)->decodeErrors, 0);
  }
}

TEST_F(ComponentTest, ParallelRunKeepsAtMostTheGivenNumberOfTasksRunning) {
  // A task counts as running from its first progress report until its last
  // one (InputIndex -1), which both lie inside its run.
  std::mutex mutex;
  std::set<int> running;
  size_t most = 0;
  engine_->SetTriggerEventInMainThread(false);
  engine_->SetProgressInterval(100);
  engine_->OnProgress = [&](TCustomConvertEngine*, PProgressInfo p) {
    std::lock_guard lock(mutex);
    if (p->InputIndex >= 0)
      running.insert(p->TaskIndex);
    else
      running.erase(p->TaskIndex);
    most = std::max(most, running.size());
  };
  RecordEnds();
  const TInputOptions slow = RealTime();
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(AddConversion(Fixture::MovMpeg4Pcm, "p" + std::to_string(i) + ".avi", SmallAviFor(0.5), &slow),
              i);
  engine_->StartTask(2);
  ASSERT_TRUE(WaitForFinal());

  const std::vector<TEnd> ends = Ends();
  ASSERT_EQ(ends.size(), 6u);
  EXPECT_EQ(ends.back().info.TaskIndex, -1);
  std::vector<int> tasks = Indexes(ends);
  tasks.pop_back();
  std::sort(tasks.begin(), tasks.end());
  EXPECT_EQ(tasks, (std::vector<int>{0, 1, 2, 3, 4}));
  for (const TEnd& e : ends) {
    EXPECT_NE(e.thread, std::this_thread::get_id());
    EXPECT_TRUE(e.info.Finished) << e.info.TaskIndex << ": " << e.info.ErrorMessage;
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(most, 2u);
}

class RunModeTest : public ComponentTest, public testing::WithParamInterface<int> {};

TEST_P(RunModeTest, EmptyTaskListSendsTheFinalRecordAtOnce) {
  RecordEnds();
  engine_->StartTask(GetParam());
  ASSERT_TRUE(WaitForFinal());
  const std::vector<TEnd> ends = Ends();
  ASSERT_EQ(Indexes(ends), (std::vector<int>{-1}));
  EXPECT_TRUE(ends[0].info.Finished);
  EXPECT_FALSE(ends[0].info.Failed);
  EXPECT_NO_THROW(engine_->ClearTasks());
}

// Tasks without an output end at once; in parallel mode each of them starts
// the next task from its terminate notification. Every task must still
// start exactly once and the final record come once, last.
TEST_P(RunModeTest, TasksThatCannotRunEndOnceEachAndTheRunCompletes) {
  RecordEnds();
  const std::vector<bool> withOutput = {false, true, false, false, true, false};
  for (size_t i = 0; i < withOutput.size(); ++i) {
    if (withOutput[i]) {
      ASSERT_EQ(AddConversion(Fixture::WavAudio, "t" + std::to_string(i) + ".avi"), static_cast<int>(i));
    } else {
      ASSERT_EQ(engine_->AddTask(FixturePath(Fixture::WavAudio).string()), static_cast<int>(i));
    }
  }
  engine_->StartTask(GetParam());
  ASSERT_TRUE(WaitForFinal());

  const std::vector<TEnd> ends = Ends();
  ASSERT_EQ(ends.size(), withOutput.size() + 1);
  EXPECT_EQ(ends.back().info.TaskIndex, -1);
  std::vector<int> seen(withOutput.size(), 0);
  for (size_t k = 0; k + 1 < ends.size(); ++k) {
    const TTerminateInfo& info = ends[k].info;
    ASSERT_GE(info.TaskIndex, 0);
    ASSERT_LT(info.TaskIndex, static_cast<int>(withOutput.size()));
    ++seen[static_cast<size_t>(info.TaskIndex)];
    if (withOutput[static_cast<size_t>(info.TaskIndex)]) {
      EXPECT_TRUE(info.Finished) << info.ErrorMessage;
      EXPECT_FALSE(info.Failed);
    } else {
      EXPECT_FALSE(info.Finished);
      EXPECT_TRUE(info.Failed);
      EXPECT_EQ(info.ErrorMessage, "At least one output file must be specified");
    }
  }
  EXPECT_EQ(seen, std::vector<int>(withOutput.size(), 1));
  if (GetParam() == 0) {
    EXPECT_EQ(Indexes(ends), (std::vector<int>{0, 1, 2, 3, 4, 5, -1}));
  }
}

INSTANTIATE_TEST_SUITE_P(Component, RunModeTest, testing::Values(0, 1, 2, 8),
                         [](const testing::TestParamInfo<int>& p) {
                           return "Parallel" + std::to_string(p.param);
                         });

// The final record's handler may clear the tasks at once: in blocking mode
// while the last task's run is still on the stack, in parallel mode on the
// delivery thread, and through the main thread while Stop waits there.
TEST_F(ComponentTest, FinalHandlerMayClearTheTasks) {
  enum class TWay { Blocking, Parallel, MainThreadDuringStop };
  for (TWay way : {TWay::Blocking, TWay::Parallel, TWay::MainThreadDuringStop}) {
    SCOPED_TRACE(static_cast<int>(way));
    engine_ = std::make_unique<TConvertEngine>();
    std::atomic<bool> cleared{false};
    std::atomic<int> progress{0};
    engine_->OnProgress = [&](TCustomConvertEngine*, PProgressInfo) { ++progress; };
    engine_->SetProgressInterval(100);
    engine_->OnTerminate = [&](TCustomConvertEngine* sender, const TTerminateInfo& info) {
      if (info.TaskIndex != -1) return;
      if (way == TWay::MainThreadDuringStop)
        RunInMainThread([&] { sender->ClearTasks(); });
      else
        sender->ClearTasks();
      cleared = true;
    };
    const TInputOptions slow = RealTime();
    const bool stop = way == TWay::MainThreadDuringStop;
    for (int i = 0; i < 2; ++i)
      ASSERT_EQ(AddConversion(Fixture::MovMpeg4Pcm, "c" + std::to_string(i) + ".avi",
                              stop ? SmallAvi() : SmallAviFor(0.3), stop ? &slow : nullptr),
                i);
    engine_->StartTask(way == TWay::Blocking ? 0 : 2);
    if (stop) {
      ASSERT_TRUE(PumpUntil([&] { return progress.load() > 0; }));
      engine_->Stop(true);
    }
    ASSERT_TRUE(PumpUntil([&] { return cleared.load(); }));
    EXPECT_EQ(engine_->TaskCount(), 0);
    EXPECT_EQ(engine_->AddTask(FixturePath(Fixture::WavAudio).string()), 0) << "still working";
  }
}

}  // namespace
}  // namespace qv::test
