// The user's choices for one format: the keys of its "formatInfo" section in
// the settings file, and what the settings dialog stores there when the user
// presses "&Default" and then "&Ok".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "presets/PresetFile.h"

namespace qv::choice {
inline constexpr const char* kDescription = "Description";
inline constexpr const char* kVideoSize = "paraVideoSize";
inline constexpr const char* kVideoBitRate = "paraVideoBitRate";
inline constexpr const char* kFrameRate = "paraFrameRate";
inline constexpr const char* kZoom = "paraZoom";
inline constexpr const char* kVideoEncoder = "paraVideoEncoder";
inline constexpr const char* kSampleRate = "paraSampleRate";
inline constexpr const char* kAudioBitRate = "paraAudioBitRate";
inline constexpr const char* kChannel = "paraChannel";
inline constexpr const char* kVolume = "paraVolume";
inline constexpr const char* kAudioEncoder = "paraAudioEncoder";

// Zoom keywords by the dialog's zoom index; "center" has no list entry.
inline constexpr const char* kZoomKeywords[] = {"full", "lbox", "pan", "center"};
}  // namespace qv::choice

struct TSettingsChoice {
  std::string Key;
  std::string Value;
};
using TSettingsChoices = std::vector<TSettingsChoice>;

// "&Default" then "&Ok" for a format: each list's default item (the preset's
// i* index; no selection when the index is outside the list) stored as the
// dialog stores a selection: the nine indexes (-1 without a selection), the
// texts of the frame size, bit rate, frame rate and sample rate boxes, zoom
// "full", and the encoders, channels and volume through the display-name
// tables. A name missing from its table stores nothing for that key, and so
// does an empty list. "h264" adds the preset's H.264 extras; "gsm" sets
// 8000 Hz and one channel. Each key occurs once. The settings dialog's own
// boxes compute it (SettingsForm.h).
TSettingsChoices DefaultSettingsChoices(const TFormatPreset& preset);

// The value stored for key (ignoring case), or nullptr.
const std::string* FindChoice(const TSettingsChoices& choices, std::string_view key);
