/*
 * These tests cover small text helpers: clock-style duration formatting, the full stop added to
 * error-box text, strict number parsing, and reading a mount table to decide whether a folder lies
 * on an optical or read-only mount.
 */
#include <gtest/gtest.h>

#include "app/core/MountTable.h"
#include "settings/TextUtil.h"

namespace {

TEST(FormatSeconds, HoursMinutesSeconds) {
  // Hours are not wrapped at 24, so 360001 = 100·3600 + 1 gives "100:00:01". Any negative value,
  // including INT64_MIN, gives zero.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0:00:00"},        {59, "0:00:59"},         {60, "0:01:00"},       {3599, "0:59:59"},
      {3725, "1:02:05"},     {36000, "10:00:00"},     {360001, "100:00:01"}, {-1, "0:00:00"},
      {-3725, "0:00:00"},    {INT64_MIN, "0:00:00"}};
  for (const auto& [s, text] : cases) EXPECT_EQ(FormatSeconds(s), text) << s;
}

TEST(ErrorBoxText, AddsAFullStopAfterLettersAndDigits) {
  // A full stop is added after letters and digits; "." and "!" endings stay as they are, and empty
  // text stays empty.
  const std::pair<const char*, const char*> cases[] = {{"Cannot open file", "Cannot open file."},
                                                       {"Error code 5", "Error code 5."},
                                                       {"Done.", "Done."},
                                                       {"Really?", "Really?."},  // "?" sorts after "."
                                                       {"Stop!", "Stop!"},
                                                       {"", ""},
                                                       {"Fichier illisible: é", "Fichier illisible: é."}};
  for (const auto& [in, out] : cases) EXPECT_EQ(qv::ErrorBoxText(in), out);
}

TEST(ParseNumbers, CLocaleOnly) {
  // Surrounding spaces and a leading sign are accepted.
  EXPECT_EQ(qv::ParseInteger(" 42 "), 42);
  EXPECT_EQ(qv::ParseInteger("+7"), 7);
  EXPECT_EQ(qv::ParseInteger("-7"), -7);
  // Inner spaces, decimals, hex, double signs and text all fail, as do empty and blank strings.
  for (const char* bad : {"", " ", "4 2", "1.5", "0x10", "++1", "abc"}) EXPECT_FALSE(qv::ParseInteger(bad)) << bad;
  EXPECT_DOUBLE_EQ(*qv::ParseNumber("29.97"), 29.97);
  EXPECT_DOUBLE_EQ(*qv::ParseNumber("128"), 128);
  // Only a plain decimal with a point is accepted: commas, exponents, inf and nan are all
  // rejected.
  for (const char* bad : {"", "29,97", "1e3", "inf", "nan", "as source"}) EXPECT_FALSE(qv::ParseNumber(bad)) << bad;
}

TEST(CdRom, OpticalAndReadOnlyMounts) {
  // The input has seven lines. The garbage line is dropped and the proc line is kept, which makes
  // six entries. The \040 escape decodes to a space.
  const auto mounts = qv::ParseMountTable(
      "/dev/sda1 / ext4 rw,relatime 0 0\n"
      "proc /proc proc rw,nosuid 0 0\n"
      "/dev/sr0 /media/cdrom iso9660 ro,nosuid 0 0\n"
      "/dev/sr1 /media/My\\040DVD udf rw 0 0\n"
      "/dev/sdb1 /srv/archive ext4 ro,relatime 0 0\n"
      "/dev/sdc1 /srv/archive/rw ext4 rw 0 0\n"
      "garbage\n");
  ASSERT_EQ(mounts.size(), 6u);
  EXPECT_EQ(mounts[3].mountPoint, "/media/My DVD");
  // Matching follows whole path components, so /media/cdromx does not match. A read-only ext4
  // mount counts, udf counts even when mounted rw, and the deeper rw mount inside the archive
  // wins.
  const std::pair<const char*, bool> cases[] = {
      {"/media/cdrom", true},          {"/media/cdrom/videos", true}, {"/media/My DVD/x", true},
      {"/srv/archive/2020", true},     {"/srv/archive/rw/out", false}, {"/media/cdromx", false},
      {"/home/user/Videos", false},    {"/", false}};
  for (const auto& [folder, cd] : cases) EXPECT_EQ(qv::IsCdRomFolder(folder, mounts), cd) << folder;
  // With an empty table, no folder counts.
  EXPECT_FALSE(qv::IsCdRomFolder("/anything", {}));
}

}  // namespace
