// The folder chooser: Ok, Cancel and folders on optical or read-only mounts.
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "UiTestSupport.h"
#include "app/core/OutputFolders.h"
#include "app/ui/DirectoryDialog.h"

namespace {

namespace fs = std::filesystem;
using qv::ui::TfmDirectory;

// Each test gets a chooser, already shown, whose mount table is set so that disc_ is an optical
// mount and the root folder is not.
class DirectoryDialogTest : public qv::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    disc_ = home_->path() / "media" / "disc";
    fs::create_directories(disc_ / "VIDEO_TS");
    plain_ = home_->path() / "Clips";
    fs::create_directories(plain_);
    // The chooser checks this table rather than the system's, so the result does not depend on the
    // machine.
    chooser_.SetMountTable(
        std::vector<qv::MountEntry>{{"/", "ext4", false}, {disc_.string(), "iso9660", true}});
    chooser_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser_));
  }
  fs::path disc_, plain_;
  TfmDirectory chooser_;
};

TEST_F(DirectoryDialogTest, OpensOnItsStartFolderWithTheListedSize) {
  EXPECT_EQ(chooser_.windowTitle(), QStringLiteral("Browse"));
  EXPECT_EQ(chooser_.size(), QSize(322, 351));
  // The chooser opens on the home folder; the OK button is enabled from the start.
  EXPECT_EQ(chooser_.CurrentFolder(), QDir::homePath());
  EXPECT_TRUE(chooser_.OkButton()->isEnabled());
}

TEST_F(DirectoryDialogTest, AFolderOnACdRomMountKeepsTheChooserOpen) {
  ASSERT_TRUE(chooser_.SelectFolder(QString::fromStdString((disc_ / "VIDEO_TS").string())));
  QTest::mouseClick(chooser_.OkButton(), Qt::LeftButton);
  // OK on a folder inside the disc mount leaves the chooser open with nothing selected, after one
  // information box with the application title.
  EXPECT_TRUE(chooser_.isVisible());
  EXPECT_TRUE(chooser_.SelectedFolder().empty());
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, QString::fromLatin1(qv::kCdRomMessage));
  EXPECT_EQ(boxes_.shown[0].icon, QMessageBox::Information);
  EXPECT_EQ(boxes_.shown[0].caption, qv::ui::ApplicationTitle());

  // Another folder is taken.
  ASSERT_TRUE(chooser_.SelectFolder(QString::fromStdString(plain_.string())));
  QTest::mouseClick(chooser_.OkButton(), Qt::LeftButton);
  EXPECT_FALSE(chooser_.isVisible());
  EXPECT_EQ(chooser_.result(), QDialog::Accepted);
  EXPECT_EQ(chooser_.SelectedFolder(), plain_.string());
  // Taking the plain folder shows no further box.
  EXPECT_EQ(boxes_.shown.size(), 1u);
}

TEST_F(DirectoryDialogTest, CancelClearsTheChoice) {
  ASSERT_TRUE(chooser_.SelectFolder(QString::fromStdString(plain_.string())));
  QTest::mouseClick(chooser_.CancelButton(), Qt::LeftButton);
  EXPECT_FALSE(chooser_.isVisible());
  // Cancel clears the choice even after a folder was selected.
  EXPECT_TRUE(chooser_.SelectedFolder().empty());
}

}  // namespace
