/*
 * Models the settings dialog's nine list boxes and its zoom choice without any widgets.
 * LoadSettingsLists fills each box's items from the preset and enables boxes according to whether
 * encoders are offered. RestoreChoices or SelectDefaultChoices then sets each box's index and
 * text. ChoicesToStore turns the form into key/value pairs, passing display names through
 * EncoderNames. TSettingsBox values index the preset arrays and kPresetLists directly, so all of
 * them share one box order.
 */
#include "presets/SettingsForm.h"

#include <optional>
#include <utility>

#include "presets/EncoderNames.h"
#include "presets/FormatCatalog.h"
#include "settings/TextUtil.h"

namespace {

using namespace qv::choice;

// The stored text key of a box whose text is restored when its index is
// negative, with the dialog's default; nullptr for the other boxes.
struct TTextKey {
  const char* Key;
  const char* Default;
};
// Covers only the five numeric text boxes. For the encoder, channel and volume boxes a negative
// index simply clears the box.
TTextKey RestoredText(TSettingsBox box) {
  switch (box) {
    case sbVideoSize:
      return {kVideoSize, "320x240"};
    case sbVideoBitRate:
      return {kVideoBitRate, "800"};
    case sbFrameRate:
      return {kFrameRate, "25"};
    case sbSampleRate:
      return {kSampleRate, "44100"};
    case sbAudioBitRate:
      return {kAudioBitRate, "96"};
    default:
      return {nullptr, nullptr};
  }
}

const std::string& PresetList(const TFormatPreset& p, TSettingsBox box) {
  const std::string* lists[] = {&p.VideoSize,    &p.VideoBitRate, &p.FrameRate,
                                &p.VideoEncoder, &p.AudioBitRate, &p.SampleRate,
                                &p.AudioEncoder, &p.Channel,      &p.Volume};
  // The box value indexes this array directly, in kPresetLists order.
  return *lists[box];
}

int PresetIndex(const TFormatPreset& p, TSettingsBox box) {
  const int indexes[] = {p.iVideoSize,  p.iVideoBitRate, p.iFrameRate, p.iVideoEncoder, p.iAudioBitRate,
                         p.iSampleRate, p.iAudioEncoder, p.iChannel,   p.iVolume};
  return indexes[box];
}

const char* IndexKey(TSettingsBox box) {
  return kPresetLists[static_cast<size_t>(box)].IndexKey;
}

// Writes each key once; a later value of the same key replaces the earlier.
class TChoiceWriter {
 public:
  explicit TChoiceWriter(TSettingsChoices& out) : out_(out) {}

  // Keys are compared ignoring case. A replaced entry keeps its position and its first key
  // spelling.
  void Set(std::string_view key, std::string value) {
    for (TSettingsChoice& c : out_)
      if (qv::IEquals(c.Key, key)) {
        c.Value = std::move(value);
        return;
      }
    out_.push_back({std::string(key), std::move(value)});
  }
  // nullopt writes nothing, so any earlier value of the key stays.
  void Set(std::string_view key, const std::optional<std::string>& value) {
    if (value) Set(key, *value);
  }

 private:
  TSettingsChoices& out_;
};

// Unparseable, zero and negative text are all rejected.
bool PositiveInteger(const std::string& text) {
  const auto v = qv::ParseInteger(text);
  return v && *v > 0;
}

// The preset's H.264 extras that hold usable values.
void SetH264Extras(TChoiceWriter& w, const TFormatPreset& p) {
  // Stored only when it reads "true" ignoring case, and kept with its own spelling.
  if (qv::IEquals(p.paraBitExact, "true")) w.Set("paraBitExact", p.paraBitExact);
  for (const auto& [key, value] :
       {std::pair{"paraMaxBitrate", &p.paraMaxBitrate}, std::pair{"paraBufferSize", &p.paraBufferSize},
        std::pair{"paraLevel", &p.paraLevel}, std::pair{"paraQscale", &p.paraQscale},
        std::pair{"paraGop", &p.paraGop}})
    if (PositiveInteger(*value)) w.Set(key, *value);
  const auto coder = qv::ParseInteger(p.paraCoder);
  // Unlike the other extras, zero is accepted here.
  if (coder && *coder >= 0) w.Set("paraCoder", p.paraCoder);
}

}  // namespace

bool IsEditableBox(TSettingsBox box) {
  return box == sbVideoSize || box == sbVideoBitRate || box == sbAudioBitRate || box == sbSampleRate;
}

void TBoxState::Select(int index) {
  // Any out-of-range index, -1 included, leaves the box with no selection and no text.
  if (index < 0 || index >= static_cast<int>(Items.size())) {
    Index = -1;
    Text.clear();
    return;
  }
  Index = index;
  Text = Items[static_cast<size_t>(index)];
}

void TBoxState::SetText(std::string text, bool editable) {
  // An exact match with an item selects that item. Otherwise the index is -1 and the text is kept
  // only for editable boxes. Example: "640x480" missing from the video size list stays as text; a
  // missing channel name leaves the text empty.
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i] == text) return Select(static_cast<int>(i));
  Index = -1;
  Text = editable ? std::move(text) : std::string();
}

TSettingsForm LoadSettingsLists(const TFormatPreset& preset) {
  TSettingsForm form;
  for (int b = 0; b < kSettingsBoxCount; ++b)
    form.Boxes[static_cast<size_t>(b)].Items =
        SplitPresetList(PresetList(preset, static_cast<TSettingsBox>(b)));
  // The video boxes are enabled only when the preset offers at least one video encoder; the audio
  // boxes follow the audio encoder list.
  const bool video = !form[sbVideoEncoder].Items.empty();
  const bool audio = !form[sbAudioEncoder].Items.empty();
  for (TSettingsBox b : {sbVideoSize, sbVideoBitRate, sbFrameRate, sbVideoEncoder}) form[b].Enabled = video;
  for (TSettingsBox b : {sbAudioBitRate, sbSampleRate, sbAudioEncoder, sbChannel, sbVolume})
    form[b].Enabled = audio;
  // The audio bit rate box is also disabled when its own list is empty, even if audio encoders
  // exist.
  if (form[sbAudioBitRate].Items.empty()) form[sbAudioBitRate].Enabled = false;
  form.ZoomEnabled = video;
  return form;
}

void RestoreChoices(TSettingsForm& form, const qv::IniFile& settings, int code,
                    const TSettingsChoices& defaults) {
  const std::string section = FormatSection(code);
  // The stored value of key, else the format's default choice, else def.
  auto read = [&](const char* key, const char* def) {
    // A stored value wins even when it is empty; the format defaults are consulted only when the
    // key is absent.
    if (settings.ValueExists(section, key)) return settings.ReadString(section, key, def);
    if (const std::string* d = FindChoice(defaults, key)) return *d;
    return std::string(def);
  };
  for (int i = 0; i < kSettingsBoxCount; ++i) {
    const auto b = static_cast<TSettingsBox>(i);
    TBoxState& box = form[b];
    // An unparseable index reads as 0, which selects the first item.
    const int index = static_cast<int>(qv::ParseInteger(read(IndexKey(b), "0")).value_or(0));
    const TTextKey text = RestoredText(b);
    // Example: a stored iVideoSize of -1 with paraVideoSize "640x480" restores that text. A
    // negative iChannel has no text key and just clears the box.
    if (index < 0 && text.Key)
      box.SetText(read(text.Key, text.Default), IsEditableBox(b));
    else
      box.Select(index);
  }
  const std::string zoom = read(kZoom, kZoomKeywords[0]);
  form.Zoom = -1;
  // Zoom stays -1 when the stored keyword matches none of the first kZoomEntries keywords.
  for (int i = 0; i < kZoomEntries; ++i)
    if (zoom == kZoomKeywords[i]) form.Zoom = i;
}

void SelectDefaultChoices(TSettingsForm& form, const TFormatPreset& preset) {
  for (int i = 0; i < kSettingsBoxCount; ++i)
    form.Boxes[static_cast<size_t>(i)].Select(PresetIndex(preset, static_cast<TSettingsBox>(i)));
  // Index 0 is "full".
  form.Zoom = 0;
}

TSettingsChoices ChoicesToStore(const TSettingsForm& form, const TFormatPreset& preset) {
  TSettingsChoices out;
  TChoiceWriter w(out);
  // The index keys are written first, so they lead the output. Each later key appears in the order
  // it is first set.
  for (TSettingsBox b : {sbVideoSize, sbVideoBitRate, sbVideoEncoder, sbFrameRate, sbSampleRate,
                         sbAudioBitRate, sbChannel, sbVolume, sbAudioEncoder})
    w.Set(IndexKey(b), std::to_string(form[b].Index));

  w.Set(kVideoSize, form[sbVideoSize].Text);
  w.Set(kVideoBitRate, form[sbVideoBitRate].Text);
  w.Set(kFrameRate, form[sbFrameRate].Text);
  // An out-of-range zoom stores no zoom key.
  if (form.Zoom >= 0 && form.Zoom < kZoomEntries) w.Set(kZoom, std::string(kZoomKeywords[form.Zoom]));

  const std::string& video = form[sbVideoEncoder].Text;
  w.Set(kVideoEncoder, VideoEncoderForDisplayName(video));
  // The extras are added only when the video encoder text reads "h264" ignoring case.
  if (qv::IEquals(video, "h264")) SetH264Extras(w, preset);

  w.Set(kSampleRate, form[sbSampleRate].Text);
  w.Set(kAudioBitRate, form[sbAudioBitRate].Text);
  w.Set(kChannel, ChannelForDisplayName(form[sbChannel].Text));
  w.Set(kVolume, VolumeForItem(form[sbVolume].Text));
  const std::string& audio = form[sbAudioEncoder].Text;
  w.Set(kAudioEncoder, AudioEncoderForDisplayName(audio));
  // These values replace the sample rate and channel set above in place, so each key still occurs
  // once.
  if (qv::IEquals(audio, "gsm")) {
    w.Set(kSampleRate, std::string("8000"));
    w.Set(kChannel, std::string("1"));
  }
  return out;
}
