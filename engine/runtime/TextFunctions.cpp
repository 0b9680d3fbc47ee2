/*
 * Turns library values into user-facing text: error codes, microsecond times, byte sizes, media
 * types and codec names, plus a locale-independent integer parser. Error codes map by meaning to
 * fixed texts, with a numeric fallback. Numbers go through to_chars and snprintf integer formats,
 * so no locale setting changes the output. CodecDescription prefers a registered encoder or
 * decoder, then the codec descriptor's name, and finally the raw codec tag.
 */
#include "engine/runtime/TextFunctions.h"

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>

#include "engine/runtime/FFApi.h"

namespace {

// Texts by meaning: a code of the old library generation and the code that
// means the same on the libraries we load share their text.
const char* KnownErrorText(int code) {
  switch (code) {
    case AVERROR(ENOENT): return "No such file or directory";
    case AVERROR(EIO): return "I/O error";
    case AVERROR(ENOMEM): return "Not enough memory";
    case AVERROR(EINVAL):
    // Several codes share one text: EINVAL reads the same as invalid data, and EPIPE the same as
    // end of file.
    case AVERROR_INVALIDDATA: return "Invalid data found when processing input";
    case AVERROR(EPIPE):
    case AVERROR_EOF: return "End of file";
    case AVERROR(EDOM): return "Number syntax expected in filename";
    case AVERROR(ENOMSG):
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_MUXER_NOT_FOUND: return "Unknown format";
    case -10043:
    case AVERROR_PROTOCOL_NOT_FOUND: return "Unsupported network protocol";
    case AVERROR_PATCHWELCOME: return "Not yet implemented in FFmpeg";
    // Common on Linux and worth a plain text.
    case AVERROR(EACCES): return "Permission denied";
    case AVERROR(EISDIR): return "Is a directory";
    case AVERROR(ENOSPC): return "No space left on device";
    case AVERROR(EFBIG): return "File too large";
    case AVERROR(EDQUOT): return "Disk quota exceeded";
    case AVERROR(EROFS): return "Read-only file system";
    case AVERROR(ENAMETOOLONG): return "File name too long";
    // Any code outside the table gets null, so ErrorText falls back to the numeric form.
    default: return nullptr;
  }
}

std::string Fixed2(double value) {
  char buffer[64];
  // to_chars with precision 2 rounds to two decimals without consulting the locale; a failed
  // conversion yields "0.00".
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0.00");
}

std::string Trimmed(const char* text) {
  // A null text becomes empty. Bytes up to and including space, control characters among them, are
  // stripped from both ends, and the unsigned cast keeps bytes of 0x80 and above from counting as
  // blanks.
  std::string_view s = text ? text : "";
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

std::string ErrorText(const std::string& prefix, int code) {
  const char* known = KnownErrorText(code);
  if (known) return prefix + ": " + known;
  return prefix + ": Error number " + std::to_string(code) + " occurred";
}

std::string TimeText(int64_t t) {
  if (t == AV_NOPTS_VALUE) return "N/A";
  const int64_t seconds = t / 1000000;
  char text[64];
  // A precision of 2 or 3 on an integer pads it with zeros. For example, t = 3723456789 gives
  // seconds 3723, hence 01:02:03, and 456789 * 1000 / 1000000 = 456 ms, so the result is
  // "01:02:03.456".
  std::snprintf(text, sizeof text, "%.2" PRId64 ":%.2" PRId64 ":%.2" PRId64 ".%.3" PRId64, seconds / 60 / 60,
                seconds / 60 % 60, seconds % 60, t % 1000000 * 1000 / 1000000);
  return text;
}

std::string SizeText(int64_t bytes) {
  // Each bound is inclusive: 1024 stays "1024 Byte", 1025 becomes "1.00 KB", and 1536 gives "1.50
  // KB".
  if (bytes <= 1024) return std::to_string(bytes) + " Byte";
  if (bytes <= 1048576) return Fixed2(static_cast<double>(bytes) / 1024) + " KB";
  if (bytes <= 1073741824) return Fixed2(static_cast<double>(bytes) / 1048576) + " MB";
  return Fixed2(static_cast<double>(bytes) / 1073741824) + " GB";
}

std::string MediaTypeName(int type) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO: return "Video";
    case AVMEDIA_TYPE_AUDIO: return "Audio";
    case AVMEDIA_TYPE_DATA: return "Data";
    case AVMEDIA_TYPE_SUBTITLE: return "Subtitle";
    case AVMEDIA_TYPE_ATTACHMENT: return "Attachment";
    default: return "Unknown";
  }
}

std::string CodecDescription(AVCodecID id, uint32_t tag, bool encoder) {
  const AVCodec* codec = encoder ? ff::avcodec_find_encoder(id) : ff::avcodec_find_decoder(id);
  if (codec) {
    std::string text = codec->name;
    const std::string longName = Trimmed(codec->long_name);
    if (!longName.empty()) text += "(" + longName + ")";
    return text;
  }
  // This is checked before the descriptor lookup, so this id reads "mpeg2ts" whenever no codec is
  // registered for it.
  if (id == AV_CODEC_ID_MPEG2TS) return "mpeg2ts";
  // Codec contexts no longer carry a codec name of their own; the codec's
  // registered name stands in for it when the libraries know the id.
  if (id != AV_CODEC_ID_NONE) {
    if (const AVCodecDescriptor* d = ff::avcodec_descriptor_get(id); d && d->name && *d->name) return d->name;
  }
  char text[64];
  auto printable = [](uint32_t c) { return c >= 32 && c <= 126; };
  // The tag's bytes are taken lowest first. When all four are printable ASCII they are shown as
  // characters followed by the whole tag in at least four hex digits; otherwise only the hex form
  // is shown.
  const uint32_t b0 = tag & 0xFF, b1 = (tag >> 8) & 0xFF, b2 = (tag >> 16) & 0xFF, b3 = tag >> 24;
  if (printable(b0) && printable(b1) && printable(b2) && printable(b3)) {
    std::snprintf(text, sizeof text, "%c%c%c%c / 0x%04X", b0, b1, b2, b3, tag);
  } else {
    std::snprintf(text, sizeof text, "0x%04x", tag);
  }
  return text;
}

std::string CodecDescription(const AVCodecContext* context, bool encoder) {
  // Both wrapper overloads pass on only the id and the tag.
  return CodecDescription(context->codec_id, context->codec_tag, encoder);
}

std::string CodecDescription(const AVCodecParameters* parameters, bool encoder) {
  return CodecDescription(parameters->codec_id, parameters->codec_tag, encoder);
}

namespace qv {

bool ParseInt(std::string_view text, int& value) {
  // from_chars accepts a leading minus but no plus, so a plus is removed here and a minus right
  // after it is refused, which keeps "+-5" invalid.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Out-of-range values and trailing characters fail: with "12a", from_chars stops at the a, so
  // end falls short of the text's end.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace qv
