// The grouped format list as the user drives it with the mouse.
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "UiTestSupport.h"
#include "presets/ui/FormatListBox.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"

namespace {

using qv::ui::TFormatField;

// Hosts a TFormatField near the bottom of a 640x640 window with a push button elsewhere, so tests
// can press rows of its drop-down list and click outside it; each test writes any settings it
// needs and then builds the list itself.
class FormatDropDownTest : public qv::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    host_ = std::make_unique<QWidget>();
    // The field sits at y 560 of 640, and the tests expect the list to open upward with its bottom
    // edge meeting the field's top.
    host_->setFixedSize(640, 640);
    other_ = new QPushButton(QStringLiteral("Elsewhere"), host_.get());
    other_->setGeometry(10, 10, 100, 30);
    field_ = new TFormatField(host_.get());
    field_->setGeometry(40, 560, 420, 26);
    // The settings file is set before any build, so the group states a test writes are the ones
    // the build reads.
    field_->SetSettingsFile(SettingsPath());
  }
  void TearDown() override {
    // The field and the button were created with host_ as their Qt parent, so resetting the host
    // deletes them before the base teardown runs.
    host_.reset();
    UiTest::TearDown();
  }

  void Build() {
    // Showing and waiting for exposure comes before the build, so the row rectangles and
    // geometries the tests read come from a laid-out window.
    host_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    field_->BuildFormatList();
  }
  void Open() {
    field_->ArrowClick();
    ASSERT_TRUE(field_->IsListVisible());
  }
  QListWidget* List() const { return field_->ListBox(); }
  int Rows() const { return static_cast<int>(field_->Model().Rows().size()); }
  // Uses the vertical centre of the row's visual rectangle and the given x; x decides whether a
  // press lands in a group's glyph area (x 1 to 19 toggles, 20 and beyond does not) or elsewhere
  // in the row.
  QPoint RowPoint(int row, int x) const {
    return {x, List()->visualItemRect(List()->item(row)).center().y()};
  }
  void PressRow(int row, int x) {
    QTest::mousePress(List()->viewport(), Qt::LeftButton, {}, RowPoint(row, x));
  }
  // Searches the model rows in order for the group with this code and returns its index, or -1
  // when no such group row exists.
  int GroupRow(int code) const {
    for (int i = 0; i < Rows(); ++i)
      if (field_->Model().Rows()[static_cast<size_t>(i)].IsGroup &&
          field_->Model().Rows()[static_cast<size_t>(i)].Code == code)
        return i;
    return -1;
  }
  // Bottom edge of the list in the host's coordinates meets the field's top.
  void ExpectAboveField() const { EXPECT_EQ(List()->geometry().bottom() + 1, field_->geometry().top()); }

  std::unique_ptr<QWidget> host_;
  QPushButton* other_ = nullptr;
  TFormatField* field_ = nullptr;
};

TEST_F(FormatDropDownTest, FreshSettingsShowTheDefaultNameWithNoRowSelected) {
  Build();
  EXPECT_EQ(field_->Field()->text(), QStringLiteral("Apple iPod Video MPEG-4 Movie (*.mp4)"));
  EXPECT_EQ(field_->Model().SelectedRow(), -1);
  Open();
  EXPECT_TRUE(List()->selectedItems().isEmpty());
  EXPECT_FALSE(field_->Field()->hasFocus());
}

TEST_F(FormatDropDownTest, ExpandingGeneralVideoInsertsItsTenEntriesAndCollapsingRemovesThem) {
  // With no lstformat section, all three groups start collapsed, which gives three rows.
  Build();
  Open();
  ASSERT_EQ(Rows(), 3);
  const int group = GroupRow(1);
  ASSERT_EQ(List()->item(group)->text(), QStringLiteral("General Video formates"));

  // x 5 hits the glyph, so the press inserts codes 100 to 109 directly below the group; the next
  // group moves from group+1 to group+11 (1 + 10 entries).
  PressRow(group, 5);
  ASSERT_EQ(Rows(), 13);
  ASSERT_EQ(List()->count(), 13);
  for (int i = 0; i < 10; ++i) {
    const TFormatRow& row = field_->Model().Rows()[static_cast<size_t>(group + 1 + i)];
    EXPECT_TRUE(row.IsFormat);
    EXPECT_EQ(row.Code, 100 + i);
  }
  EXPECT_EQ(List()->item(group + 1)->text(), QStringLiteral("MPEG-1 Video (*.mpg)"));
  EXPECT_EQ(List()->item(group + 11)->text(), QStringLiteral("General Audio formates"));

  // A second press on the glyph removes the ten entries again, so the next group is back at
  // group+1.
  PressRow(group, 5);
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(List()->item(group + 1)->text(), QStringLiteral("General Audio formates"));
}

TEST_F(FormatDropDownTest, OnlyTheGlyphAreaOrADoubleClickTogglesAGroup) {
  Build();
  Open();
  const int group = GroupRow(1);
  struct Case {
    int x;
    bool toggles;
  };
  // x 1 and 19 toggle while 20 and 150 do not, so the glyph boundary lies between 19 and 20; each
  // case that toggled is pressed again so every case starts from three rows.
  for (const Case c : {Case{1, true}, Case{19, true}, Case{20, false}, Case{150, false}}) {
    SCOPED_TRACE(c.x);
    const int before = Rows();
    PressRow(group, c.x);
    EXPECT_EQ(Rows() != before, c.toggles);
    if (Rows() != before) PressRow(group, c.x);  // back to collapsed
    ASSERT_EQ(Rows(), 3);
  }
  // A double-click away from the glyph still expands the group, and the list stays open.
  QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, RowPoint(group, 150));
  EXPECT_EQ(Rows(), 13);
  EXPECT_TRUE(field_->IsListVisible());
}

TEST_F(FormatDropDownTest, HeightFollowsTheRowCountUpTo422AndTheListEndsAtTheField) {
  struct Case {
    const char* groups;  // lstformat section
    int rows;
    int height;
  };
  // Each lstformat key is a group code, with 1 for collapsed and 0 for expanded. Heights are 20
  // pixels per row plus 20: 3 rows give 80, 5 give 120 and 13 give 280, while 22 rows would give
  // 460, so they are held at 422.
  const Case cases[] = {
      {"0=1\n1=1\n2=1\n", 3, 80},
      {"0=0\n1=1\n2=1\n", 5, 120},
      {"0=1\n1=0\n2=1\n", 13, 280},
      {"0=0\n1=0\n2=0\n", 22, 422},
  };
  // The window is shown once; each case rebuilds the list from newly written settings and hides
  // the list before the next case.
  host_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groups);
    WriteSettings(std::string("[lstformat]\n") + c.groups);
    field_->BuildFormatList();
    ASSERT_EQ(Rows(), c.rows);
    Open();
    EXPECT_EQ(List()->height(), c.height);
    ExpectAboveField();
    // A click in the list (beside a group's glyph) sizes it again.
    PressRow(0, 100);
    EXPECT_EQ(List()->height(), c.height);
    ExpectAboveField();
    field_->HideList();
  }
  // Toggling changes the height at once: 22 rows shrink to 12 with the
  // video group closed.
  Open();
  PressRow(GroupRow(1), 5);
  EXPECT_EQ(Rows(), 12);
  // 12 * 20 + 20 = 260 is below the 422 cap, so the height follows the row count again at once.
  EXPECT_EQ(List()->height(), 12 * 20 + 20);
  ExpectAboveField();
}

TEST_F(FormatDropDownTest, PressingAnEntryStoresTheFormatAndHidesTheList) {
  // Only group 2 is written as expanded; groups 0 and 1 keep the collapsed default.
  WriteSettings("[lstformat]\n2=0\n");
  Build();
  Open();
  QSignalSpy picked(field_, &TFormatField::formatSelected);
  const int row = GroupRow(2) + 4;  // WMA, the group's fourth entry
  // The entry's code, 203, is both stored as FormatCode and sent as the only argument of
  // formatSelected.
  PressRow(row, 60);
  EXPECT_FALSE(field_->IsListVisible());
  EXPECT_EQ(field_->Field()->text(), QStringLiteral("WMA - Windows Meida Audio (*.wma)"));
  const qv::IniFile settings(SettingsPath());
  EXPECT_EQ(settings.ReadString("settings", "FormatName", ""), "WMA - Windows Meida Audio (*.wma)");
  EXPECT_EQ(settings.ReadString("settings", "FormatCode", ""), "203");
  ASSERT_EQ(picked.count(), 1);
  EXPECT_EQ(picked.at(0).at(0).toInt(), 203);

  // Opening again selects the stored format; the pointer's row follows the mouse.
  field_->FieldClick();
  ASSERT_TRUE(field_->IsListVisible());
  // Reopening through FieldClick makes the stored format's row current, not just the text shown in
  // the field.
  EXPECT_EQ(List()->currentRow(), row);
  QTest::mouseMove(List()->viewport(), RowPoint(row - 2, 80));
  EXPECT_EQ(List()->currentRow(), row - 2);
  // Pressing a group row (beside its glyph) picks nothing.
  PressRow(GroupRow(2), 80);
  EXPECT_TRUE(field_->IsListVisible());
  // FormatCode still reads 203, so the press on the group row stored nothing.
  EXPECT_EQ(qv::IniFile(SettingsPath()).ReadString("settings", "FormatCode", ""), "203");
}

TEST_F(FormatDropDownTest, AClickOutsideOrOnTheFieldHidesTheList) {
  Build();
  Open();
  // The other button lies outside the list, so clicking it hides the list; after that the field
  // and the arrow button each toggle the list.
  QTest::mouseClick(other_, Qt::LeftButton);
  EXPECT_FALSE(field_->IsListVisible());

  QTest::mouseClick(field_->Field(), Qt::LeftButton);
  EXPECT_TRUE(field_->IsListVisible());
  QTest::mouseClick(field_->Field(), Qt::LeftButton);
  EXPECT_FALSE(field_->IsListVisible());

  QTest::mouseClick(field_->ArrowButton(), Qt::LeftButton);
  EXPECT_TRUE(field_->IsListVisible());
  // A press inside the list keeps it open.
  PressRow(0, 100);
  EXPECT_TRUE(field_->IsListVisible());
  QTest::mouseClick(field_->ArrowButton(), Qt::LeftButton);
  EXPECT_FALSE(field_->IsListVisible());
}

TEST_F(FormatDropDownTest, GroupStatesPersistAcrossBuilds) {
  Build();
  Open();
  PressRow(GroupRow(1), 5);
  // One key is written per group code: 1 for collapsed and 0 for expanded, so after expanding
  // group 1 only key 1 reads 0.
  ASSERT_TRUE(field_->SaveGroupStates());
  const qv::IniFile settings(SettingsPath());
  EXPECT_EQ(settings.ReadString("lstformat", "0", ""), "1");
  EXPECT_EQ(settings.ReadString("lstformat", "1", ""), "0");
  EXPECT_EQ(settings.ReadString("lstformat", "2", ""), "1");

  // The rebuild reads those keys back, so group 1 stays expanded and gives 13 rows, and the list
  // is left hidden.
  field_->BuildFormatList();
  EXPECT_FALSE(field_->IsListVisible());
  EXPECT_EQ(Rows(), 13);
  EXPECT_FALSE(field_->Model().Rows()[static_cast<size_t>(GroupRow(1))].Collapsed);
}

}  // namespace
