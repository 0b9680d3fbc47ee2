// The output settings dialog's rules without a window: typing filters, the
// checks made when a box is left, and the boxes' lists, restored choices and
// stored values.
#include <gtest/gtest.h>

#include <fstream>

#include "presets/FormatCatalog.h"
#include "presets/SettingsForm.h"
#include "presets/SettingsInput.h"
#include "settings/IniFile.h"
#include "support/TempDir.h"

namespace {

using qv::test::TempDir;

// FrameSizeKey judges a key against the text already typed. With an empty text any key passes, and
// digits pass. A single lowercase x passes, but a second one, an uppercase X, a blank or a
// non-ASCII letter is discarded. Backspace passes.
TEST(SettingsInput, TypingFilters) {
  struct Case {
    const char* text;
    char32_t key;
    TKeyVerdict frameSize;
  };
  const Case cases[] = {
      {"", U'a', TKeyVerdict::Pass},        {"", U'-', TKeyVerdict::Pass},
      {"32", U'0', TKeyVerdict::Pass},      {"320", U'x', TKeyVerdict::Pass},
      {"320x", U'x', TKeyVerdict::Discard}, {"320x24", kBackspaceKey, TKeyVerdict::Pass},
      {"320", U'a', TKeyVerdict::Discard},  {"320", U'X', TKeyVerdict::Discard},
      {"320", U' ', TKeyVerdict::Discard},  {"320", U'\u00e9', TKeyVerdict::Discard},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameSizeKey(c.text, c.key), c.frameSize) << c.text << " " << int(c.key);

  // NumberKey ignores the text: only digits and backspace pass, and every other key gets the
  // not-numerical verdict.
  for (char32_t key : {U'0', U'9', kBackspaceKey}) EXPECT_EQ(NumberKey(key), TKeyVerdict::Pass);
  for (char32_t key : {U'a', U'.', U'-', U' ', U'x'})
    EXPECT_EQ(NumberKey(key), TKeyVerdict::DiscardNotNumerical);
}

// CheckFrameSize runs when the box is left and reports a message, an optional replacement text,
// whether to select the second item, and whether the size is unusable.
TEST(SettingsInput, FrameSizeCheck) {
  constexpr const char* kInvalid = "Frame Size is not a valid value!";
  struct Case {
    const char* text;
    const char* message;      // "" when accepted without a message
    const char* replacement;  // nullptr when the text stays
    bool secondItem;
    bool unusable;
  };
  const Case cases[] = {
      {"320x240", "", nullptr, false, false},
      {"as source", "", nullptr, false, false},
      {"AS Source", "", "as source", false, false},
      {"321x241", "Frame Size must be a multiple of 2.\nThe correct value:320x240", "320x240", false, false},
      {"0x0", "Frame Size must be a multiple of 2.\nThe correct value:2x2", "2x2", false, false},
      {"1x480", "Frame Size must be a multiple of 2.\nThe correct value:2x480", "2x480", false, false},
      // The last "x" splits; both sides must be numbers.
      {"32x0x240", kInvalid, nullptr, true, false},
      {"320", kInvalid, nullptr, true, false},
      {"", kInvalid, nullptr, true, false},
      {"x240", kInvalid, nullptr, true, false},
      // Only "as source" itself, and no negative sizes.
      {"640x480 as source", kInvalid, nullptr, true, false},
      {"as source 2", kInvalid, nullptr, true, false},
      {"-320x240", kInvalid, nullptr, true, true},
      {"320x-241", kInvalid, nullptr, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TBoxCheck check = CheckFrameSize(c.text);
    EXPECT_EQ(check.Message, c.message);
    EXPECT_EQ(check.Replacement.value_or("<same>"), c.replacement ? c.replacement : "<same>");
    EXPECT_EQ(check.SelectSecondItem, c.secondItem);
    EXPECT_EQ(check.Unusable, c.unusable);
    // Every replacement except "as source" comes with the caption "Input Error!".
    if (c.replacement && std::string(c.replacement) != "as source") {
      EXPECT_EQ(check.Caption, "Input Error!");
    }
  }
}

// Video bit rate and sample rate accept whole numbers only, while audio bit rate also accepts
// "96.5". "as source" passes in any case.
TEST(SettingsInput, RateChecks) {
  struct Case {
    TBoxCheck (*check)(std::string_view);
    const char* text;
    const char* message;  // "" when accepted
  };
  const Case cases[] = {
      {CheckVideoBitRate, "1500", ""},
      {CheckVideoBitRate, "as source", ""},
      {CheckVideoBitRate, "", "Video BitRate is not a valid value!"},
      {CheckVideoBitRate, "96.5", "Video BitRate is not a valid value!"},
      {CheckAudioBitRate, "96.5", ""},
      {CheckAudioBitRate, "As Source", ""},
      {CheckAudioBitRate, "12k", "Audio BitRate is not a valid value!"},
      {CheckSampleRate, "44100", ""},
      {CheckSampleRate, "as source", ""},
      {CheckSampleRate, "44.1", "Audio SampleRate is not a valid value!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TBoxCheck check = c.check(c.text);
    EXPECT_EQ(check.Message, c.message);
    // The second item is selected exactly when a message is given, and no check here offers a
    // replacement.
    EXPECT_EQ(check.SelectSecondItem, *c.message != 0);
    EXPECT_FALSE(check.Replacement);
  }
}

TFormatPreset VideoPreset() {
  TFormatPreset p;
  p.VideoSize = "as source,320x240,640x480";
  p.VideoBitRate = "as source,512,1000";
  p.FrameRate = "25,29.97";
  // "foo" is in no encoder table; a later test uses it to show that an unmapped name stores
  // nothing.
  p.VideoEncoder = "h264,mpeg-4,foo";
  p.AudioBitRate = "64,128";
  p.SampleRate = "as source,22050,44100";
  p.AudioEncoder = "aac,gsm";
  p.Channel = "as source,mono 1 channel,stereo 2 channels";
  p.Volume = "50%,100%,150%";
  p.iVideoSize = 2, p.iVideoBitRate = 2, p.iFrameRate = 1, p.iAudioBitRate = 1, p.iSampleRate = 2;
  p.iChannel = 2, p.iVolume = 1;
  return p;
}

TEST(SettingsForm, ListsAndGroupEnabling) {
  // A freshly loaded form has every box enabled and none selected (-1).
  TSettingsForm form = LoadSettingsLists(VideoPreset());
  EXPECT_EQ(form[sbVideoSize].Items, (std::vector<std::string>{"as source", "320x240", "640x480"}));
  for (const TBoxState& box : form.Boxes) {
    EXPECT_TRUE(box.Enabled);
    EXPECT_EQ(box.Index, -1);
  }
  EXPECT_TRUE(form.ZoomEnabled);

  // Audio only: the video boxes and the zoom list are off; without audio bit
  // rates that box is off too, while the others of its group stay on.
  TFormatPreset audio = VideoPreset();
  audio.VideoEncoder = "null";
  audio.AudioBitRate = "null";
  form = LoadSettingsLists(audio);
  EXPECT_FALSE(form.ZoomEnabled);
  // A "null" video encoder list turns off the video boxes and the zoom; a "null" audio bit rate
  // list turns off only its own box.
  for (TSettingsBox b : {sbVideoSize, sbVideoBitRate, sbFrameRate, sbVideoEncoder, sbAudioBitRate})
    EXPECT_FALSE(form[b].Enabled) << b;
  for (TSettingsBox b : {sbSampleRate, sbAudioEncoder, sbChannel, sbVolume})
    EXPECT_TRUE(form[b].Enabled) << b;
  // A video encoder list enables a video box even when its own list is "null".
  TFormatPreset noSizes = VideoPreset();
  noSizes.VideoSize = "null";
  form = LoadSettingsLists(noSizes);
  EXPECT_TRUE(form[sbVideoSize].Enabled);
  EXPECT_TRUE(form[sbVideoSize].Items.empty());

  // A missing section: everything empty and off.
  form = LoadSettingsLists(TFormatPreset{});
  for (const TBoxState& box : form.Boxes) EXPECT_FALSE(box.Enabled);
}

// Each form is built from the preset, and its choices are restored from a settings file holding a
// single section for format 7, with the preset's defaults as fallback.
class SettingsFormRestore : public testing::Test {
 protected:
  qv::IniFile Settings(const std::string& section) {
    const std::string path = (dir_.path() / "settings.ini").string();
    // Truncating makes each call start from the given text only.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "[" << FormatSection(7) << "]\n" << section;
    return qv::IniFile(path);
  }
  TSettingsForm Restored(const std::string& section) {
    TSettingsForm form = LoadSettingsLists(preset_);
    RestoreChoices(form, Settings(section), 7, DefaultSettingsChoices(preset_));
    return form;
  }
  TempDir dir_{"qvform"};
  TFormatPreset preset_ = VideoPreset();
};

TEST_F(SettingsFormRestore, StoredIndexesTypedTextsAndZoom) {
  const TSettingsForm form = Restored(
      "iVideoSize=-1\nparaVideoSize=400x300\niVideoBitRate=-1\nparaVideoBitRate=777\n"
      "iFrameRate=-1\nparaFrameRate=12\niSampleRate=0\niAudioBitRate=-1\niChannel=1\niVolume=9\n"
      "iVideoEncoder=1\niAudioEncoder=0\nparaZoom=pan\n");
  // With index -1, an editable box shows the stored typed text.
  EXPECT_EQ(form[sbVideoSize].Text, "400x300");
  EXPECT_EQ(form[sbVideoSize].Index, -1);
  EXPECT_EQ(form[sbVideoBitRate].Text, "777");
  // A pick list shows only its items.
  EXPECT_EQ(form[sbFrameRate].Index, -1);
  EXPECT_EQ(form[sbFrameRate].Text, "");
  // iSampleRate=0 selects the first item, "as source".
  EXPECT_EQ(form[sbSampleRate].Text, "as source");
  // A negative index without its text: the text a conversion uses, the
  // format's default choice.
  EXPECT_EQ(form[sbAudioBitRate].Text, "128");
  // iChannel=1 selects "mono 1 channel".
  EXPECT_EQ(form[sbChannel].Text, "mono 1 channel");
  EXPECT_EQ(form[sbVolume].Index, -1);  // out of range
  EXPECT_EQ(form[sbVideoEncoder].Text, "mpeg-4");
  // paraZoom=pan restores as zoom 2, while "center" in the next test gives -1.
  EXPECT_EQ(form.Zoom, 2);
}

TEST_F(SettingsFormRestore, MissingKeysShowTheFormatsDefaultsAndCenterIsKept) {
  TSettingsForm form = Restored("paraZoom=center\niVideoBitRate=0\n");
  // The missing iVideoSize falls back to the preset's index 2, "640x480".
  EXPECT_EQ(form[sbVideoSize].Text, "640x480");
  EXPECT_EQ(form[sbVideoBitRate].Text, "as source");
  EXPECT_EQ(form[sbVolume].Text, "100%");
  EXPECT_EQ(form[sbChannel].Text, "stereo 2 channels");
  // Zoom -1 stores no paraZoom.
  EXPECT_EQ(form.Zoom, -1);
  const TSettingsChoices stored = ChoicesToStore(form, preset_);
  EXPECT_EQ(FindChoice(stored, "paraZoom"), nullptr);
  EXPECT_EQ(*FindChoice(stored, "paraVideoSize"), "640x480");

  // Nothing stored at all: exactly what Default then Ok store.
  form = Restored("");
  const TSettingsChoices fresh = ChoicesToStore(form, preset_);
  const TSettingsChoices defaults = DefaultSettingsChoices(preset_);
  // A restore from an empty section must store the same keys, in the same order and with the same
  // values, as the defaults.
  ASSERT_EQ(fresh.size(), defaults.size());
  for (size_t i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ(fresh[i].Key, defaults[i].Key);
    EXPECT_EQ(fresh[i].Value, defaults[i].Value) << fresh[i].Key;
  }
}

std::string Stored(const TSettingsChoices& c, const char* key) {
  const std::string* v = FindChoice(c, key);
  return v ? *v : "<none>";
}

TEST(SettingsForm, OkMapsNamesAndTypedTexts) {
  TFormatPreset preset = VideoPreset();
  preset.paraBitExact = "false", preset.paraGop = "250", preset.paraLevel = "0", preset.paraCoder = "1";
  TSettingsForm form = LoadSettingsLists(preset);
  // The preset's default choices are selected first, and then single boxes are changed.
  SelectDefaultChoices(form, preset);
  // The typed size replaces the selection, so it is stored as index -1 with its text.
  form[sbVideoSize].SetText("400x300", true);
  form[sbAudioEncoder].Select(1);  // gsm
  form[sbSampleRate].Select(2);
  form[sbChannel].Select(2);
  form[sbVolume].Select(1);  // 100%
  TSettingsChoices c = ChoicesToStore(form, preset);
  // gsm overrides the selected 44100 Hz and stereo with 8000 and "1". With libx264, paraGop and
  // paraCoder are stored, while paraLevel "0" and paraBitExact "false" are not.
  const std::pair<const char*, const char*> expected[] = {
      {"iVideoSize", "-1"},
      {"paraVideoSize", "400x300"},
      {"iVideoBitRate", "2"},
      {"paraVideoBitRate", "1000"},
      {"paraFrameRate", "29.97"},
      {"paraZoom", "full"},
      {"paraVideoEncoder", "libx264"},
      {"paraGop", "250"},
      {"paraCoder", "1"},
      {"paraLevel", "<none>"},
      {"paraBitExact", "<none>"},
      {"paraAudioEncoder", "libgsm"},
      {"paraSampleRate", "8000"},
      {"paraChannel", "1"},
      {"paraVolume", "256"},
      {"iAudioEncoder", "1"},
      {"iSampleRate", "2"},
      {"iChannel", "2"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(Stored(c, key), value) << key;

  // Names that are not in their tables, and no selection, store nothing.
  form[sbVideoEncoder].Select(2);  // "foo"
  form[sbVolume].Select(-1);
  form[sbChannel].Select(-1);
  form[sbAudioEncoder].Select(0);
  form.Zoom = -1;
  c = ChoicesToStore(form, preset);
  // The unmapped "foo" drops the encoder together with its paraGop, no selection drops volume and
  // channel, and zoom -1 drops paraZoom.
  for (const char* key : {"paraVideoEncoder", "paraGop", "paraVolume", "paraChannel", "paraZoom"})
    EXPECT_EQ(Stored(c, key), "<none>") << key;
  // The index is stored even when it is -1.
  EXPECT_EQ(Stored(c, "iVolume"), "-1");
  EXPECT_EQ(Stored(c, "paraAudioEncoder"), "libfaac");
  // Going back to aac lets the sample rate follow the list selection, 44100.
  EXPECT_EQ(Stored(c, "paraSampleRate"), "44100");
}

}  // namespace
