// The main window for the preview's tests: a snapshot folder of the test's
// own, rows added from the media fixtures and the preview's controls read
// as a string.
#pragma once

#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "JobListTestSupport.h"
#include "app/ui/MainWindow.h"
#include "settings/IniFile.h"
#include "widgets/TrackBar2.h"

namespace qv::test {

class MainPreviewTestBase : public JobListTestBase {
 protected:
  void SetUp() override {
    JobListTestBase::SetUp();
    snaps_ = out_.path() / "snaps";
    qv::IniFile(SettingsPath()).WriteString("settings", "SnapOutPutDir", snaps_.string());
    main_ = std::make_unique<qv::ui::TfrmMain>();
  }
  void TearDown() override {
    boxes_.answer = QMessageBox::Yes;
    if (main_) main_->close();
    main_.reset();
    JobListTestBase::TearDown();
  }
  void ShowMainWindow() {
    main_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
  }
  void AddRows(std::initializer_list<Fixture> fixtures) {
    for (Fixture f : fixtures) answer_.append(Path(f));
    AddAndWait(*main_->jobList);
    ASSERT_EQ(main_->jobList->RowCount(), static_cast<int>(fixtures.size()));
  }
  // play, pause, stop, snapshot, position bar as 0/1.
  std::string Controls() const {
    std::string s;
    for (QWidget* w :
         std::initializer_list<QWidget*>{main_->imgbtnPlay, main_->imgbtnPause, main_->imgbtnStop,
                                         main_->imgbtnSnapshot, main_->trcPosition})
      s += w->isEnabled() ? '1' : '0';
    return s;
  }

  std::unique_ptr<qv::ui::TfrmMain> main_;
  std::filesystem::path snaps_;
};

}  // namespace qv::test
