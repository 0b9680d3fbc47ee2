// Shared set-up of the job list's tests: a fresh settings file whose output
// folder is the test's own, the open dialog answered by the test, and waits
// for the files being added.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <functional>

#include "UiTestSupport.h"
#include "app/joblist/JobList.h"
#include "app/joblist/OpenFilesDialog.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace qv::test {

// Waits (generously, for a loaded machine) until ready() holds.
inline bool WaitUntil(const std::function<bool()>& ready, int milliseconds = 60000) {
  QDeadlineTimer deadline(milliseconds);
  while (!ready()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(5);
  }
  return true;
}

class JobListTestBase : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    qv::IniFile(SettingsPath())
        .WriteString(qv::settings::kSection, qv::settings::kOutPutDir, out_.path().string());
    qv::ui::SetOpenFilesHook([this](const qv::ui::TOpenFilesRequest& request) {
      requests_.push_back(request);
      return answer_;
    });
  }
  void TearDown() override {
    qv::ui::SetOpenFilesHook(nullptr);
    UiTest::TearDown();
  }
  static QString Path(Fixture f) { return QString::fromStdString(FixturePath(f).string()); }
  // Runs AddFiles with the dialog answering `files`, and waits for the end.
  static void AddAndWait(qv::ui::TJobList& list) {
    list.AddFiles();
    ASSERT_TRUE(WaitUntil([&] { return !list.IsAdding(); }));
  }

  TempDir out_{"qvlistout"};
  QStringList answer_;
  std::vector<qv::ui::TOpenFilesRequest> requests_;
};

}  // namespace qv::test
