#include "presets/SettingsChoices.h"

#include <optional>

#include "presets/EncoderNames.h"
#include "settings/TextUtil.h"

namespace {

// The item a list selects for index, or nullopt without a selection.
std::optional<std::string> Item(const std::string& list, int index) {
  const std::vector<std::string> items = SplitPresetList(list);
  if (index < 0 || index >= static_cast<int>(items.size())) return std::nullopt;
  return items[static_cast<size_t>(index)];
}

class TChoiceWriter {
 public:
  explicit TChoiceWriter(TSettingsChoices& out) : out_(out) {}

  void Set(std::string_view key, std::string value) {
    for (TSettingsChoice& c : out_)
      if (qv::IEquals(c.Key, key)) {
        c.Value = std::move(value);
        return;
      }
    out_.push_back({std::string(key), std::move(value)});
  }
  void Set(std::string_view key, const std::optional<std::string>& value) {
    if (value) Set(key, *value);
  }

 private:
  TSettingsChoices& out_;
};

bool PositiveInteger(const std::string& text) {
  const auto v = qv::ParseInteger(text);
  return v && *v > 0;
}

}  // namespace

TSettingsChoices DefaultSettingsChoices(const TFormatPreset& p) {
  using namespace qv::choice;
  TSettingsChoices out;
  TChoiceWriter w(out);

  // The selected indexes: -1 where the default index selects nothing.
  auto index = [](const std::string& list, int i) { return std::to_string(Item(list, i) ? i : -1); };
  w.Set("iVideoSize", index(p.VideoSize, p.iVideoSize));
  w.Set("iVideoBitRate", index(p.VideoBitRate, p.iVideoBitRate));
  w.Set("iVideoEncoder", index(p.VideoEncoder, p.iVideoEncoder));
  w.Set("iFrameRate", index(p.FrameRate, p.iFrameRate));
  w.Set("iSampleRate", index(p.SampleRate, p.iSampleRate));
  w.Set("iAudioBitRate", index(p.AudioBitRate, p.iAudioBitRate));
  w.Set("iChannel", index(p.Channel, p.iChannel));
  w.Set("iVolume", index(p.Volume, p.iVolume));
  w.Set("iAudioEncoder", index(p.AudioEncoder, p.iAudioEncoder));

  // Box texts: an editable box without a selection holds no text.
  w.Set(kVideoSize, Item(p.VideoSize, p.iVideoSize).value_or(""));
  w.Set(kVideoBitRate, Item(p.VideoBitRate, p.iVideoBitRate).value_or(""));
  w.Set(kFrameRate, Item(p.FrameRate, p.iFrameRate).value_or(""));
  w.Set(kZoom, std::string(kZoomKeywords[0]));

  const std::optional<std::string> video = Item(p.VideoEncoder, p.iVideoEncoder);
  if (video) {
    w.Set(kVideoEncoder, VideoEncoderForDisplayName(*video));
    if (qv::IEquals(*video, "h264")) {
      if (qv::IEquals(p.paraBitExact, "true")) w.Set("paraBitExact", p.paraBitExact);
      for (const auto& [key, value] :
           {std::pair{"paraMaxBitrate", &p.paraMaxBitrate}, std::pair{"paraBufferSize", &p.paraBufferSize},
            std::pair{"paraLevel", &p.paraLevel}, std::pair{"paraQscale", &p.paraQscale},
            std::pair{"paraGop", &p.paraGop}})
        if (PositiveInteger(*value)) w.Set(key, *value);
      const auto coder = qv::ParseInteger(p.paraCoder);
      if (coder && *coder >= 0) w.Set("paraCoder", p.paraCoder);
    }
  }

  w.Set(kSampleRate, Item(p.SampleRate, p.iSampleRate).value_or(""));
  w.Set(kAudioBitRate, Item(p.AudioBitRate, p.iAudioBitRate).value_or(""));
  if (const auto channel = Item(p.Channel, p.iChannel)) w.Set(kChannel, ChannelForDisplayName(*channel));
  if (const auto volume = Item(p.Volume, p.iVolume)) w.Set(kVolume, VolumeForItem(*volume));
  if (const auto audio = Item(p.AudioEncoder, p.iAudioEncoder)) {
    w.Set(kAudioEncoder, AudioEncoderForDisplayName(*audio));
    if (qv::IEquals(*audio, "gsm")) {
      w.Set(kSampleRate, std::string("8000"));
      w.Set(kChannel, std::string("1"));
    }
  }
  return out;
}

const std::string* FindChoice(const TSettingsChoices& choices, std::string_view key) {
  for (const TSettingsChoice& c : choices)
    if (qv::IEquals(c.Key, key)) return &c.Value;
  return nullptr;
}
