// A text placed in the watermark editor shows in the conversion of its job
// exactly in its span: the editor plays a clip through the play context
// (SDL's dummy audio), OK hands back the item, and the job converts through
// Start's steps with the batch's frame hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <atomic>
#include <cstdlib>

#include "app/core/Folders.h"
#include "app/core/GlobalObject.h"
#include "app/jobs/BatchEffects.h"
#include "app/jobs/BatchStart.h"
#include "editing/qt/QtWatermarkDrawing.h"
#include "editing/ui/PlayContextCropPlayer.h"
#include "editing/ui/WaterMarkDialog.h"
#include "engine/component/ConvertEngine.h"
#include "support/Fixtures.h"
#include "support/FreshSettings.h"
#include "support/TempDir.h"
#include "widgets/TrackBar2.h"

namespace qv::ui {
namespace {

namespace fs = std::filesystem;

// Mean difference of two pictures inside a box.
double BoxDifference(const test::BgrPicture& a, const test::BgrPicture& b, QRect box) {
  // Takes the mean absolute difference per colour sample over every pixel of the box, both edges
  // included, since QRect's right() and bottom() are the last pixel inside it. Both pictures are
  // indexed with a's width, so they must be the same size. For example, a 2 x 2 box adds up 12
  // samples and divides by 12.
  double sum = 0;
  int count = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      // Pictures are packed three bytes a pixel with no row padding. With a width of 320, the
      // pixel at y 1 and x 2 starts at (320 + 2) × 3 = 966.
      const size_t at = (static_cast<size_t>(y) * a.width + x) * 3;
      for (int c = 0; c < 3; ++c) sum += std::abs(a.bgr[at + c] - b.bgr[at + c]);
      count += 3;
    }
  return sum / count;
}

// Builds one QApplication for the whole suite and sets SDL's dummy audio driver, so that the
// editor's preview can play without a sound device.
class WaterMarkConversionTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "watermark_conversion_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  }

  // A temporary folder for each test, holding the source clip and the out folder of the
  // conversion.
  test::TempDir dir_{"qvwmconv"};
};

TEST_F(WaterMarkConversionTest, TheEditorsTextShowsAtThreeSecondsAndNotAtFive) {
  // 6 s at 10 pictures a second.
  test::MediaSpec media;
  media.container = "mov";
  media.videoCodec = "mpeg4";
  media.audioCodec = "pcm_s16le";
  media.fpsNum = 10;
  media.durationSec = 6.0;
  media.videoBitRate = 3'000'000;
  const fs::path source = dir_ / "source.mov";
  test::WriteTestMedia(media, source);
  IniFile settings = test::FreshSettings();
  TQtWatermarkDrawing drawing;

  TlvFilesRecord record = NewJobRecord(0, source.string(), "", 6'000'000, "full");
  {
    // The block ends the dialog, and its player with it, before the engine starts converting.
    TfrmWaterMark dialog(std::make_unique<TPlayContextCropPlayer>(""), settings);
    dialog.SetJob(record.FileName, {}, {});
    dialog.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog.FileOpened());
    // The range bar counts whole seconds, so the 6-second clip gives a maximum of 6.
    EXPECT_EQ(dialog.trcRange->Max(), 6);
    dialog.btnAddTextClick();
    dialog.trcTextHoriz->SetPositionL(100);
    dialog.trcTextVert->SetPositionL(50);
    // Full opacity makes the text stand out clearly from the source in the box compared below.
    dialog.trcTextTran->SetPositionL(255);
    // The upper end is set before the lower one.
    dialog.trcRange->SetPositionU(4);
    dialog.trcRange->SetPositionL(2);
    // The preview plays meanwhile.
    QDeadlineTimer deadline(60000);
    while (dialog.FramesShown() < 3 && !deadline.hasExpired()) QTest::qWait(20);
    EXPECT_GE(dialog.FramesShown(), 3);
    dialog.btnOkClick();
    ASSERT_TRUE(dialog.HasResult());
    // The dialog's items are copied into the record as it stores them, one owned pointer each.
    for (const TWmRec& item : dialog.Result()) record.WaterMarks.push_back(std::make_unique<TWmRec>(item));
  }
  ASSERT_EQ(record.WaterMarks.size(), 1u);
  const TWmRec& item = *record.WaterMarks[0];
  ASSERT_EQ((std::array{item.TextLeft, item.TextTop, item.StartSecond, item.EndSecond}),
            (std::array{100, 50, 2, 4}));

  // Start's steps for the row, and the batch's hook.
  TGlobalObject global;
  TConvertEngine engine;
  ASSERT_TRUE(engine.LoadLibraries(ExecutableFolder() + "LibAV")) << engine.LastErrorMessage();
  TBatchOverrides overrides;
  overrides.FormatCode = 0;
  fs::create_directories(dir_ / "out");
  overrides.OutputDir = (dir_ / "out").string();
  overrides.ZoomMode = "full";
  TBatchStart start(engine, global, overrides);
  start.Begin();
  // PrepareRow must follow Begin. A negative Task means the row was refused, and row.Error says
  // why.
  const TRowStart row = start.PrepareRow(record.FileName, record);
  ASSERT_GE(row.Task, 0) << row.Error;
  TBatchEffects effects;
  // The record's watermarks are registered under the row's task, and the frame hook draws them
  // through Render.
  effects.Add(row.Task, record);
  // These flags are atomic because the terminate handler is set to run outside the main thread.
  std::atomic<bool> ended{false}, failed{false};
  engine.SetTriggerEventInMainThread(false);
  engine.SetPreview(false);
  engine.SetPreviewBitmap(false);
  engine.OnCustomHook = [&](TCustomConvertEngine*, PHookInfo info) { effects.Render(*info); };
  engine.OnTerminate = [&](TCustomConvertEngine*, const TTerminateInfo& info) {
    // A task that failed or did not finish marks the run as failed. TaskIndex -1 reports that the
    // whole run has ended.
    if (info.TaskIndex >= 0 && (info.Failed || !info.Finished)) failed = true;
    if (info.TaskIndex == -1) ended = true;
  };
  engine.StartTask(1);
  QDeadlineTimer conversion(240000);
  while (!ended && !conversion.hasExpired()) QTest::qWait(20);
  ASSERT_TRUE(ended);
  ASSERT_FALSE(failed);
  engine.ClearTasks();

  // Each output picture against the source picture it was made from.
  const test::DecodedVideo facts = test::DecodeVideo(row.OutputFile);
  const std::vector<test::BgrPicture> outputs = test::DecodeBgrPictures(row.OutputFile);
  const std::vector<test::BgrPicture> sources = test::DecodeBgrPictures(source);
  ASSERT_EQ(outputs.size(), facts.markers.size());
  ASSERT_FALSE(outputs.empty());
  ASSERT_EQ(outputs[0].width, 320);
  ASSERT_EQ(outputs[0].height, 240);
  // The text's box in frame pixels, at the place and size the editor stored.
  const QRect box(item.TextLeft, item.TextTop, item.TextWidth, item.TextHeight);
  int atThree = 0, atFive = 0;
  for (size_t i = 0; i < outputs.size(); ++i) {
    const int marker = facts.markers[i];
    // Pictures whose marker names no source picture are left out of the comparison.
    if (marker < 0 || marker >= static_cast<int>(sources.size())) continue;
    const double t = facts.times[i];
    const double difference = BoxDifference(outputs[i], sources[static_cast<size_t>(marker)], box);
    SCOPED_TRACE(testing::Message() << "picture at " << t << " s");
    // The span runs from second 2 to second 4. Only [3, 4) and second 5 onward are checked, which
    // keeps the pictures near the span's edges out of the test.
    if (t >= 3.0 && t < 4.0) {
      EXPECT_GT(difference, 40) << "the text is missing";
      ++atThree;
    } else if (t >= 5.0) {
      EXPECT_LT(difference, 8) << "the text is still there";
      ++atFive;
    }
  }
  // At 10 pictures a second, each checked window holds about ten pictures, and at least five are
  // required.
  EXPECT_GE(atThree, 5);
  EXPECT_GE(atFive, 5);
}

}  // namespace
}  // namespace qv::ui
