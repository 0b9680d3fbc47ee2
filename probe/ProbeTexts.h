// Pieces of the probe's description text, its metadata reading and its time
// conversion. None of them depends on the user's locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern "C" {
#include <libavutil/rational.h>
}

namespace qv {

// The display name of a metadata key: ID3 frame names ("TALB", "TIT2", ...)
// become plain words ("album", "title"); any other key is returned unchanged.
std::string MetadataKeyName(std::string_view key);

// ", <x> <unit>" with two decimals when x has hundredths, as a whole number
// otherwise, and in thousands with a "k" when x is a multiple of 1000:
// 29.97 gives ", 29.97 fps", 25 gives ", 25 fps", 90000 gives ", 90k tbn".
std::string RateText(double value, std::string_view unit);

// Microseconds as seconds with six decimals: 1500000 gives "1.500000",
// -250000 gives "-0.250000".
std::string SecondsText(int64_t microseconds);

// Seconds since 1970-01-01 UTC as "yyyy-mm-dd hh:nn:ss" in the local
// standard time of the system time zone (daylight saving is not applied).
std::string TimeStampText(int64_t seconds);

// Seconds since 1970-01-01 UTC of an ISO 8601 date-time ("creation_time"
// tags); 0 when the text is no date.
int64_t ParseTimeStamp(const char* text);

// The number a "year", "date" or "track" tag starts with: "2024-05-01" gives
// 2024, "7/12" gives 7; 0 when the text does not start with a number.
int32_t LeadingNumber(const char* text);

// A stream time in microseconds. A time base with a zero denominator is read
// as num/num (0/1 when both are 0), on a copy: the stream itself may belong
// to another component's context that other threads read.
int64_t StreamTimeToMicroseconds(int64_t value, AVRational timeBase);

}  // namespace qv
