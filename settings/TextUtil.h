// Small text helpers shared by the application logic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Blanks (space, tab, CR, LF) removed from both ends.
std::string_view Trim(std::string_view s);
// ASCII letters compared without regard to case.
bool IEquals(std::string_view a, std::string_view b);
bool IContains(std::string_view text, std::string_view part);
// The whole text (blanks around it allowed) as a decimal integer with an
// optional sign, in the C locale; nullopt otherwise.
std::optional<int64_t> ParseInteger(std::string_view s);
// The whole text as an integer or a decimal fraction ("12", "-0.5", "96.5").
std::optional<double> ParseNumber(std::string_view s);

// The text of an error box: the message, with "." added when it ends in a
// character that sorts after "." (letters and digits).
std::string ErrorBoxText(std::string_view message);

}  // namespace qv

// A whole number of seconds as hours ":" minutes ":" seconds, minutes and
// seconds with two digits, hours without leading zeros; negative values as
// 0 (3725 gives "1:02:05").
std::string FormatSeconds(int64_t seconds);
