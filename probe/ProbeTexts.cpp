/*
 * Turns probe values into the pieces of the probe's description text and reads tag and time values
 * back into numbers. Numbers are written with std::to_chars and std::from_chars, so no result
 * depends on the locale. Metadata keys are mapped through a fixed table, and stream times are
 * rescaled to microseconds with the FFmpeg runtime.
 */
#include "probe/ProbeTexts.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "engine/runtime/FFApi.h"

namespace qv {
namespace {

struct TKeyName {
  std::string_view key, name;
};

// Searched from the top; the match is exact and case-sensitive.
constexpr TKeyName kKeyNames[] = {
    {"TALB", "album"},     {"TAL", "album"},      {"TCOM", "composer"},  {"TCON", "genre"},
    {"TCO", "genre"},      {"TCOP", "copyright"}, {"TDRL", "date"},      {"TENC", "encoder"},
    {"TEN", "encoder"},    {"TIT2", "title"},     {"TT2", "title"},      {"TLAN", "language"},
    {"TPE1", "artist"},    {"TP1", "artist"},     {"TPOS", "disc"},      {"TPUB", "publisher"},
    {"TRCK", "track"},     {"TRK", "track"},      {"TSOA", "albumsort"}, {"TSOP", "authorsort"},
    {"TSOT", "titlesort"}, {"TYER", "year"},
};

// printf's "%.<precision>f" without the locale's decimal separator.
std::string Fixed(double value, int precision) {
  // 64 bytes bound the written form; a value whose fixed form is longer makes to_chars fail, and
  // the text then reads "nan".
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
  return ec == std::errc() ? std::string(buffer, end) : std::string("nan");
}

}  // namespace

std::string MetadataKeyName(std::string_view key) {
  // Linear scan, first match wins; "talb" matches nothing and is returned as it stands.
  for (const TKeyName& row : kKeyNames)
    if (row.key == key) return std::string(row.name);
  return std::string(key);
}

std::string RateText(double value, std::string_view unit) {
  // The branch is chosen on the value in hundredths: 29.97 gives 2997, which is not a multiple of
  // 100, so two decimals; 25 gives 2500, not a multiple of 100000, so a whole number; 90000 gives
  // 9000000, so ", 90k". A value of 0 falls into the thousands branch.
  const double hundredths = std::nearbyint(value * 100);
  std::string number;
  if (std::fmod(hundredths, 100) != 0) {
    number = Fixed(value, 2);
    // Width 3 as in "%3.2f": only a lone "nan"/"inf" could be shorter.
    if (number.size() < 3) number.insert(0, 3 - number.size(), ' ');
  } else if (std::fmod(hundredths, 100000) != 0) {
    number = Fixed(value, 0);
  } else {
    number = Fixed(value / 1000, 0) + "k";
  }
  std::string text = ", ";
  text += number;
  text += ' ';
  text += unit;
  return text;
}

std::string SecondsText(int64_t us) {
  // Whole and fractional part share one sign, so -0.25 s reads "-0.250000".
  const uint64_t magnitude = us < 0 ? 0 - static_cast<uint64_t>(us) : static_cast<uint64_t>(us);
  char text[48];
  std::snprintf(text, sizeof text, "%s%" PRIu64 ".%06" PRIu64, us < 0 ? "-" : "", magnitude / 1000000,
                magnitude % 1000000);
  return text;
}

std::string TimeStampText(int64_t seconds) {
  ::tzset();
  // `timezone` is the standard time's offset west of UTC.
  const std::time_t local = static_cast<std::time_t>(seconds - ::timezone);
  std::tm t{};
  // A time that gmtime_r cannot break down gives an empty text.
  if (!::gmtime_r(&local, &t)) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

int64_t ParseTimeStamp(const char* text) {
  if (!text || !*text) return 0;
  int64_t us = 0;
  if (ff::av_parse_time(&us, text, 0) < 0) return 0;
  // av_parse_time yields microseconds; dividing truncates toward zero to whole seconds.
  return us / 1000000;
}

int32_t LeadingNumber(const char* text) {
  if (!text) return 0;
  std::string_view s(text);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  int32_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() ? value : 0;
}

int64_t StreamTimeToMicroseconds(int64_t value, AVRational timeBase) {
  if (timeBase.den == 0) {
    timeBase.den = timeBase.num;
    if (timeBase.den == 0) timeBase.den = 1;
  }
  // Rescales to a 1/1000000 base: 90000 at 1/90000 gives 1000000.
  return ff::av_rescale_q(value, timeBase, AVRational{1, 1000000});
}

}  // namespace qv
