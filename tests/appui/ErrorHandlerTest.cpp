// Errors that escape an event handler are shown and the program goes on.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "UiTestSupport.h"
#include "app/ui/Application.h"
#include "engine/runtime/FFmpegException.h"

namespace {

// Throws from its event handler.
class Thrower : public QObject {
 public:
  std::function<void()> raise;
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) raise();
    return QObject::event(e);
  }
};

using ErrorHandlerTest = qv::test::UiTest;

TEST_F(ErrorHandlerTest, UnhandledErrorsAreShownWithTheirIconAndTheProgramGoesOn) {
  qv::ui::SetApplicationTitle(QStringLiteral("Quorvex MOV to MP4 Converter"));
  qv::ui::TApplication::SetErrorHandler([](std::exception_ptr e) { qv::ui::ShowUnhandledError(nullptr, e); });
  struct Case {
    std::function<void()> raise;
    QString text;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {
      {[] { throw FFmpegException("Could not open codec"); }, "Could not open codec.", QMessageBox::Warning},
      {[] { throw std::runtime_error("Disk full!"); }, "Disk full!", QMessageBox::Critical},
      {[] { throw std::runtime_error("Value out of range 42"); }, "Value out of range 42.",
       QMessageBox::Critical},
      {[] { throw 7; }, "An unknown error occurred.", QMessageBox::Critical},
  };
  Thrower thrower;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    boxes_.shown.clear();
    thrower.raise = c.raise;
    // Through the event loop, as a real handler would be reached.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&thrower);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, c.text);
    EXPECT_EQ(boxes_.shown[0].icon, c.icon);
    EXPECT_EQ(boxes_.shown[0].caption, QStringLiteral("Quorvex MOV to MP4 Converter"));
  }
  // The loop still delivers events afterwards.
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran);
  qv::ui::TApplication::SetErrorHandler(nullptr);
}

TEST(ApplicationTest, NumbersStayInTheCLocale) {
  // The test environment's application object exists; Qt has applied the
  // user's locale by now.
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", 2.5);
  EXPECT_STREQ(text, "2.50");
}

}  // namespace
