// The texts of the file information window, without a window.
#include <gtest/gtest.h>

#include <string>

#include "probe/ui/FileInfoTexts.h"

namespace qv {
namespace {

TEST(FileInfoTexts, NamesOf46CharactersAndMoreAreShortened) {
  const std::string name45 = std::string(41, 'a') + ".mov";  // 45 characters
  const std::string name46 = std::string(42, 'b') + ".mov";
  EXPECT_EQ(ShortenedFileName(name45), name45);
  EXPECT_EQ(ShortenedFileName(name46), std::string(40, 'b') + "...mov  ");
  EXPECT_EQ(ShortenedFileName("clip.mp4"), "clip.mp4");
  EXPECT_EQ(ShortenedFileName(""), "");
  // Without an extension only the head, the dots and the blanks remain.
  EXPECT_EQ(ShortenedFileName(std::string(50, 'c')), std::string(40, 'c') + "..  ");
}

TEST(FileInfoTexts, NameLengthCountsCharactersNotBytes) {
  // 41 two-byte characters + ".mov": 45 characters in 86 bytes, shown whole.
  std::string wide;
  for (int i = 0; i < 41; ++i) wide += "é";
  EXPECT_EQ(ShortenedFileName(wide + ".mov"), wide + ".mov");
  // One more: the head is 40 whole characters, never a split one.
  const std::string longer = wide + "é.mov";
  std::string head;
  for (int i = 0; i < 40; ++i) head += "é";
  EXPECT_EQ(ShortenedFileName(longer), head + "...mov  ");
}

TEST(FileInfoTexts, DurationInSecondsWithMilliseconds) {
  struct Case {
    int64_t microseconds;
    const char* text;
  };
  for (const Case& c : {Case{83'456'789, "83.456 Second"}, Case{-1, "0.000 Second"}, Case{0, "0.000 Second"},
                        Case{999, "0.000 Second"}, Case{1'000'000, "1.000 Second"},
                        Case{7'200'050'000, "7200.050 Second"}})
    EXPECT_EQ(DurationSecondsText(c.microseconds), c.text) << c.microseconds;
}

TEST(FileInfoTexts, AudioFormatIsTheCodecNameOfTheAudioStreamLine) {
  const std::string text =
      "File Name: /media/tone.mp3\r\n"
      "Format Name: mp3\r\n"
      "Metadata:\r\n"
      "  title           : Audio: not a stream, really\r\n"
      "Stream #0, 1/14112000: Audio: mp3 (.mp3 / 0x0055), 44100 Hz, stereo, fltp, 128 kb/s\r\n";
  EXPECT_EQ(AudioFormatFromInfoText(text, 0), "mp3");

  const std::string movie =
      "Stream #0(und), 1/12800: Video: h264 (High) (avc1 / 0x31637661), yuv420p, 320x240, 25 fps\r\n"
      "Stream #1(eng), 1/44100: Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, stereo, fltp\r\n"
      "Stream #10, 1/48000: Audio: ac3, 48000 Hz, 5.1(side), fltp, 448 kb/s\r\n"
      "Stream #11[0x1c1], 1/90000: Audio: pcm_s16le\r\n";
  EXPECT_EQ(AudioFormatFromInfoText(movie, 1), "aac");
  EXPECT_EQ(AudioFormatFromInfoText(movie, 10), "ac3");
  EXPECT_EQ(AudioFormatFromInfoText(movie, 11), "pcm_s16le");  // up to the end of the line
  EXPECT_EQ(AudioFormatFromInfoText(movie, -1), "aac");         // the first audio line
  EXPECT_EQ(AudioFormatFromInfoText(movie, 0), "");             // a video line
  EXPECT_EQ(AudioFormatFromInfoText(movie, 2), "");             // no such stream
  EXPECT_EQ(AudioFormatFromInfoText("", 0), "");
}

TEST(FileInfoTexts, FrameRateAsANumber) {
  struct Case {
    AVRational rate;
    const char* text;
  };
  for (const Case& c : {Case{{30000, 1001}, "29.97"}, Case{{24000, 1001}, "23.98"}, Case{{25, 1}, "25"},
                        Case{{25, 2}, "12.5"}, Case{{60000, 1001}, "59.94"}, Case{{0, 1}, ""},
                        Case{{25, 0}, ""}, Case{{-1, -1}, ""}})
    EXPECT_EQ(FrameRateText(c.rate), c.text) << c.rate.num << "/" << c.rate.den;
}

TEST(FileInfoTexts, TotalFramesAreLengthTimesRateRounded) {
  EXPECT_EQ(TotalFrameCount(3'000'000, {25, 1}), 75);
  EXPECT_EQ(TotalFrameCount(3'003'000, {30000, 1001}), 90);
  EXPECT_EQ(TotalFrameCount(3'000'000, {30000, 1001}), 90);  // 89.91
  EXPECT_EQ(TotalFrameCount(20'000, {25, 1}), 0);            // half a frame: to even
  EXPECT_EQ(TotalFrameCount(60'000, {25, 1}), 2);            // 1.5: to even
  EXPECT_EQ(TotalFrameCount(0, {25, 1}), 0);
  EXPECT_EQ(TotalFrameCount(-1, {25, 1}), -1);
  EXPECT_EQ(TotalFrameCount(3'000'000, {0, 1}), -1);
  // Long files at high rates do not overflow.
  EXPECT_EQ(TotalFrameCount(int64_t{1} << 50, {1'000'000, 1}), int64_t{1} << 50);
}

}  // namespace
}  // namespace qv
