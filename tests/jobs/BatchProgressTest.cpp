// What the progress window of a batch shows, without the window.
#include <gtest/gtest.h>

#include "app/jobs/BatchProgress.h"

namespace {

using qv::TFitRect;

TEST(BatchProgress, FileCaptionKeepsItsExtensionWhenShortened) {
  const std::string dir = "/home/user/Videos/";
  struct Case {
    std::string caption, shown;
  };
  const std::string path60 = dir + std::string(38, 'a') + ".mov";  // 60 characters
  const std::string path50 = dir + std::string(28, 'b') + ".mov";
  const std::string path51 = dir + std::string(29, 'c') + ".mov";
  const std::string noExt = dir + std::string(40, 'd');
  const std::string dotDir = "/home/user/my.videos/" + std::string(40, 'e');
  // 55 characters, 4 of them two-byte ones; cut after the 44th character.
  const std::string utf8 = "/home/ünïcödé/" + std::string(37, 'f') + ".avi";
  const Case cases[] = {
      {path60, path60.substr(0, 44) + "...mov"}, {path50, path50},
      {path51, path51.substr(0, 44) + "...mov"}, {noExt, noExt.substr(0, 44) + ".."},
      {dotDir, dotDir.substr(0, 44) + ".."},     {utf8, utf8.substr(0, 44 + 4) + "...avi"},
  };
  ASSERT_EQ(path60.size(), 60u);
  for (const Case& c : cases) EXPECT_EQ(qv::ShortFileCaption(c.caption), c.shown) << c.caption;
}

TEST(BatchProgress, PictureFitsTheBoxCentredWithMarginsRoundedHalfToEven) {
  struct Case {
    int sw, sh, bw, bh;
    TFitRect fit;
  };
  const Case cases[] = {
      {640, 360, 396, 200, {20, 0, 356, 200}},  // wider box: bars left and right
      {400, 300, 396, 200, {65, 0, 266, 200}},  // 64.67 rounds up
      {720, 240, 396, 200, {0, 34, 396, 132}},  // wider picture: bars above and below
      {396, 200, 396, 200, {0, 0, 396, 200}},   // exact
      {51, 100, 100, 100, {24, 0, 52, 100}},    // 24.5 -> 24
      {53, 100, 100, 100, {24, 0, 52, 100}},    // 23.5 -> 24
      {100, 51, 100, 100, {0, 24, 100, 52}},    // a = b side: full width
      {1920, 1080, 0, 200, {}},                 // no box
      {0, 1080, 396, 200, {}},                  // no picture
  };
  for (const Case& c : cases)
    EXPECT_EQ(qv::FitPicture(c.sw, c.sh, c.bw, c.bh), c.fit)
        << c.sw << "x" << c.sh << " in " << c.bw << "x" << c.bh;
}

TEST(BatchProgress, LabelTextsOfAReport) {
  TProgressInfo r;
  r.TaskIndex = 1;
  r.OutputTime = 12'999'999;
  r.TotalDuration = 95'000'000;
  r.OutputSize = 2'048'999;
  const qv::TProgressTexts t = qv::ProgressTexts(r, 3, "/v/clip.mov");
  EXPECT_EQ(t.Percent, 13);
  EXPECT_EQ(t.CurrentTime, "12 Second");
  EXPECT_EQ(t.Length, "95 Second");
  EXPECT_EQ(t.FileSize, "2048 kb");
  EXPECT_EQ(t.Position, "[2/3]");
  EXPECT_EQ(t.File, "/v/clip.mov");

  r.OutputTime = 96'000'000;  // audio may run past the length
  EXPECT_EQ(qv::ProgressTexts(r, 3, "x").Percent, 100);
  r.TotalDuration = -1;
  EXPECT_EQ(qv::ProgressTexts(r, 3, "x").Percent, -1);
}

TEST(BatchProgress, ExpectedLengthOfARow) {
  TlvFilesRecord record;
  record.DurationSeconds = 10;
  EXPECT_EQ(qv::ExpectedLength(record), 10'000'000);
  record.TrimStart = 4'000'000;
  EXPECT_EQ(qv::ExpectedLength(record), 6'000'000);
  record.TrimLength = 2'500'000;
  EXPECT_EQ(qv::ExpectedLength(record), 2'500'000);
  TlvFilesRecord unknown;
  EXPECT_EQ(qv::ExpectedLength(unknown), -1);
}

TEST(BatchProgress, BatchClockCountsConvertedSecondsAndLeavesPausesOut) {
  qv::TBatchClock clock;
  clock.Begin({10'000'000, 30'000'000}, 100.0);
  EXPECT_EQ(clock.Percent(), 0);
  EXPECT_EQ(clock.SecondsLeft(100.0), -1);  // nothing converted yet

  clock.Progress(0, 5'000'000, 10'000'000);
  EXPECT_EQ(clock.Percent(), 12);                   // 5 of 40 s
  EXPECT_DOUBLE_EQ(clock.SecondsLeft(101.0), 7.0);  // 5 s in 1 s: 35 s take 7 s
  clock.Pause(101.0);
  EXPECT_DOUBLE_EQ(clock.SecondsLeft(160.0), 7.0);  // a pause changes nothing
  clock.Resume(160.0);
  clock.TaskEnded(0);                               // ended early (stopped): all of it is behind
  clock.Progress(1, 10'000'000, 20'000'000);        // the file turned out shorter
  EXPECT_EQ(clock.Percent(), 66);                   // 20 of 30 s
  EXPECT_DOUBLE_EQ(clock.SecondsLeft(162.0), 1.5);  // 20 s in 3 s
  clock.TaskEnded(1);
  EXPECT_EQ(clock.Percent(), 100);
  EXPECT_DOUBLE_EQ(clock.SecondsLeft(163.0), 0.0);

  qv::TBatchClock unknown;
  unknown.Begin({10'000'000, -1}, 0);
  unknown.Progress(0, 5'000'000, 10'000'000);
  EXPECT_EQ(unknown.Percent(), -1);
  EXPECT_EQ(unknown.SecondsLeft(1.0), -1);
  unknown.Progress(1, 0, 10'000'000);  // its length is reported once it runs
  EXPECT_EQ(unknown.Percent(), 25);
}

TEST(BatchProgress, Summary) {
  EXPECT_EQ(qv::BatchSummary(2, 3), "2 of 3 files converted");
  EXPECT_EQ(qv::BatchSummary(1, 1), "1 of 1 file converted");
  EXPECT_EQ(qv::BatchSummary(0, 2), "0 of 2 files converted");
}

}  // namespace
