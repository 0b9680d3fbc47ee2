// Start's per-row steps against the real component: which rows become
// tasks, the task-to-row table, output names and the drawing hook.
#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "app/core/Folders.h"
#include "app/jobs/BatchStart.h"
#include "engine/component/ConvertEngine.h"
#include "settings/SettingsKeys.h"
#include "support/Fixtures.h"

namespace {

namespace fs = std::filesystem;
using qv::test::Fixture;
using qv::test::FixturePath;
using qv::test::TempDir;

class BatchStartTest : public testing::Test {
 protected:
  void SetUp() override {
    qv::IniFile settings = qv::test::FreshSettings();
    settings.WriteString(qv::settings::kSection, qv::settings::kOutPutDir, out_.path().string());
    settings.WriteInteger(qv::settings::kSection, qv::settings::kFormatCode, 204);
    ASSERT_TRUE(engine_.LoadLibraries(qv::ExecutableFolder() + "LibAV")) << engine_.LastErrorMessage();
  }

  TempDir out_{"qvbatch"};
  TGlobalObject global_;
  TConvertEngine engine_;
};

TEST_F(BatchStartTest, CheckedRowsBecomeTasksMappedToTheirRows) {
  TempDir sources{"qvbatchsrc"};
  fs::create_directories(sources / "other");
  const std::string clip = FixturePath(Fixture::MovMpeg4Pcm).string();
  const std::string tone = FixturePath(Fixture::WavAudio).string();
  const std::string twin = (sources / "other" / "clip.mov").string();
  fs::copy_file(clip, twin);
  const std::string gone = (sources / "gone.mov").string();

  TlvFilesRecord records[6];
  records[3].Brightness = 200;  // an adjustment: the task asks for the hook
  const std::vector<TJobRow> rows = {{clip, true, &records[0]},  {tone, false, &records[1]},
                                     {gone, true, &records[2]},  {twin, true, &records[3]},
                                     {tone, false, &records[4]}, {tone, true, &records[5]}};
  TBatchStart start(engine_, global_);
  start.PrepareRows(rows);

  EXPECT_EQ(start.TaskRows(), (std::vector<int>{0, 3, 5}));
  EXPECT_EQ(engine_.TaskCount(), 3);
  const auto& results = start.RowResults();
  EXPECT_FALSE(results[1]);
  EXPECT_FALSE(results[4]);
  // The row that cannot be opened: no task, its own name, the reason.
  ASSERT_TRUE(results[2]);
  EXPECT_EQ(results[2]->Task, -1);
  EXPECT_EQ(fs::path(results[2]->OutputFile).filename(), "gone_(new).wav");
  EXPECT_FALSE(results[2]->Error.empty());
  // Same base names in one batch get different outputs.
  EXPECT_EQ(fs::path(results[0]->OutputFile).filename(), "clip_(new).wav");
  EXPECT_EQ(fs::path(results[3]->OutputFile).filename(), "clip_(new_1).wav");
  EXPECT_EQ(fs::path(results[5]->OutputFile).filename(), "tone_(new).wav");
  EXPECT_EQ(engine_.OutputOptions(0, 0)->FileName, results[0]->OutputFile);
  EXPECT_FALSE(engine_.OutputOptions(0, 0)->CustomHook);
  EXPECT_TRUE(engine_.OutputOptions(1, 0)->CustomHook);
  // Start wrote the format's zoom mode into the records.
  EXPECT_EQ(records[0].ZoomMode, "full");

  // A new batch starts from an empty task list and forgets the names given.
  start.PrepareRows({{clip, true, &records[0]}});
  EXPECT_EQ(engine_.TaskCount(), 1);
  EXPECT_EQ(fs::path(start.RowResults()[0]->OutputFile).filename(), "clip_(new).wav");
}

TEST_F(BatchStartTest, SettingsThatCannotBeUsedEndTheStart) {
  qv::IniFile(global_.SettingsFile()).WriteString("formatInfo204", "paraVolume", "loud");
  TlvFilesRecord record;
  TBatchStart start(engine_, global_);
  EXPECT_THROW(start.PrepareRows({{FixturePath(Fixture::WavAudio).string(), true, &record}}), TJobError);
  EXPECT_EQ(engine_.TaskCount(), 0);
}

}  // namespace
