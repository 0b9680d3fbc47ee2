/*
 * Checks the tables that turn the names shown in the settings lists into the encoder, channel and
 * volume values stored for a conversion. Each lookup gives an empty result for a name outside its
 * table. Encoder names match regardless of case, as "MPEG-4" and "AAC" show, but channel names do
 * not.
 */
#include <gtest/gtest.h>

#include "presets/EncoderNames.h"

namespace {

TEST(EncoderNames, VideoDisplayNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"mpeg-4", "mpeg4"}, {"MPEG-4", "mpeg4"}, {"xvid", "libxvid"}, {"h264", "libx264"},
      {"wmv2", "wmv2"},    {"dvvideo", "dvvideo"}, {"mpeg1video", "mpeg1video"}};
  // Streaming the name labels the failing case in the report.
  for (const auto& [name, stored] : cases) EXPECT_EQ(VideoEncoderForDisplayName(name), stored) << name;
  // Blanks are not trimmed, so " h264" misses just as an empty or unlisted name does.
  for (const char* unknown : {"", "vp9", " h264"}) EXPECT_FALSE(VideoEncoderForDisplayName(unknown)) << unknown;
}

TEST(EncoderNames, AudioDisplayNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"mp3", "libmp3lame"}, {"AAC", "libfaac"},      {"ogg", "vorbis"},         {"flac", "flac"},
      {"gsm", "libgsm"},     {"pcm_s16", "pcm_s16le"}, {"pcm-16bit", "pcm_s16be"}, {"pcm_mulaw ", "pcm_mulaw"},
      {"wma2", "wmav2"},     {"ac-3", "ac3"},          {"ccitt a-law(8-bit)", "pcm_alaw"}};
  for (const auto& [name, stored] : cases) EXPECT_EQ(AudioEncoderForDisplayName(name), stored) << name;
  EXPECT_FALSE(AudioEncoderForDisplayName("pcm_mulaw"));  // only the spelling with the blank is listed
  EXPECT_FALSE(AudioEncoderForDisplayName("opus"));
}

TEST(EncoderNames, ChannelsAndVolumes) {
  EXPECT_EQ(ChannelForDisplayName("as source"), "as source");
  EXPECT_EQ(ChannelForDisplayName("mono 1 channel"), "1");
  EXPECT_EQ(ChannelForDisplayName("stereo 2 channels"), "2");
  EXPECT_FALSE(ChannelForDisplayName("Stereo 2 channels"));
  // Percentages scale so that 100% stores 256: 25% gives 25*256/100 = 64, and 150% gives 384.
  const std::pair<const char*, const char*> volumes[] = {{"25%", "64"},   {"100%", "256"},  {"150%", "384"},
                                                         {"250%", "640"}, {"400%", "1024"}};
  for (const auto& [item, stored] : volumes) EXPECT_EQ(VolumeForItem(item), stored) << item;
  // Only listed items map: "110%" is not an item, and "100" lacks the percent sign.
  for (const char* bad : {"", "%", "110%", "100", "abc%"}) EXPECT_FALSE(VolumeForItem(bad)) << bad;
}

}  // namespace
