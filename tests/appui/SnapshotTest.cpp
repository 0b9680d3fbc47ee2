// Snapshots: which files the settings ask for, their names, sizes and
// depth, overwriting, the JPEG quality, the folder rule, and the progress
// window's button.
#include <QImage>
#include <QImageReader>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <set>

#include "UiTestSupport.h"
#include "app/core/Folders.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgressWindow.h"
#include "app/ui/Snapshot.h"
#include "engine/runtime/FrameBitmap.h"
#include "settings/IniFile.h"

namespace {

namespace fs = std::filesystem;
using qv::ui::TSnapshotSaver;

// Fixture that points the snapshot folder at snaps under the test home and collects every message
// as "caption: text". This way both the files written and any warnings can be checked.
class SnapshotTest : public qv::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    folder_ = home_->path() / "snaps";
    Set("SnapOutPutDir", folder_.string());
    global_.OnMessage = [this](const std::string& text, const std::string& caption, TMessageKind) {
      messages_.push_back(caption + ": " + text);
    };
  }
  static void Set(const char* key, const std::string& value) {
    qv::IniFile(SettingsPath()).WriteString("settings", key, value);
  }
  static QImage Picture(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
  }
  // Lists the names in the snapshot folder. directory_iterator throws if the folder is missing, so
  // callers run it only after a save that made the folder.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.insert(entry.path().filename().string());
    return names;
  }
  // The bits per pixel of a BMP file's header.
  static int BmpDepth(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char header[30] = {};
    in.read(header, sizeof header);
    return static_cast<unsigned char>(header[28]) | static_cast<unsigned char>(header[29]) << 8;
  }

  TGlobalObject global_;
  fs::path folder_;
  std::vector<std::string> messages_;
};

TEST_F(SnapshotTest, TheSettingsChooseSizesAndFormats) {
  struct Case {
    const char *full, *small, *bmp, *jpg;
    std::set<std::string> files;
  };
  // The sizes pick which pictures are saved and the formats pick the file types, so the files are
  // every pair of the two.
  const Case cases[] = {
      {"1", "1", "1", "0", {"Snapshot_full.bmp", "Snapshot_small.bmp"}},
      {"1", "0", "1", "1", {"Snapshot_full.bmp", "Snapshot_full.jpg"}},
      {"0", "1", "0", "1", {"Snapshot_small.jpg"}},
      {"1",
       "1",
       "1",
       "1",
       {"Snapshot_full.bmp", "Snapshot_small.bmp", "Snapshot_full.jpg", "Snapshot_small.jpg"}},
      {"0", "0", "1", "1", {}},
      {"1", "2", "1", "0", {"Snapshot_full.bmp"}},  // only 1 means on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.full << c.small << c.bmp << c.jpg);
    // Each case starts without the folder. The case with both sizes off still lists the folder, so
    // Save must make it even when it writes nothing.
    fs::remove_all(folder_);
    Set("snapFullSize", c.full);
    Set("snapSmallSize", c.small);
    Set("snapBmp", c.bmp);
    Set("snapJpg", c.jpg);
    const auto result = TSnapshotSaver(global_).Save(Picture(64, 48, Qt::red), Picture(32, 20, Qt::blue));
    EXPECT_EQ(result.folder, folder_.string() + "/");
    EXPECT_EQ(Files(), c.files);
    EXPECT_EQ(result.written.size(), c.files.size());
    EXPECT_TRUE(result.failed.empty());
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(SnapshotTest, BmpFilesHoldTheTwoPicturesAtTwentyFourBitsAndASecondSnapshotOverwrites) {
  Set("snapJpg", "0");
  TSnapshotSaver saver(global_);
  saver.Save(Picture(64, 48, Qt::red), Picture(32, 20, Qt::blue));
  // The second save reuses the same names. The green 50x30 contents checked below prove that it
  // replaced the first files.
  saver.Save(Picture(50, 30, Qt::green), Picture(40, 10, Qt::yellow));
  EXPECT_EQ(Files(), (std::set<std::string>{"Snapshot_full.bmp", "Snapshot_small.bmp"}));
  const QImage full(QString::fromStdString((folder_ / "Snapshot_full.bmp").string()));
  const QImage small(QString::fromStdString((folder_ / "Snapshot_small.bmp").string()));
  EXPECT_EQ(full.size(), QSize(50, 30));
  EXPECT_EQ(full.pixelColor(49, 29), QColor(Qt::green));
  EXPECT_EQ(small.size(), QSize(40, 10));
  EXPECT_EQ(small.pixelColor(0, 0), QColor(Qt::yellow));
  EXPECT_EQ(BmpDepth(folder_ / "Snapshot_full.bmp"), 24);
  EXPECT_EQ(BmpDepth(folder_ / "Snapshot_small.bmp"), 24);
}

TEST_F(SnapshotTest, JpegQualityComesFromTheSettingsWithinOneToAHundred) {
  // A picture with detail, so the quality shows in the size.
  QImage detail(160, 120, QImage::Format_RGB32);
  for (int y = 0; y < detail.height(); ++y)
    for (int x = 0; x < detail.width(); ++x)
      detail.setPixel(x, y, qRgb(x * 37 % 256, y * 53 % 256, (x ^ y) & 255));
  Set("snapBmp", "0");
  Set("snapSmallSize", "0");
  // Which of the two calls runs last is not fixed, so only the dimensions of the remaining file
  // are checked afterwards.
  auto sizeAt = [&](const char* quality) {
    Set("jpgCmp", quality);
    TSnapshotSaver(global_).Save(detail, {});
    return fs::file_size(folder_ / "Snapshot_full.jpg");
  };
  EXPECT_LT(sizeAt("5"), sizeAt("95"));
  EXPECT_EQ(QImageReader(QString::fromStdString((folder_ / "Snapshot_full.jpg").string())).size(),
            QSize(160, 120));

  struct Case {
    const char* stored;
    int quality;
  };
  // A missing key gives 30, and stored values are clamped to 1..100: 0 and -4 give 1, and 500
  // gives 100.
  for (const Case c : {Case{"", 30}, Case{"77", 77}, Case{"0", 1}, Case{"-4", 1}, Case{"500", 100}}) {
    if (*c.stored)
      Set("jpgCmp", c.stored);
    else
      qv::IniFile(SettingsPath()).DeleteKey("settings", "jpgCmp");
    EXPECT_EQ(qv::ui::ReadSnapshotChoice(global_).jpgQuality, c.quality) << c.stored;
  }
}

TEST_F(SnapshotTest, AFolderThatCannotBeMadeIsReplacedByTheDefaultWithAWarning) {
  // A file stands where the folder's parent would be, so the folder cannot be made.
  const fs::path blocker = home_->path() / "file";
  std::ofstream(blocker) << "x";
  const std::string wanted = (blocker / "snaps").string();
  Set("SnapOutPutDir", wanted);
  Set("snapJpg", "0");
  const auto result = TSnapshotSaver(global_).Save(Picture(8, 8, Qt::red), Picture(4, 4, Qt::red));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Warning: Cannot create output directory:" + wanted +
                              ".It will create default directory " + qv::DefaultOutputFolder() + "!");
  EXPECT_EQ(result.folder, qv::WithTrailingSlash(qv::DefaultOutputFolder()));
  // The default folder replaces the wanted one in the settings, so later saves go straight there.
  EXPECT_EQ(qv::IniFile(SettingsPath()).ReadString("settings", "SnapOutPutDir", ""),
            qv::DefaultOutputFolder());
  EXPECT_TRUE(fs::exists(fs::path(result.folder) / "Snapshot_full.bmp"));

  // A folder that is only missing is made without a word.
  messages_.clear();
  Set("SnapOutPutDir", (folder_ / "deeper").string());
  TSnapshotSaver(global_).Save(Picture(8, 8, Qt::red), Picture(4, 4, Qt::red));
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(fs::exists(folder_ / "deeper" / "Snapshot_small.bmp"));
}

TEST_F(SnapshotTest, NothingWithoutAPicture) {
  // With no full picture nothing is saved, even though a small one was given, and the folder is
  // not made.
  const auto result = TSnapshotSaver(global_).Save(QImage(), Picture(4, 4, Qt::red));
  EXPECT_TRUE(result.folder.empty());
  EXPECT_TRUE(result.written.empty());
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(SnapshotTest, TheSmallPictureFillsThePanelWithoutKeepingProportions) {
  // 64x48 stretches to exactly 300x100; the bottom-right pixel shows the whole panel is filled.
  const QImage small = qv::ui::StretchToPanel(Picture(64, 48, Qt::red), QSize(300, 100));
  EXPECT_EQ(small.size(), QSize(300, 100));
  EXPECT_EQ(small.pixelColor(299, 99), QColor(Qt::red));
  EXPECT_TRUE(qv::ui::StretchToPanel(QImage(), QSize(300, 100)).isNull());
  // A panel with no width gives a null image instead of a stretched one.
  EXPECT_TRUE(qv::ui::StretchToPanel(Picture(4, 4, Qt::red), QSize(0, 100)).isNull());
}

// The progress window saves the converted frame and its preview picture,
// only once a frame has arrived, and opens no folder.
TEST_F(SnapshotTest, TheProgressWindowsButtonSavesTheConvertedFrame) {
  Set("snapJpg", "0");
  qv::ui::TfrmMain main;
  qv::ui::TfrmProgress& progress = main.ProgressDialog();
  ASSERT_TRUE(progress.imgbtnSnapshot->isEnabled());
  progress.imgbtnSnapshotClick();
  // Before any frame has arrived, the click writes no file.
  EXPECT_FALSE(fs::exists(folder_ / "Snapshot_full.bmp"));

  TFrameBitmap bitmap(96, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 96; ++x) {
      // Three bytes per pixel; stored in the order shown, they read back as red 20, green 10, blue
      // 200.
      uint8_t* p = bitmap.ScanLine(y) + 3 * x;
      p[0] = 200, p[1] = 10, p[2] = 20;  // blue, green, red
    }
  TPreviewInfo info;
  info.Bitmap = &bitmap;
  // The main window passes the frame on to the progress window. The timer tick then takes it in as
  // the preview picture before the button is clicked.
  main.VxEnginePreviewBitmap(nullptr, info);
  progress.tmrPreviewTimer();
  progress.imgbtnSnapshot->click();
  const QImage full(QString::fromStdString((folder_ / "Snapshot_full.bmp").string()));
  const QImage small(QString::fromStdString((folder_ / "Snapshot_small.bmp").string()));
  EXPECT_EQ(full.size(), QSize(96, 40));
  EXPECT_EQ(full.pixelColor(5, 5), QColor(20, 10, 200));
  // The small file is the preview picture as shown, not the stretched frame.
  EXPECT_EQ(small.size(), progress.PreviewPicture().size());
  EXPECT_TRUE(opened_.empty());
}

}  // namespace
