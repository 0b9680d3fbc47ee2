/*
 * Locale-independent text helpers for the option layer: trimming, ASCII lower case, splitting on
 * mixed line breaks, printf into a std::string, strict whole-text number parsing via
 * std::from_chars, and shortest round-trip float text.
 */
#include "engine/options/OptionText.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace qv {

std::string TrimText(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

std::string LowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Running the loop up to i == size flushes the last segment, so an empty text yields one empty
  // line. In "a\r\nb" the "\n" after "\r" is skipped, giving "a" and "b".
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

std::string FormatText(const char* format, ...) {
  va_list args, copy;
  va_start(args, format);
  va_copy(copy, args);
  // The measuring pass works on a copy because it consumes its va_list. Passing size + 1 lets the
  // terminator land in the string's own null slot.
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(size > 0 ? size : 0, '\0');
  if (size > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
  va_end(args);
  return out;
}

namespace {
template <class T>
bool ParseWhole(std::string_view text, T& value) {
  // One leading '+' is dropped. A second '+', or nothing after the first, fails.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text[0] == '+') return false;
  T v{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  value = v;
  return true;
}
}  // namespace

bool ParseInt32(std::string_view text, int& value) {
  return ParseWhole(text, value);
}
bool ParseInt64(std::string_view text, int64_t& value) {
  return ParseWhole(text, value);
}

bool ParseReal(std::string_view text, double& value) {
  double v = 0;
  // from_chars also accepts "inf" and "nan", which isfinite rejects here.
  if (!ParseWhole(text, v) || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::string FloatText(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace qv
