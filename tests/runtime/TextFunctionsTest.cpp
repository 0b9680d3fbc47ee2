/*
 * Tests the text helpers the engine uses to report on media. Error codes become file-prefixed
 * messages, and microsecond times become hours, minutes, seconds and milliseconds. Byte sizes
 * become scaled units, and media type numbers and codecs become names. Only `CodecDescription`
 * needs the libraries, so that test loads the conversion set and unloads it at the end.
 */
#include <gtest/gtest.h>

#include "engine/runtime/FFApi.h"
#include "engine/runtime/FFmpegLoader.h"
#include "engine/runtime/TextFunctions.h"

namespace {

TEST(TextFunctions, ErrorTextByMeaning) {
  const std::pair<int, const char*> cases[] = {
      {AVERROR(ENOENT), "No such file or directory"},
      {AVERROR(EIO), "I/O error"},
      {AVERROR(ENOMEM), "Not enough memory"},
      {AVERROR(EINVAL), "Invalid data found when processing input"},
      {AVERROR_INVALIDDATA, "Invalid data found when processing input"},
      {AVERROR(EPIPE), "End of file"},
      {AVERROR_EOF, "End of file"},
      {-33, "Number syntax expected in filename"},
      {-42, "Unknown format"},
      {AVERROR_DEMUXER_NOT_FOUND, "Unknown format"},
      {AVERROR_MUXER_NOT_FOUND, "Unknown format"},
      {-10043, "Unsupported network protocol"},
      {AVERROR_PROTOCOL_NOT_FOUND, "Unsupported network protocol"},
      {-1163346256, "Not yet implemented in FFmpeg"},
      {AVERROR(EISDIR), "Is a directory"},
      {AVERROR(ENAMETOOLONG), "File name too long"},
      {AVERROR(EFBIG), "File too large"},
      {AVERROR(EDQUOT), "Disk quota exceeded"},
      {AVERROR(EROFS), "Read-only file system"},
      {AVERROR(EAGAIN), "Error number -11 occurred"},
      {-123456, "Error number -123456 occurred"},
      {0, "Error number 0 occurred"},
  };
  // Several codes share one message, such as EINVAL and AVERROR_INVALIDDATA, or EPIPE and
  // AVERROR_EOF. Codes with no message, including EAGAIN and 0, fall back to "Error number N
  // occurred".
  for (auto [code, text] : cases) EXPECT_EQ(ErrorText("in.mp4", code), std::string("in.mp4: ") + text) << code;
}

TEST(TextFunctions, TimeText) {
  const std::pair<int64_t, const char*> cases[] = {
      {3723004000, "01:02:03.004"},  {0, "00:00:00.000"},          {999999, "00:00:00.999"},
      {59999999, "00:00:59.999"},    {360000000000, "100:00:00.000"}, {86400000000 + 1000, "24:00:00.001"},
      {AV_NOPTS_VALUE, "N/A"},
  };
  // Microseconds are cut, not rounded, to milliseconds: 3723004000 µs is 3723.004 s, which is 1 h
  // 2 min 3.004 s. Hours have no upper bound, and AV_NOPTS_VALUE gives "N/A".
  for (auto [us, text] : cases) EXPECT_EQ(TimeText(us), text) << us;
}

TEST(TextFunctions, SizeText) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 Byte"},           {1024, "1024 Byte"},          {1025, "1.00 KB"},    {1536, "1.50 KB"},
      {1048576, "1024.00 KB"}, {1048577, "1.00 MB"},         {1073741824, "1024.00 MB"},
      {1073741825, "1.00 GB"}, {5905580032, "5.50 GB"},
  };
  // A size moves up a unit only when it exceeds 1024 of the current one. That is why 1024 stays
  // "1024 Byte" and 1048576 is "1024.00 KB". Above that, the value is divided with two decimals:
  // 1536 / 1024 gives 1.50 KB.
  for (auto [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text) << bytes;
}

TEST(TextFunctions, MediaTypeName) {
  const std::pair<int, const char*> cases[] = {{0, "Video"},      {1, "Audio"},   {2, "Data"},   {3, "Subtitle"},
                                               {4, "Attachment"}, {-1, "Unknown"}, {5, "Unknown"}};
  // Only 0 to 4 have names; numbers below or above that range give "Unknown".
  for (auto [type, text] : cases) EXPECT_EQ(MediaTypeName(type), text) << type;
}

TEST(TextFunctions, CodecDescription) {
  ASSERT_TRUE(FFLoader().LoadLibraries(ConversionLibrarySet)) << FFLoader().LastErrorMessage();
  struct Case {
    AVCodecID id;
    uint32_t tag;
    bool encoder;
    const char* text;
  };
  // A known codec gives name(long name); without a long name, or with no encoder when one is asked
  // for, only the descriptor name is used. With no codec id, a tag of four printable characters
  // gives the characters plus hex. Other tags give hex only, with at least four digits.
  const Case cases[] = {
      {AV_CODEC_ID_PCM_S16LE, 0, false, "pcm_s16le(PCM signed 16-bit little-endian)"},
      {AV_CODEC_ID_PCM_S16LE, 0, true, "pcm_s16le(PCM signed 16-bit little-endian)"},
      {AV_CODEC_ID_MPEG2TS, 0, false, "mpeg2ts"},
      {AV_CODEC_ID_VP6, 0, true, "vp6"},  // a decoder only: named by its descriptor
      {AV_CODEC_ID_NONE, MKTAG('X', 'V', 'I', 'D'), false, "XVID / 0x44495658"},
      {AV_CODEC_ID_NONE, 0x01, false, "0x0001"},
      {AV_CODEC_ID_NONE, MKTAG('a', 'b', '\n', 'd'), false, "0x640a6261"},
  };
  for (const Case& c : cases) EXPECT_EQ(CodecDescription(c.id, c.tag, c.encoder), c.text) << c.text;

  AVCodecParameters par{};
  par.codec_id = AV_CODEC_ID_PCM_S16LE;
  // The `AVCodecParameters` overload gives the same text as the id form for the same codec.
  EXPECT_EQ(CodecDescription(&par, false), cases[0].text);
  FFLoader().UnloadLibraries(ConversionLibrarySet);
}

}  // namespace
