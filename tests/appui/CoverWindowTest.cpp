// The splash window closes at the first timer tick after the main window shows.
#include <QTest>

#include "UiTestSupport.h"
#include "app/ui/CoverWindow.h"

namespace {

using CoverWindowTest = qv::test::UiTest;

TEST_F(CoverWindowTest, ClosesAtTheFirstTickWhileTheMainWindowShows) {
  QWidget main;
  qv::ui::TfrmCover cover(&main, QStringLiteral("Quorvex MOV to MP4 Converter"), QStringLiteral(" 1.000 "));
  cover.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
  if (!cover.HasPicture()) {
    EXPECT_EQ(cover.size(), QSize(399, 239));
  }

  cover.TimerTick();  // the main window is not showing yet
  EXPECT_TRUE(cover.isVisible());
  main.show();
  cover.TimerTick();
  EXPECT_FALSE(cover.isVisible());
}

TEST_F(CoverWindowTest, ClosesWhenTheMainWindowWasShownAndClosedBeforeTheTick) {
  QWidget main;
  qv::ui::TfrmCover cover(&main, QStringLiteral("Quorvex MOV to MP4 Converter"), QStringLiteral(" 1.000 "));
  cover.show();
  main.show();
  main.close();
  cover.TimerTick();
  EXPECT_FALSE(cover.isVisible());
}

}  // namespace
