/*
 * Produces the window's texts from probe values. A long file name is cut by UTF-8 code points,
 * found by skipping continuation bytes. The audio codec is taken from the stream line in the
 * probe's description text. Frame rates and frame counts are rounded half to even, the count in
 * exact 128-bit integers.
 */
#include "probe/ui/FileInfoTexts.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace qv {
namespace {

bool IsContinuationByte(char c) {
  // Continuation bytes have the form 10xxxxxx; every other byte, even one from malformed UTF-8,
  // starts a new code point.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The byte offset where code point number `count` starts (the size when the
// text is shorter).
size_t CodePointOffset(std::string_view text, size_t count) {
  // In "a\xC3\xA9b", code point 2 ('b') starts at byte 3, because byte 2 is the continuation of
  // the é.
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsContinuationByte(text[i])) continue;
    if (seen == count) return i;
    ++seen;
  }
  return text.size();
}

size_t CodePointCount(std::string_view text) {
  size_t count = 0;
  for (char c : text)
    if (!IsContinuationByte(c)) ++count;
  return count;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether `line` is the line of stream `index` ("Stream #3", "Stream #3[0x101]",
// "Stream #3(eng)", ...); any stream line when index is negative.
bool IsStreamLine(std::string_view line, int32_t index) {
  // For index 1, "Stream #12" is rejected because a digit follows the "1", while "Stream #1:" and
  // "Stream #1(eng)" match.
  constexpr std::string_view kStream = "Stream #";
  if (!line.starts_with(kStream)) return false;
  if (index < 0) return true;
  const std::string number = std::to_string(index);
  const std::string_view rest = line.substr(kStream.size());
  return rest.starts_with(number) && (rest.size() == number.size() || !IsDigit(rest[number.size()]));
}

}  // namespace

std::string ShortenedFileName(std::string_view name) {
  constexpr size_t kLongName = 46;
  constexpr size_t kKeptHead = 40;
  // A name of 46 code points is shortened: it keeps its first 40 code points, then "..", the
  // extension taken from the last dot, and two blanks. A name with no dot gets no extension.
  if (CodePointCount(name) < kLongName) return std::string(name);
  const size_t dot = name.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  std::string shown(name.substr(0, CodePointOffset(name, kKeptHead)));
  shown += "..";
  shown += extension;
  shown += "  ";
  return shown;
}

std::string DurationSecondsText(int64_t microseconds) {
  // Both parts are truncated, not rounded: 999999 gives "0.999 Second".
  if (microseconds < 0) microseconds = 0;
  char text[48];
  std::snprintf(text, sizeof text, "%" PRId64 ".%03" PRId64 " Second", microseconds / 1000000,
                (microseconds / 1000) % 1000);
  return text;
}

std::string AudioFormatFromInfoText(std::string_view infoText, int32_t streamIndex) {
  constexpr std::string_view kAudio = "Audio: ";
  size_t start = 0;
  while (start < infoText.size()) {
    size_t end = infoText.find('\n', start);
    if (end == std::string_view::npos) end = infoText.size();
    std::string_view line = infoText.substr(start, end - start);
    start = end + 1;
    // Lines ending in "\r\n" are compared without the carriage return.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!IsStreamLine(line, streamIndex)) continue;
    const size_t audio = line.find(kAudio);
    if (audio == std::string_view::npos) {
      // With a given index, only the first line of that stream counts; a negative index keeps
      // looking for any stream line with "Audio: ".
      if (streamIndex >= 0) return {};
      continue;
    }
    std::string_view codec = line.substr(audio + kAudio.size());
    // When neither "," nor " (" occurs, the minimum is npos and the rest of the line is kept.
    codec = codec.substr(0, std::min(codec.find(','), codec.find(" (")));
    return std::string(codec);
  }
  return {};
}

std::string FrameRateText(AVRational rate) {
  if (rate.num <= 0 || rate.den <= 0) return {};
  // Hundredths, rounded half to even (the default rounding mode).
  const auto hundredths = static_cast<int64_t>(std::nearbyint(100.0 * rate.num / rate.den));
  const int64_t whole = hundredths / 100;
  const int64_t fraction = hundredths % 100;
  char text[48];
  if (fraction == 0)
    std::snprintf(text, sizeof text, "%" PRId64, whole);
  else if (fraction % 10 == 0)
    std::snprintf(text, sizeof text, "%" PRId64 ".%" PRId64, whole, fraction / 10);
  else
    std::snprintf(text, sizeof text, "%" PRId64 ".%02" PRId64, whole, fraction);
  return text;
}

int64_t TotalFrameCount(int64_t microseconds, AVRational rate) {
  if (microseconds < 0 || rate.num <= 0 || rate.den <= 0) return -1;
  // microseconds x num / (den x 1000000) in exact integers, half to even.
  __extension__ using Wide = __int128;
  // The 128-bit product of microseconds and numerator cannot overflow for any int64 and int32
  // input.
  const Wide n = static_cast<Wide>(microseconds) * rate.num;
  const Wide d = static_cast<Wide>(rate.den) * 1000000;
  Wide q = n / d;
  const Wide twice = 2 * (n % d);
  // For 10 s at 30000/1001, q is 299 with a remainder above half of d, so the count is 300. For
  // 20000 µs at 25/1, the result is exactly 0.5 and q stays at the even 0.
  if (twice > d || (twice == d && q % 2 != 0)) ++q;
  return static_cast<int64_t>(q);
}

}  // namespace qv
