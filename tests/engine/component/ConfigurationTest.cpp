// Configuring the component: properties, adding tasks and outputs, the
// option copies, and the rule that a run must be cleared before the next
// configuration.
#include <utility>

#include "ComponentTestSupport.h"
#include "engine/runtime/FFmpegLoader.h"

namespace qv::test {
namespace {

// Checks the property defaults, then the progress interval's lower bound of 100.
TEST(ConvertEnginePropertiesTest, DefaultsAndTheProgressIntervalBound) {
  TConvertEngine engine;
  EXPECT_EQ(engine.Version(), "3.3");
  EXPECT_FALSE(engine.Preview());
  EXPECT_FALSE(engine.PreviewBitmap());
  EXPECT_TRUE(engine.TriggerEventInMainThread());
  EXPECT_EQ(engine.ThreadPriority(), tpNormal);
  EXPECT_EQ(engine.ProgressInterval(), 500);
  EXPECT_EQ(engine.TaskCount(), 0);

  // Values below 100, negatives included, become 100, while 101 and above are kept as given.
  for (auto [given, kept] : {std::pair{50, 100}, {100, 100}, {-5, 100}, {101, 101}, {750, 750}}) {
    engine.SetProgressInterval(given);
    EXPECT_EQ(engine.ProgressInterval(), kept) << given;
  }
}

// Runs in a process of its own under CTest, before anything loads the
// libraries; skipped when an earlier test of the same process loaded them.
TEST(ConvertEngineWithoutLibrariesTest, AddTaskFailsWithoutTouchingTheLibraries) {
  // Once another test in this process has loaded the libraries, the check below could not see the
  // unloaded state.
  if (FFLoader().LibrariesLoaded(ConversionLibrarySet))
    GTEST_SKIP() << "libraries already loaded in this process";
  TConvertEngine engine;
  // The failure comes back as -1 with a message, and no task is added.
  EXPECT_EQ(engine.AddTask(FixturePath(Fixture::MovMpeg4Pcm).string()), -1);
  EXPECT_EQ(engine.LastErrorMessage(), "The conversion libraries are not loaded.");
  EXPECT_EQ(engine.TaskCount(), 0);
}

TEST_F(ComponentTest, AddTaskReportsInputsThatCannotBeOpened) {
  const std::string missing = Out("missing.mov").string();
  struct TCase {
    std::string file;
    std::string messagePart;
  };
  // For the missing file the message must name the path and the system error. For the file that is
  // not media, only its path is checked.
  for (const TCase& c :
       {TCase{missing, missing + ": No such file or directory"},
        TCase{FixturePath(Fixture::NotMedia).string(), FixturePath(Fixture::NotMedia).string()}}) {
    EXPECT_EQ(engine_->AddTask(c.file), -1) << c.file;
    EXPECT_NE(engine_->LastErrorMessage().find(c.messagePart), std::string::npos)
        << engine_->LastErrorMessage();
  }
  EXPECT_EQ(engine_->TaskCount(), 0);
}

TEST_F(ComponentTest, TasksKeepTheirProbesAndCopiesOfTheirOptions) {
  // The stored copy has its empty FileName replaced by the source path.
  TInputOptions input;  // FileName left empty: the given name is kept
  const std::string source = FixturePath(Fixture::MovMpeg4Pcm).string();
  ASSERT_EQ(engine_->AddTask(source, &input), 0) << engine_->LastErrorMessage();
  ASSERT_EQ(engine_->AddTask(FixturePath(Fixture::WavAudio).string()), 1) << engine_->LastErrorMessage();

  TOutputOptions output = SmallAvi();
  ASSERT_TRUE(engine_->SetOutputFile(0, Out("a.avi").string(), &output)) << engine_->LastErrorMessage();
  // An output added with nullptr options still counts, but OutputOptions(0, 1) is null for it.
  ASSERT_TRUE(engine_->SetOutputFile(0, Out("b.avi").string(), nullptr)) << engine_->LastErrorMessage();

  ASSERT_NE(engine_->InputOptions(0, 0), nullptr);
  EXPECT_EQ(engine_->InputOptions(0, 0)->FileName, source);
  EXPECT_EQ(engine_->InputOptions(1, 0), nullptr);  // added without options
  ASSERT_NE(engine_->OutputOptions(0, 0), nullptr);
  EXPECT_EQ(engine_->OutputOptions(0, 0)->FileName, Out("a.avi").string());
  EXPECT_EQ(engine_->OutputOptions(0, 0)->VideoCodec, "mpeg4");
  EXPECT_EQ(engine_->OutputOptions(0, 1), nullptr);

  TAVProbe* probe = engine_->InputProbe(0, 0);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->VideoStreamCount(), 1);
  EXPECT_EQ(probe->AudioStreamCount(), 1);
  // The wave file has no video stream, and probes for an out-of-range input or task come back
  // null.
  EXPECT_EQ(engine_->InputProbe(1, 0)->VideoStreamCount(), 0);
  EXPECT_EQ(engine_->InputProbe(0, 1), nullptr);
  EXPECT_EQ(engine_->InputProbe(2, 0), nullptr);

  // An out-of-range task index is refused with false.
  EXPECT_FALSE(engine_->SetOutputFile(5, Out("c.avi").string(), &output));
  engine_->RemoveTask(0);
  EXPECT_EQ(engine_->TaskCount(), 1);
  // Removing task 0 moves the later tasks down one index.
  EXPECT_EQ(engine_->InputProbe(0, 0)->AudioStreamCount(), 1);  // the wave file moved up
}

TEST_F(ComponentTest, TwentyFirstOutputIsRefused) {
  ASSERT_EQ(engine_->AddTask(FixturePath(Fixture::WavAudio).string()), 0);
  TOutputOptions o;
  o.FileFormat = "wav";
  // Twenty outputs are accepted, the twenty-first is refused with its own message, and output 19
  // is left intact.
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(engine_->SetOutputFile(0, Out("out" + std::to_string(i) + ".wav").string(), &o))
        << i << ": " << engine_->LastErrorMessage();
  EXPECT_FALSE(engine_->SetOutputFile(0, Out("out20.wav").string(), &o));
  EXPECT_EQ(engine_->LastErrorMessage(), "max output files 20 reached");
  EXPECT_EQ(engine_->OutputOptions(0, 19)->FileName, Out("out19.wav").string());
}

TEST_F(ComponentTest, SetOutputFileReportsBadOptions) {
  ASSERT_EQ(engine_->AddTask(FixturePath(Fixture::MovMpeg4Pcm).string()), 0);
  TOutputOptions o = SmallAvi();
  o.VideoCodec = "no-such-encoder";
  EXPECT_FALSE(engine_->SetOutputFile(0, Out("bad.avi").string(), &o));
  EXPECT_FALSE(engine_->LastErrorMessage().empty());
  // A refused output stores no options.
  EXPECT_EQ(engine_->OutputOptions(0, 0), nullptr);
}

TEST_F(ComponentTest, ConfigurationIsRefusedFromStartUntilClearTasks) {
  RecordEnds();
  ASSERT_EQ(AddConversion(Fixture::WavAudio, "tone.avi", SmallAvi()), 0);
  // Ends is read right after StartTask without pumping, so this test relies on both records, task
  // 0 then the final -1, being delivered by the time StartTask returns.
  engine_->StartTask(0);
  ASSERT_EQ(Indexes(Ends()), (std::vector<int>{0, -1}));

  TOutputOptions o = SmallAvi();
  // After a start, each configuring call raises FFmpegException with "Cannot <name> while
  // working.", even once the run has ended.
  const std::vector<std::pair<std::string, std::function<void()>>> calls = {
      {"AddTask", [&] { engine_->AddTask(FixturePath(Fixture::WavAudio).string()); }},
      {"SetOutputFile", [&] { engine_->SetOutputFile(0, Out("x.avi").string(), &o); }},
      {"RemoveTask", [&] { engine_->RemoveTask(0); }},
      {"StartTask", [&] { engine_->StartTask(1); }},
  };
  for (const auto& [name, call] : calls) {
    try {
      call();
      ADD_FAILURE() << name << " did not raise";
    } catch (const FFmpegException& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot " + name + " while working.");
    }
  }
  // None of the refused calls changed the task list.
  EXPECT_EQ(engine_->TaskCount(), 1);

  engine_->ClearTasks();
  EXPECT_EQ(engine_->TaskCount(), 0);
  // ClearTasks also empties the last error message, and the engine accepts tasks again.
  EXPECT_TRUE(engine_->LastErrorMessage().empty());
  EXPECT_EQ(engine_->AddTask(FixturePath(Fixture::WavAudio).string()), 0);
}

TEST_F(ComponentTest, ClearTasksDuringARunRaisesAndSucceedsAfterTheFinalEvent) {
  RecordEnds();
  const TInputOptions slow = RealTime();
  // Reading in real time with a 0.6 second limit keeps the task running long enough for ClearTasks
  // to land during the run.
  ASSERT_EQ(AddConversion(Fixture::MovMpeg4Pcm, "slow.avi", SmallAviFor(0.6), &slow), 0);
  engine_->StartTask(1);
  try {
    engine_->ClearTasks();
    ADD_FAILURE() << "ClearTasks did not raise";
  } catch (const FFmpegException& e) {
    EXPECT_STREQ(e.what(), "Cannot ClearTasks while working.");
  }
  // After the final record, ClearTasks no longer raises.
  ASSERT_TRUE(WaitForFinal());
  EXPECT_NO_THROW(engine_->ClearTasks());
  EXPECT_EQ(engine_->TaskCount(), 0);
}

}  // namespace
}  // namespace qv::test
