// A job cropped in the dialog converts to the cropped picture: the dialog
// plays a letterboxed clip through the play context (SDL's dummy audio),
// Auto finds the bars, OK hands back the crop, and the conversion of that
// crop shows the clip's picture without its bars (the frame marker, drawn at
// the top of the picture inside the bars, reads again only when the bars are
// gone).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <cstdlib>

#include "CliTestSupport.h"
#include "app/jobs/JobRecord.h"
#include "editing/ui/CropDialog.h"
#include "editing/ui/PlayContextCropPlayer.h"
#include "support/Fixtures.h"

namespace qv::ui {
namespace {

namespace fs = std::filesystem;
using test::Fixture;

// Mean luma of a picture row, from its 24-bit copy.
double RowLuma(const test::BgrPicture& p, int row) {
  double sum = 0;
  const uint8_t* at = p.bgr.data() + static_cast<size_t>(row) * p.width * 3;
  for (int x = 0; x < p.width; ++x, at += 3) sum += (at[0] * 29 + at[1] * 150 + at[2] * 77) / 256.0;
  return sum / p.width;
}

class CropConversionTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "crop_conversion_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void SetUp() override { test::FreshSettings(); }

  // Converts the clip with the record's crop and brightness; the output's path.
  fs::path Convert(const TlvFilesRecord& r, const std::string& name) {
    const fs::path out = dir_ / name;
    const auto run = test::RunCli({"-q", "--convert", r.FileName, "--format", "0", "--out", out.string(),
                                   "--zoom", "full", "--crop",
                                   std::to_string(r.CropTop) + "," + std::to_string(r.CropLeft) + "," +
                                       std::to_string(r.CropBottom) + "," + std::to_string(r.CropRight),
                                   "--brightness", std::to_string(r.Brightness)});
    EXPECT_EQ(run.rc, 0) << run.err;
    return run.out.substr(0, run.out.size() - 1);
  }

  test::TempDir dir_{"qvcropconv"};
};

TEST_F(CropConversionTest, AutoCropInTheDialogRemovesTheBarsFromTheConversion) {
  const fs::path clip = test::FixturePath(Fixture::Letterbox);
  const test::MediaSpec& media = test::FixtureFacts(Fixture::Letterbox).media;
  TlvFilesRecord record = NewJobRecord(0, clip.string(), "", 1'000'000, "lbox");

  {
    TfrmCrop dialog(std::make_unique<TPlayContextCropPlayer>(""), test::FreshSettings());
    dialog.SetJob(record.FileName, CropValuesOf(record));
    dialog.show();
    QCoreApplication::processEvents();
    // Some pictures of the playing clip (a second long; at its end the
    // dialog goes back to the start and pauses).
    QDeadlineTimer deadline(60000);
    while (dialog.RecentPictureCount() < 5 && !deadline.hasExpired()) QTest::qWait(20);
    ASSERT_GE(dialog.RecentPictureCount(), 5);
    ASSERT_TRUE(dialog.CroppingReady());
    dialog.btnAutoClick();
    dialog.btnOkClick();
    ASSERT_TRUE(dialog.HasResult());
    StoreCropValues(dialog.Result(), record);
  }
  EXPECT_GE(record.CropTop, media.barTop - 2);
  EXPECT_LE(record.CropTop, media.barTop);
  EXPECT_GE(record.CropBottom, media.barBottom - 2);
  EXPECT_LE(record.CropBottom, media.barBottom);
  EXPECT_EQ(record.CropLeft, 0);
  EXPECT_EQ(record.CropRight, 0);

  const fs::path output = Convert(record, "cropped");
  const test::DecodedVideo cropped = test::DecodeVideo(output);
  ASSERT_FALSE(cropped.markers.empty());
  for (size_t i = 0; i < cropped.markers.size(); ++i) EXPECT_EQ(cropped.markers[i], static_cast<int>(i));
  const auto pictures = test::DecodeBgrPictures(output, 3);
  ASSERT_FALSE(pictures.empty());
  const test::BgrPicture& first = pictures.front();
  EXPECT_GT(RowLuma(first, first.height - 1), 30) << "no black bar left at the bottom";

  // The same clip without the crop: its bars stay and hide the marker.
  TlvFilesRecord uncropped = NewJobRecord(0, clip.string(), "", 1'000'000, "full");
  const test::DecodedVideo whole = test::DecodeVideo(Convert(uncropped, "whole"));
  ASSERT_FALSE(whole.markers.empty());
  EXPECT_EQ(whole.markers[0], -1);
}

}  // namespace
}  // namespace qv::ui
