// The preferences dialog: its pairs of boxes, Default, Ok and Cancel.
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <filesystem>

#include "UiTestSupport.h"
#include "app/core/Folders.h"
#include "app/core/GlobalObject.h"
#include "app/ui/DirectoryDialog.h"
#include "app/ui/PreferenceDialog.h"
#include "settings/IniFile.h"

namespace {

namespace fs = std::filesystem;
using qv::ui::TfrmPreference;

// Each test writes its settings first, and then Show builds a fresh global object and dialog so
// they read those settings; the folder chooser is a fixture member handed in through a callback.
class PreferenceDialogTest : public qv::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    snapDir_ = home_->path() / "Snaps";
    // The folder is created, so the SnapOutPutDir that tests store names a folder that exists.
    fs::create_directories(snapDir_);
  }
  void TearDown() override {
    // The dialog is destroyed before the base teardown runs.
    dialog_.reset();
    UiTest::TearDown();
  }
  void Show() {
    global_ = std::make_unique<TGlobalObject>();
    dialog_ =
        std::make_unique<TfrmPreference>(*global_, [this]() -> qv::ui::TfmDirectory& { return chooser_; });
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
  }
  std::string Key(const char* key) const {
    // Reads the key directly from the settings file, so tests see what was written rather than the
    // dialog's state.
    return qv::IniFile(SettingsPath()).ReadString("settings", key, "");
  }

  fs::path snapDir_;
  std::unique_ptr<TGlobalObject> global_;
  qv::ui::TfmDirectory chooser_;
  std::unique_ptr<TfrmPreference> dialog_;
};

TEST_F(PreferenceDialogTest, ShowReadsTheSettings) {
  WriteSettings("[settings]\nSnapOutPutDir=" + snapDir_.string() +
                "\nsnapFullSize=0\nsnapSmallSize=1\nsnapBmp=1\nsnapJpg=0\njpgCmp=77\npriority=3\n");
  Show();
  EXPECT_EQ(dialog_->edtSnapDir->text().toStdString(), snapDir_.string());
  EXPECT_TRUE(dialog_->edtSnapDir->isReadOnly());
  EXPECT_FALSE(dialog_->ckFullSize->isChecked());
  EXPECT_TRUE(dialog_->ckSmallSize->isChecked());
  EXPECT_TRUE(dialog_->ckBmp->isChecked());
  EXPECT_FALSE(dialog_->ckJpg->isChecked());
  EXPECT_EQ(dialog_->spnQuality->value(), 77);
  EXPECT_EQ(dialog_->trcQuality->value(), 77);
  // snapJpg=0 disables both quality controls, even though they still show 77.
  EXPECT_FALSE(dialog_->spnQuality->isEnabled());
  EXPECT_FALSE(dialog_->trcQuality->isEnabled());
  // priority=3 checks the button with id 3, so button ids match the stored values.
  EXPECT_EQ(dialog_->rgPriority->checkedId(), 3);
}

TEST_F(PreferenceDialogTest, NeverBothBoxesOfAPairUnchecked) {
  Show();
  struct Pair {
    QCheckBox* box;
    QCheckBox* partner;
  };
  // Each pair is listed both ways round, so each box is in turn the one left as the last checked
  // box.
  const Pair pairs[] = {{dialog_->ckFullSize, dialog_->ckSmallSize},
                        {dialog_->ckSmallSize, dialog_->ckFullSize},
                        {dialog_->ckBmp, dialog_->ckJpg},
                        {dialog_->ckJpg, dialog_->ckBmp}};
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.box->text().toStdString());
    // By default both boxes of every pair start checked.
    ASSERT_TRUE(p.box->isChecked());
    ASSERT_TRUE(p.partner->isChecked());
    p.partner->click();  // one of the two may go
    EXPECT_FALSE(p.partner->isChecked());
    p.box->click();  // the last one stays
    EXPECT_TRUE(p.box->isChecked());
    EXPECT_FALSE(p.partner->isChecked());
    p.partner->click();
    EXPECT_TRUE(p.partner->isChecked());
  }
}

TEST_F(PreferenceDialogTest, BothBoxesOffInTheFileShowTheFirstOneOn) {
  WriteSettings("[settings]\nsnapFullSize=0\nsnapSmallSize=0\nsnapBmp=0\nsnapJpg=0\n");
  Show();
  // When the file has both boxes of a pair off, the first box of the pair is shown checked and the
  // second unchecked.
  EXPECT_TRUE(dialog_->ckFullSize->isChecked());
  EXPECT_FALSE(dialog_->ckSmallSize->isChecked());
  EXPECT_TRUE(dialog_->ckBmp->isChecked());
  EXPECT_FALSE(dialog_->ckJpg->isChecked());
}

TEST_F(PreferenceDialogTest, JpgBoxEnablesTheQualityControlsThatFollowEachOther) {
  Show();
  EXPECT_TRUE(dialog_->trcQuality->isEnabled());
  // Defaults have JPG on and quality 30; the slider and the spin box copy each other's value in
  // both directions.
  EXPECT_EQ(dialog_->spnQuality->value(), 30);
  dialog_->trcQuality->setValue(64);
  EXPECT_EQ(dialog_->spnQuality->value(), 64);
  dialog_->spnQuality->setValue(5);
  EXPECT_EQ(dialog_->trcQuality->value(), 5);
  dialog_->ckJpg->click();
  EXPECT_FALSE(dialog_->trcQuality->isEnabled());
  EXPECT_FALSE(dialog_->spnQuality->isEnabled());
  dialog_->ckJpg->click();
  EXPECT_TRUE(dialog_->spnQuality->isEnabled());
}

TEST_F(PreferenceDialogTest, DefaultSetsTheListedValuesAndWritesNothing) {
  WriteSettings("[settings]\nSnapOutPutDir=" + snapDir_.string() +
                "\nsnapFullSize=0\nsnapSmallSize=1\nsnapBmp=0\nsnapJpg=1\njpgCmp=77\npriority=3\n");
  Show();
  const std::string before = SettingsText();
  // Default changes only the dialog, setting quality 20, priority 1, BMP only and full size only;
  // the file is unchanged, and Cancel leaves it unchanged too.
  QTest::mouseClick(dialog_->btnDefault, Qt::LeftButton);
  // The edit shows the folder without the trailing slash that DefaultOutputFolder returns.
  EXPECT_EQ(dialog_->edtSnapDir->text().toStdString() + "/", qv::DefaultOutputFolder());
  EXPECT_TRUE(dialog_->ckBmp->isChecked());
  EXPECT_FALSE(dialog_->ckJpg->isChecked());
  EXPECT_TRUE(dialog_->ckFullSize->isChecked());
  EXPECT_FALSE(dialog_->ckSmallSize->isChecked());
  EXPECT_EQ(dialog_->rgPriority->checkedId(), 1);
  EXPECT_EQ(dialog_->spnQuality->value(), 20);
  EXPECT_EQ(dialog_->trcQuality->value(), 20);
  EXPECT_EQ(SettingsText(), before);

  QTest::mouseClick(dialog_->btnCancel, Qt::LeftButton);
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(SettingsText(), before);
}

TEST_F(PreferenceDialogTest, OkWritesEveryValue) {
  Show();
  QTest::mouseClick(dialog_->btnDefault, Qt::LeftButton);
  dialog_->spnQuality->setValue(55);
  // Button 0 of the priority group is stored as priority 0, matching the ids read in
  // ShowReadsTheSettings.
  dialog_->rgPriority->button(0)->click();
  QTest::mouseClick(dialog_->btnOk, Qt::LeftButton);
  EXPECT_FALSE(dialog_->isVisible());
  // Every key is written, including values equal to their defaults, and booleans are stored as 1
  // or 0.
  EXPECT_EQ(Key("SnapOutPutDir") + "/", qv::DefaultOutputFolder());
  EXPECT_EQ(Key("snapBmp"), "1");
  EXPECT_EQ(Key("snapJpg"), "0");
  EXPECT_EQ(Key("snapFullSize"), "1");
  EXPECT_EQ(Key("snapSmallSize"), "0");
  EXPECT_EQ(Key("jpgCmp"), "55");
  EXPECT_EQ(Key("priority"), "0");
}

}  // namespace
