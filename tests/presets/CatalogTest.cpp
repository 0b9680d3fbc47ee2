/*
 * Checks the format catalog's codes, captions and groups, then the TFormatList tree built from a
 * fresh settings file. This covers which rows appear as groups are toggled, how expanded groups
 * are saved and restored, and how a chosen entry is stored and found again. It ends with the
 * row-count to height mapping.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/GlobalObject.h"
#include "presets/FormatCatalog.h"
#include "settings/SettingsKeys.h"
#include "support/FreshSettings.h"

namespace {

TEST(Catalog, CodesCaptionsAndSections) {
  // FormatCodes must return these codes in exactly this order.
  const std::pair<int, const char*> entries[] = {
      {0, "MPEG-4 Video(*.mp4)"},
      {1, "H.264/MPEG-4 AVC Video(*.mp4)"},
      {100, "MPEG-1 Video (*.mpg)"},
      {101, "MPEG-2 Video (*.mpg)"},
      {102, "MPEG-4 Video (*.mp4)"},
      {103, "H.264/MPEG-4 AVC Video (*.mp4)"},
      {104, "AVI Video (*.avi)"},
      {105, "WMV Video (*.wmv)"},
      {106, "Divx Video (*.avi)"},
      {107, "Xvid Video (*.avi)"},
      {108, "DV - NTSC -Digital Video Format (*.dv)"},
      {109, "DV - PAL -Digital Video Format (*.dv)"},
      {200, "MP3 MPEG Layer-3 Audio (*.mp3)"},
      {201, "AAC Advenced Audio Codec (*.aac)"},
      {202, "M4A MPEG-4 Audio (*.m4a)"},
      {203, "WMA - Windows Meida Audio (*.wma)"},
      {204, "WAV - Waveform Audio (*.wav)"},
      {205, "OGG Vorbis Audio Codec (*.ogg)"},
      {206, "AC-3 Audio Codec (*.ac3)"},
  };
  std::vector<int> codes;
  for (const auto& [code, caption] : entries) {
    ASSERT_NE(FormatCaption(code), nullptr) << code;
    EXPECT_STREQ(FormatCaption(code), caption);
    codes.push_back(code);
  }
  EXPECT_EQ(FormatCodes(), codes);
  // Codes in the gaps between and beyond the groups have no caption.
  for (int notEntry : {-1, 2, 99, 110, 207, 300}) EXPECT_EQ(FormatCaption(notEntry), nullptr) << notEntry;

  const auto& groups = FormatCatalog();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_STREQ(groups[0].Caption, "MPEG-4 Video Formates");
  EXPECT_STREQ(groups[1].Caption, "General Video formates");
  EXPECT_STREQ(groups[2].Caption, "General Audio formates");
  for (const TFormatGroup& g : groups) {
    EXPECT_LE(g.Entries.size(), size_t(qv::kMaxGroupEntries));
    // An entry's group is its code divided by 100. For example, 103 / 100 = 1 places code 103 in
    // the video group.
    for (const TFormatEntry& e : g.Entries) EXPECT_EQ(e.Code / 100, g.Code);
  }

  EXPECT_EQ(FormatSection(103), "formatInfo103");
  EXPECT_EQ(FormatSection(0), "formatInfo0");
}

class FormatListTest : public testing::Test {
 protected:
  // The settings file is deleted after each test so that group states and selections do not carry
  // over between tests.
  void TearDown() override { std::filesystem::remove(settings.Path()); }
  qv::IniFile settings = qv::test::FreshSettings();
};

std::vector<int> Codes(const TFormatList& l) {
  std::vector<int> c;
  for (const TFormatRow& r : l.Rows()) c.push_back(r.Code);
  return c;
}

// Fresh settings give three group rows only, with a field text that matches no entry. The integer
// read returns its default of 1, which shows no code was stored.
TEST_F(FormatListTest, FreshSettingsShowTheOldDefaultNameWithNoSelection) {
  TFormatList list;
  list.Build(settings);
  EXPECT_EQ(list.FieldText(), "Apple iPod Video MPEG-4 Movie (*.mp4)");
  EXPECT_EQ(list.SelectedRow(), -1);
  EXPECT_EQ(list.Rows(), (std::vector<TFormatRow>{
                             {false, true, true, 0}, {false, true, true, 1}, {false, true, true, 2}}));
  EXPECT_EQ(settings.ReadInteger(qv::settings::kSection, qv::settings::kFormatCode, 1), 1);
}

TEST_F(FormatListTest, ToggleInsertsAndRemovesExactlyTheGroupsEntries) {
  TFormatList list;
  list.Build(settings);
  // Toggle takes a row index. Expanding row 1 inserts its ten entries, 100 to 109, right below it.
  // Expanding group 0 then adds two more rows, for 15 in total, and pushes the video group row
  // down to index 3.
  ASSERT_TRUE(list.Toggle(1));  // "General Video formates"
  EXPECT_EQ(Codes(list), (std::vector<int>{0, 1, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 2}));
  EXPECT_FALSE(list.Rows()[1].Collapsed);
  ASSERT_TRUE(list.Toggle(0));
  EXPECT_EQ(list.Rows().size(), 15u);
  ASSERT_TRUE(list.Toggle(3));  // the video group, now below the two MPEG-4 entries
  EXPECT_EQ(Codes(list), (std::vector<int>{0, 0, 1, 1, 2}));
  EXPECT_TRUE(list.Rows()[3].Collapsed);
  // Entry rows and indexes past the end are rejected, and Toggle returns false for them.
  EXPECT_FALSE(list.Toggle(1)) << "entry rows do not toggle";
  EXPECT_FALSE(list.Toggle(99));
}

TEST_F(FormatListTest, GroupStatesPersist) {
  TFormatList list;
  list.Build(settings);
  // Each group's state is saved under its code in "lstformat". "1" stands for the collapsed group
  // 0, and "0" for the expanded group 2. A rebuilt list reopens the audio group with its seven
  // entries.
  list.Toggle(2);  // audio group expanded
  ASSERT_TRUE(list.SaveGroupStates(settings));
  EXPECT_EQ(settings.ReadString("lstformat", "0", ""), "1");
  EXPECT_EQ(settings.ReadString("lstformat", "2", ""), "0");
  TFormatList again;
  again.Build(settings);
  EXPECT_EQ(Codes(again), (std::vector<int>{0, 1, 2, 200, 201, 202, 203, 204, 205, 206}));
}

TEST_F(FormatListTest, SelectFormatStoresEntriesOnly) {
  TFormatList list;
  list.Build(settings);
  list.Toggle(1);
  // With group 1 expanded, row 1 is the group row itself. Rows 2 to 11 hold codes 100 to 109, so
  // row 5 is code 103.
  EXPECT_FALSE(SelectFormat(list, 1, settings)) << "a group row is not a format";
  EXPECT_FALSE(settings.ValueExists("settings", "FormatCode"));
  ASSERT_TRUE(SelectFormat(list, 5, settings));  // code 103
  EXPECT_EQ(list.FieldText(), "H.264/MPEG-4 AVC Video (*.mp4)");
  EXPECT_EQ(list.SelectedRow(), 5);
  EXPECT_EQ(settings.ReadString("settings", "FormatName", ""), "H.264/MPEG-4 AVC Video (*.mp4)");
  EXPECT_EQ(settings.ReadInteger("settings", "FormatCode", -1), 103);
  // A rebuilt list with the group expanded selects the stored caption again.
  list.SaveGroupStates(settings);
  TFormatList again;
  again.Build(settings);
  EXPECT_EQ(again.SelectedRow(), 5);
  // Collapsing the group leaves no row selected; the caption is matched trimmed.
  again.Toggle(1);
  EXPECT_EQ(again.SelectedRow(), -1);
  // The padded text is trimmed before matching. Expanding group 0 puts code 0's caption at row 1,
  // which is where the match is expected.
  again.SetFieldText("  MPEG-4 Video(*.mp4) ");
  again.Toggle(0);
  EXPECT_EQ(again.SelectFieldRow(), 1);
}

TEST(FormatListSize, Heights) {
  // Up to 20 rows, the expected height is 20 plus 20 per row, for example 3 rows give 80. From 21
  // rows on, it stays at 422.
  const std::pair<int, int> cases[] = {{0, 20},   {3, 80},   {5, 120},  {20, 420},
                                       {21, 422}, {22, 422}, {100, 422}};
  for (const auto& [rows, height] : cases) EXPECT_EQ(FormatListHeight(rows), height) << rows;
  EXPECT_EQ(FormatListInitialHeight(3, 20), 80);
  EXPECT_EQ(FormatListInitialHeight(19, 20), 379);
}

}  // namespace
