// Texts shared by the engine, the probe and the player.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVCodecContext;
struct AVCodecParameters;

// prefix + ": " + the text of a library error code ("Error number %d
// occurred" for codes without a text of their own).
std::string ErrorText(const std::string& prefix, int code);
// "HH:MM:SS.mmm" of microseconds (hours not wrapped at 24); "N/A" for
// AV_NOPTS_VALUE.
std::string TimeText(int64_t microseconds);
// "N Byte" up to 1024 bytes, then "x.xx KB", "x.xx MB", "x.xx GB".
std::string SizeText(int64_t bytes);
// "Video", "Audio", "Data", "Subtitle", "Attachment", else "Unknown".
std::string MediaTypeName(int type);
// The codec's short name, with its long name in brackets when it has one:
// "mp3float(MP3 (MPEG audio layer 3))". Needs libavcodec bound.
std::string CodecDescription(const AVCodecContext* context, bool encoder);
std::string CodecDescription(const AVCodecParameters* parameters, bool encoder);
std::string CodecDescription(AVCodecID id, uint32_t codecTag, bool encoder);

namespace qv {
// A whole decimal integer with an optional sign, independent of the locale.
bool ParseInt(std::string_view text, int& value);
}  // namespace qv
