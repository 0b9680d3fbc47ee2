// Text helpers of the option layer: trimming, case, line splitting and
// locale-independent numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

std::string TrimText(std::string_view text);
// ASCII lower case.
std::string LowerText(std::string_view text);
// The lines of a text whose line breaks may be "\r\n", "\r" or "\n".
std::vector<std::string> SplitLines(std::string_view text);
// printf into a std::string.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whole decimal numbers with an optional sign, and reals with a decimal
// point, independent of the user's locale. False for anything else,
// including values out of range and infinities.
bool ParseInt32(std::string_view text, int& value);
bool ParseInt64(std::string_view text, int64_t& value);
bool ParseReal(std::string_view text, double& value);

// The shortest decimal text that reads back as the same float ("0.7").
std::string FloatText(float value);

}  // namespace qv
