// What "&Default" followed by "&Ok" stores for a format.
#include <gtest/gtest.h>

#include "presets/SettingsChoices.h"

namespace {

std::string Value(const TSettingsChoices& c, const char* key) {
  const std::string* v = FindChoice(c, key);
  return v ? *v : "<none>";
}

// The lists hold two or three items each. The encoder indexes stay unset, and the expectations
// treat that as the first item.
TFormatPreset VideoPreset() {
  TFormatPreset p;
  p.VideoSize = "as source,320x240";
  p.VideoBitRate = "as source,512,1000";
  p.FrameRate = "25,29.97";
  p.VideoEncoder = "h264,mpeg-4";
  p.AudioBitRate = "64,128";
  p.SampleRate = "as source,44100";
  p.AudioEncoder = "aac,gsm";
  p.Channel = "as source,mono 1 channel,stereo 2 channels";
  p.Volume = "50%,100%";
  p.iVideoSize = 1, p.iVideoBitRate = 2, p.iFrameRate = 1, p.iAudioBitRate = 1, p.iSampleRate = 1;
  p.iChannel = 2, p.iVolume = 1;
  // paraGop holds "x"; the expectations below require that no paraGop is stored from it.
  p.paraBitExact = "TRUE", p.paraMaxBitrate = "10000", p.paraLevel = "0", p.paraGop = "x", p.paraCoder = "0";
  return p;
}

TEST(SettingsChoices, DefaultItemsMappedAsTheDialogStoresThem) {
  const TSettingsChoices c = DefaultSettingsChoices(VideoPreset());
  const std::pair<const char*, const char*> expected[] = {{"paraVideoSize", "320x240"},
                                                          {"paraVideoBitRate", "1000"},
                                                          {"paraFrameRate", "29.97"},
                                                          {"paraZoom", "full"},
                                                          {"paraVideoEncoder", "libx264"},
                                                          {"paraSampleRate", "44100"},
                                                          {"paraAudioBitRate", "128"},
                                                          {"paraChannel", "2"},
                                                          {"paraVolume", "256"},
                                                          {"paraAudioEncoder", "libfaac"},
                                                          {"iVideoSize", "1"},
                                                          {"iVolume", "1"},
                                                          {"paraBitExact", "TRUE"},
                                                          {"paraMaxBitrate", "10000"},
                                                          {"paraCoder", "0"},
                                                          {"paralevel", "<none>"},
                                                          {"paraGop", "<none>"}};
  for (const auto& [key, value] : expected) EXPECT_EQ(Value(c, key), value) << key;
}

TEST(SettingsChoices, GsmNoSelectionAndEmptyLists) {
  TFormatPreset gsm = VideoPreset();
  gsm.iAudioEncoder = 1;
  gsm.iVideoEncoder = 1;  // mpeg-4: no H.264 extras
  TSettingsChoices c = DefaultSettingsChoices(gsm);
  EXPECT_EQ(Value(c, "paraAudioEncoder"), "libgsm");
  // Choosing gsm overrides the selected 44100 Hz and stereo with 8000 and "1".
  EXPECT_EQ(Value(c, "paraSampleRate"), "8000");
  EXPECT_EQ(Value(c, "paraChannel"), "1");
  EXPECT_EQ(Value(c, "paraBitExact"), "<none>");

  TFormatPreset outOfRange = VideoPreset();
  // Every index here lies outside its list: VideoSize has two items, Volume two and VideoEncoder
  // two.
  outOfRange.iVideoSize = 5, outOfRange.iVolume = -1, outOfRange.iVideoEncoder = 9;
  c = DefaultSettingsChoices(outOfRange);
  // The out-of-range index is stored as -1, together with an empty text.
  EXPECT_EQ(Value(c, "iVideoSize"), "-1");
  EXPECT_EQ(Value(c, "paraVideoSize"), "");     // an editable box without a selection
  EXPECT_EQ(Value(c, "paraVolume"), "<none>");  // a pick list without a selection stores nothing
  EXPECT_EQ(Value(c, "paraVideoEncoder"), "<none>");

  // A missing section: every list "null".
  c = DefaultSettingsChoices(TFormatPreset{});
  // A default-constructed preset stores no encoder and no volume.
  EXPECT_EQ(Value(c, "paraVideoEncoder"), "<none>");
  EXPECT_EQ(Value(c, "paraAudioEncoder"), "<none>");
  EXPECT_EQ(Value(c, "paraVolume"), "<none>");
  // The zoom is still stored as "full".
  EXPECT_EQ(Value(c, "paraZoom"), "full");
}

}  // namespace
