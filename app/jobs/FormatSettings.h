// The user's values of one format as a conversion uses them: the format's
// section of the settings file, where a key the file lacks takes what the
// settings dialog's "&Default" followed by "&Ok" would have stored for the
// format (so a format never opened in the dialog converts with its preset's
// default items), and only then the fixed reader default.
#pragma once

#include <string>

#include "presets/PresetFile.h"
#include "settings/IniFile.h"

struct TFormatSettings {
  std::string VideoSize;     // "320x240", "as source"; reader default "null"
  std::string VideoBitRate;  // kbit/s or "as source"; "512"
  std::string FrameRate;     // "29.97", "as source"; "29.97"
  std::string Zoom;          // "full", "lbox", "pan", "center"; "lbox"
  std::string VideoEncoder;  // codec name; empty (audio only)
  std::string SampleRate;    // Hz or "as source"; "44100"
  std::string AudioBitRate;  // kbit/s or "as source"; "128"
  std::string Channel;       // "1", "2", "as source"; "2"
  std::string Volume;        // "256" = unchanged; "256"
  std::string AudioEncoder;  // codec name; "libfaac" for audio-only formats, else empty
};

// Reads the section of code from settings; preset is the same format's
// preset section.
TFormatSettings ReadFormatSettings(const qv::IniFile& settings, const TFormatPreset& preset, int code);
