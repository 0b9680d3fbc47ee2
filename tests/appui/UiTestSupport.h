// Shared set-up of the window tests: one application object per process, a
// home folder of their own (folder repair creates folders there), a fresh
// settings file per test, and message boxes answered without a window.
#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "widgets/MessageBoxes.h"

namespace qv::test {

// Records every box instead of showing it and answers with `answer`.
struct TBoxRecorder {
  std::vector<qv::ui::TMessageRequest> shown;
  QMessageBox::StandardButton answer = QMessageBox::Ok;
};

class UiTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The settings file of this process's data folder.
  static std::string SettingsPath();
  // Its text; empty when there is no file.
  static std::string SettingsText();
  static void WriteSettings(const std::string& text);

  TBoxRecorder boxes_;
  std::vector<QUrl> opened_;
  std::unique_ptr<TempDir> home_;
  std::string oldHome_;
};

}  // namespace qv::test
