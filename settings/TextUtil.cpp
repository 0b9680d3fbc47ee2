/*
 * Implements the small text helpers: blank trimming, ASCII case-blind comparison and search,
 * strict whole-text number parsing, error box text and a seconds formatter. Both parsers trim
 * first, drop one leading plus and fail on anything from_chars leaves unread, so "7x" and " 12abc"
 * give nullopt while " 12 " gives 12.
 */
#include "settings/TextUtil.h"

#include <charconv>
#include <cstdio>

namespace qv {
namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool IContains(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  for (size_t i = 0; i + part.size() <= text.size(); ++i)
    if (IEquals(text.substr(i, part.size()), part)) return true;
  return false;
}

std::optional<int64_t> ParseInteger(std::string_view s) {
  s = Trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // A second plus, as in "++5", is refused here; from_chars itself takes no leading plus, which is
  // why one is stripped above.
  if (s.empty() || s.front() == '+') return std::nullopt;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end check rejects trailing text; ec also reports values outside int64_t.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> ParseNumber(std::string_view s) {
  s = Trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  // Plain decimal notation only: no exponents, no "inf" or "nan".
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) return std::nullopt;
  double v = 0;
  // The fixed format keeps from_chars from reading an exponent.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // Bytes are compared unsigned, so a message ending in a UTF-8 letter also gets a period, while
  // one ending in ".", "!" or ")" stays as it is.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace qv

std::string FormatSeconds(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char buf[32];
  // Hours do not wrap at 24: 90061 gives 25 hours, 61 / 60 % 60 = 1 minute and 61 % 60 = 1 second,
  // so "25:01:01".
  std::snprintf(buf, sizeof buf, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return buf;
}
