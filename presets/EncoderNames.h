// The display names the settings dialog offers and the values stored for
// them in the settings file. A name that is not in its table gives nullopt:
// the stored key stays as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Video encoder display name (ignoring case) -> paraVideoEncoder. "h264"
// gives "libx264" (the dialog then also copies the H.264 extras).
std::optional<std::string> VideoEncoderForDisplayName(std::string_view name);
// Audio encoder display name (ignoring case) -> paraAudioEncoder. "gsm" gives
// "libgsm" (the dialog then also stores 8000 Hz and one channel).
std::optional<std::string> AudioEncoderForDisplayName(std::string_view name);
// "as source", "mono 1 channel", "stereo 2 channels" (exact) -> paraChannel.
std::optional<std::string> ChannelForDisplayName(std::string_view name);
// A volume item such as "150%" -> paraVolume (percent * 256 / 100) for the
// offered percentages 25 ... 400.
std::optional<std::string> VolumeForItem(std::string_view item);
