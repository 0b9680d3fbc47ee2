// The text pieces of the probe, without any media file.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "ProbeTestSupport.h"
#include "probe/ProbeTexts.h"

namespace qv::test {
namespace {

// The cases expect fractional rates with two decimals (30000/1001 gives 29.97, 24000/1001 gives
// 23.98, 0.5 gives 0.50) and whole rates without decimals (25, 12800). The "k" form appears only
// where the value rounds to a whole multiple of 1000: 90000 gives 90k and 99999.999 gives 100k,
// while 12800 stays in full.
TEST(ProbeTexts, RateForms) {
  const struct {
    double value;
    const char* unit;
    const char* text;
  } cases[] = {
      {29.97, "fps", ", 29.97 fps"},   {30000.0 / 1001, "tbr", ", 29.97 tbr"}, {24000.0 / 1001, "fps", ", 23.98 fps"},
      {25, "fps", ", 25 fps"},         {12800, "tbn", ", 12800 tbn"},         {90000, "tbn", ", 90k tbn"},
      {1000, "tbn", ", 1k tbn"},       {1200000, "tbn", ", 1200k tbn"},       {0.5, "fps", ", 0.50 fps"},
      {99999.999, "tbn", ", 100k tbn"},
  };
  for (const auto& c : cases) EXPECT_EQ(RateText(c.value, c.unit), c.text) << c.value;
}

// Numbers come out the same whatever the user's locale says about them.
TEST(ProbeTexts, RateFormsIgnoreTheLocale) {
  // A null locale name only queries the current setting. The result is copied into a std::string
  // because the next setlocale call may overwrite the returned text.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  // C.UTF-8 is present everywhere; a decimal-comma locale where installed.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
    // A locale that is not installed makes setlocale return null and is skipped, so the test still
    // passes where only C.UTF-8 exists.
    if (!std::setlocale(LC_NUMERIC, name)) continue;
    EXPECT_EQ(RateText(29.97, "fps"), ", 29.97 fps") << name;
  }
  // Restores the saved numeric locale so that later tests run under the locale they started with.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// Both the four-letter and the three-letter tag ids are expected to map to the same shown name,
// for example TALB and TAL both give album.
TEST(ProbeTexts, MetadataKeyNames) {
  const struct {
    const char* key;
    const char* shown;
  } cases[] = {
      {"TALB", "album"},      {"TAL", "album"},     {"TCOM", "composer"}, {"TCON", "genre"},
      {"TCO", "genre"},       {"TCOP", "copyright"}, {"TDRL", "date"},    {"TENC", "encoder"},
      {"TEN", "encoder"},     {"TIT2", "title"},    {"TT2", "title"},     {"TLAN", "language"},
      {"TPE1", "artist"},     {"TP1", "artist"},    {"TPOS", "disc"},     {"TPUB", "publisher"},
      {"TRCK", "track"},      {"TRK", "track"},     {"TSOA", "albumsort"}, {"TSOP", "authorsort"},
      {"TSOT", "titlesort"},  {"TYER", "year"},
      // Exact, case-sensitive matches only; anything else is shown as it is.
      {"talb", "talb"},       {"TALB ", "TALB "},   {"TIT", "TIT"},       {"encoder", "encoder"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MetadataKeyName(c.key), c.shown) << c.key;
}

// Microseconds are expected as seconds with six decimals. A negative value keeps its sign even
// when the whole part is zero: -250000 gives -0.250000.
TEST(ProbeTexts, SecondsWithSixDecimals) {
  const struct {
    int64_t us;
    const char* text;
  } cases[] = {{0, "0.000000"}, {29978, "0.029978"}, {1500000, "1.500000"}, {3723456789, "3723.456789"},
               {-250000, "-0.250000"}, {-1000001, "-1.000001"}};
  for (const auto& c : cases) EXPECT_EQ(SecondsText(c.us), c.text) << c.us;
}

// The caller's TZ is saved, or its absence recorded, so that it can be restored after the cases
// change the zone.
TEST(ProbeTexts, TimeStampInLocalStandardTime) {
  std::optional<std::string> saved;
  if (const char* tz = std::getenv("TZ")) saved = tz;
  const struct {
    const char* zone;
    int64_t seconds;
    const char* text;
  } cases[] = {
      {"UTC0", 0, "1970-01-01 00:00:00"},
      {"UTC0", 1719835200, "2024-07-01 12:00:00"},
      // Standard offset summer and winter alike.
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1719835200, "2024-07-01 13:00:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1704110400, "2024-01-01 13:00:00"},
      {"EST5EDT,M3.2.0,M11.1.0", 1719835200, "2024-07-01 07:00:00"},
      {"UTC0", 4102444799, "2099-12-31 23:59:59"},
  };
  // The last argument 1 makes setenv overwrite the TZ value set by the previous case. In the CET
  // and EST cases a summer instant still gets the standard offset, so 12:00 UTC is expected as
  // 13:00 and 07:00, not 14:00 and 08:00.
  for (const auto& c : cases) {
    ::setenv("TZ", c.zone, 1);
    EXPECT_EQ(TimeStampText(c.seconds), c.text) << c.zone << " " << c.seconds;
  }
  // Restores TZ or removes it, then calls tzset so the C library's cached zone matches the
  // environment again for later tests.
  if (saved)
    ::setenv("TZ", saved->c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

// Leading blanks are skipped and the digits are read up to the first non-digit, so "7/12" gives 7
// and "04" gives 4. Text with no leading digits gives 0, and so does a number too large for int32,
// such as 99999999999.
TEST(ProbeTexts, LeadingNumbers) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"2024", 2024}, {"2024-05-01", 2024}, {"7/12", 7}, {" 3", 3}, {"04", 4},
               {"", 0},        {"n/a", 0},         {"-", 0},    {"99999999999", 0}};
  for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text;
  EXPECT_EQ(LeadingNumber(nullptr), 0);
}

using ProbeTextsLibrary = ProbeTest;

// ParseTimeStamp is expected to accept UTC times with or without a fraction, for example the
// 10-second case. Empty, unparsable or null input gives 0.
TEST_F(ProbeTextsLibrary, TimeStampsOfCreationTimeTags) {
  const struct {
    const char* text;
    int64_t seconds;
  } cases[] = {{"2024-07-01T12:00:00.000000Z", 1719835200}, {"1970-01-01T00:00:10Z", 10},
               {"", 0},
               {"not a date", 0}};
  for (const auto& c : cases) EXPECT_EQ(ParseTimeStamp(c.text), c.seconds) << c.text;
  EXPECT_EQ(ParseTimeStamp(nullptr), 0);
}

// A value times the time base in seconds, expressed in microseconds: 90000 at 1/90000 is 1 s, or
// 1000000, and 441 at 1/44100 is 0.01 s, or 10000. With a zero denominator, 5/0 expects the value
// read as whole seconds (3 gives 3000000), and 0/0 expects 0.
TEST_F(ProbeTextsLibrary, StreamTimesInMicroseconds) {
  const struct {
    int64_t value;
    AVRational timeBase;
    int64_t us;
  } cases[] = {{90000, {1, 90000}, 1000000}, {441, {1, 44100}, 10000}, {3, {5, 0}, 3000000}, {7, {0, 0}, 0}};
  for (const auto& c : cases) EXPECT_EQ(StreamTimeToMicroseconds(c.value, c.timeBase), c.us) << c.value;
}

}  // namespace
}  // namespace qv::test
