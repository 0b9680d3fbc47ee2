// The main window's shell: show, exit question, output folder Browse and
// Open, the file information window.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>

#include "UiTestSupport.h"
#include "app/core/Folders.h"
#include "app/ui/DirectoryDialog.h"
#include "app/ui/MainWindow.h"
#include "presets/ui/FormatListBox.h"
#include "probe/ui/FileInfoDialog.h"
#include "settings/IniFile.h"
#include "widgets/TitleBar.h"

namespace {

namespace fs = std::filesystem;
using qv::ui::TfrmMain;

// The main window is created only in ShowMain, so settings a test writes beforehand are the ones
// it starts from.
class MainWindowTest : public qv::test::UiTest {
 protected:
  void ShowMain() {
    main_ = std::make_unique<TfrmMain>();
    main_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
  }
  void TearDown() override {
    if (main_) {
      // Closing asks the exit question, and answering Yes lets the close go ahead before the
      // window is destroyed.
      boxes_.answer = QMessageBox::Yes;
      main_->close();
      main_.reset();
    }
    UiTest::TearDown();
  }
  // Runs Browse with the chooser answering Ok on `folder`.
  void BrowseTo(const QString& folder) {
    bool answered = false;
    // The answer is queued as a zero-delay timer before the call, so it runs from the event loop
    // while btnBrowseClick waits on the chooser; answered being true afterwards shows that it ran.
    QTimer::singleShot(0, main_.get(), [&] {
      qv::ui::TfmDirectory& chooser = main_->DirectoryDialog();
      EXPECT_TRUE(chooser.isVisible());
      EXPECT_TRUE(chooser.SelectFolder(folder));
      chooser.btnOkClick();
      answered = true;
    });
    main_->btnBrowseClick();
    EXPECT_TRUE(answered);
  }
  std::string StoredOutputFolder() const {
    return qv::IniFile(SettingsPath()).ReadString("settings", "OutPutDir", "");
  }

  std::unique_ptr<TfrmMain> main_;
};

TEST_F(MainWindowTest, ShowRepairsFoldersShowsTheVersionAndBuildsTheFormatList) {
  ShowMain();
  // The default folder of a fresh installation is created and shown.
  const std::string folder = qv::DefaultOutputFolder();
  EXPECT_TRUE(fs::is_directory(folder));
  // The edit shows the folder without the trailing slash that DefaultOutputFolder returns, hence
  // the appended "/".
  EXPECT_EQ(main_->edtOutPutDir->text().toStdString() + "/", folder);
  EXPECT_TRUE(main_->edtOutPutDir->isReadOnly());
  // The title is the product name followed directly by the version text, with nothing in between.
  EXPECT_EQ(main_->titleBar->TitleLabel()->text().toStdString(),
            main_->Global().ProductName() + TGlobalObject::ExeVersionText());
  EXPECT_EQ(main_->fmtOutput->Field()->text(), QStringLiteral("Apple iPod Video MPEG-4 Movie (*.mp4)"));
  // A fresh settings file leaves all three groups collapsed, which gives three rows.
  EXPECT_EQ(main_->fmtOutput->Model().Rows().size(), 3u);
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(MainWindowTest, CommandsOfLaterFeaturesArePresentAndDisabled) {
  ShowMain();
  // Separators are skipped. In Qt action text "&&" stands for one literal ampersand, and a single
  // "&" marks the shortcut letter.
  auto captions = [](QMenu* menu) {
    QStringList list;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) list << a->text();
    return list;
  };
  EXPECT_EQ(captions(main_->mnuFile),
            QStringList({"&Add", "&Remove", "&Clear", "&Start", "Se&ttings", "&Exit"}));
  EXPECT_EQ(captions(main_->mnuEdit), QStringList({"&Crop", "&Trim", "&Video Effect && Water Mark", "&Add",
                                                   "&Remove", "&Clear", "&Start", "Video &Information"}));
  EXPECT_EQ(captions(main_->mnuHelp), QStringList({"&Help", "&Support and Contact", "&About"}));
  for (QAction* a : {main_->mnuEditCrop, main_->mnuEditTrim, main_->mnuEditInformation})
    EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  for (QAction* a : {main_->mnuFileExit, main_->mnuHelpHelp, main_->mnuHelpAbout, main_->mnuFileStart,
                     main_->mnuEditStart})
    EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
  // Start warns when no row is checked, so it is always offered.
  EXPECT_TRUE(main_->imgbtnStart->isEnabled());
  EXPECT_TRUE(main_->btnSettings->isEnabled());
  EXPECT_NE(main_->findChild<QWidget*>(QStringLiteral("jobListArea")), nullptr);
  EXPECT_NE(main_->findChild<QWidget*>(QStringLiteral("previewArea")), nullptr);
}

TEST_F(MainWindowTest, AnsweringNoToTheExitQuestionKeepsTheWindow) {
  ShowMain();
  // A group opened in the list is stored only when the exit goes ahead.
  main_->fmtOutput->ArrowClick();
  // Row 1 is a group row, and x 5 hits its glyph, so the press expands the group to 13 rows; this
  // state stays in memory until an exit is confirmed.
  main_->fmtOutput->PressRow(1, 5);
  ASSERT_EQ(main_->fmtOutput->Model().Rows().size(), 13u);

  boxes_.answer = QMessageBox::No;
  QTest::mouseClick(main_->titleBar->CloseButton(), Qt::LeftButton);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, QStringLiteral("Do you really want to exit?"));
  EXPECT_EQ(boxes_.shown[0].caption, QStringLiteral("Warning"));
  EXPECT_EQ(boxes_.shown[0].icon, QMessageBox::Question);
  EXPECT_EQ(boxes_.shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_TRUE(main_->isVisible());
  // With No, nothing is saved, so the lstformat section is still absent.
  EXPECT_FALSE(qv::IniFile(SettingsPath()).SectionExists("lstformat"));

  boxes_.answer = QMessageBox::Yes;
  // Exit from the menu asks the same question; answering Yes hides the window and saves group 1 as
  // 0, meaning expanded.
  main_->mnuFileExit->trigger();
  EXPECT_EQ(boxes_.shown.size(), 2u);
  EXPECT_FALSE(main_->isVisible());
  EXPECT_EQ(qv::IniFile(SettingsPath()).ReadString("lstformat", "1", ""), "0");
  // With main_ already reset, TearDown skips its own close step.
  main_.reset();
}

TEST_F(MainWindowTest, ChoosingTheRootFolderIsRefusedAndKeepsTheOldFolder) {
  ShowMain();
  const QString before = main_->edtOutPutDir->text();
  const std::string stored = SettingsText();
  // "/" is refused with a warning, and both the edit text and the whole settings text are compared
  // to show that nothing changed.
  BrowseTo(QStringLiteral("/"));
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, QStringLiteral("The path / is not a valid directory."));
  EXPECT_EQ(boxes_.shown[0].caption, QStringLiteral("Warning"));
  EXPECT_EQ(main_->edtOutPutDir->text(), before);
  EXPECT_EQ(SettingsText(), stored);
}

TEST_F(MainWindowTest, ChoosingAnotherFolderStoresItAndTheShownFolderWritesNothing) {
  ShowMain();
  const fs::path chosen = home_->path() / "Clips";
  fs::create_directories(chosen);
  BrowseTo(QString::fromStdString(chosen.string()));
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(main_->edtOutPutDir->text().toStdString(), chosen.string());
  EXPECT_EQ(StoredOutputFolder(), chosen.string());

  // The same folder again: no message and not a byte written.
  const auto stamp = fs::last_write_time(SettingsPath());
  const std::string stored = SettingsText();
  BrowseTo(QString::fromStdString(chosen.string()));
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(SettingsText(), stored);
  EXPECT_EQ(fs::last_write_time(SettingsPath()), stamp);
  EXPECT_EQ(main_->edtOutPutDir->text().toStdString(), chosen.string());
}

TEST_F(MainWindowTest, OpenShowsTheStoredOutputFolderWithTheDesktopHandler) {
  ShowMain();
  QTest::mouseClick(main_->btnOpen, Qt::LeftButton);
  ASSERT_EQ(opened_.size(), 1u);
  // opened_ holds the URLs passed to the desktop handler; the expected URL is built from the
  // folder text shown in the edit.
  EXPECT_EQ(opened_[0], QUrl::fromLocalFile(main_->edtOutPutDir->text()));
}

TEST_F(MainWindowTest, FileInformationOpensOneReusedWindowForTheFile) {
  ShowMain();
  const std::string missing = (fs::path(home_->path()) / "gone.mov").string();
  qv::ui::TfrmFileInfo* shown = nullptr;
  // The dialog is running while ShowFileInformation has not returned, so the checks and the click
  // on its button are queued beforehand; a missing file leaves the format field empty and shows no
  // message box.
  QTimer::singleShot(0, main_.get(), [&] {
    qv::ui::TfrmFileInfo& dialog = main_->FileInfoDialog();
    if (dialog.isVisible()) shown = &dialog;
    EXPECT_EQ(dialog.FileName(), missing);
    EXPECT_TRUE(dialog.edtFormat->text().isEmpty());
    dialog.btn1->click();
  });
  main_->ShowFileInformation(missing);
  ASSERT_NE(shown, nullptr);
  // The same instance is returned after the dialog has closed, so later calls reuse that one
  // window.
  EXPECT_EQ(&main_->FileInfoDialog(), shown);
  EXPECT_TRUE(boxes_.shown.empty());
}

}  // namespace
