// The texts of the file information window, as plain functions of the
// probe's facts. None of them depends on the user's locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern "C" {
#include <libavutil/rational.h>
}

namespace qv {

// A file's name as the window shows it: a name of fewer than 46 characters
// whole; a longer one as its first 40 characters, "..", its extension (with
// the dot) and two blanks. Characters are counted in code points of UTF-8.
std::string ShortenedFileName(std::string_view name);

// Microseconds as whole seconds, three digits of milliseconds and " Second":
// 83456789 gives "83.456 Second"; an unknown (negative) length reads
// "0.000 Second".
std::string DurationSecondsText(int64_t microseconds);

// The codec name of a stream's line in a probe's description text: the text
// after "Audio: " on the line of stream `streamIndex`, up to the first ","
// or " (" or the end of the line. "Stream #1, 1/44100: Audio: mp3 (.mp3 /
// 0x0055), 44100 Hz" gives "mp3". Empty when that line has no "Audio: ".
std::string AudioFormatFromInfoText(std::string_view infoText, int32_t streamIndex);

// A frame rate as a number with at most two decimals: 30000/1001 gives
// "29.97", 25/1 gives "25", 25/2 gives "12.5"; empty when the rate is
// unknown (a numerator or denominator of 0 or less).
std::string FrameRateText(AVRational rate);

// The number of frames of `microseconds` at `rate`, rounded half to even;
// -1 when the length or the rate is unknown.
int64_t TotalFrameCount(int64_t microseconds, AVRational rate);

}  // namespace qv
