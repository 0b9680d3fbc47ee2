// The format preset file ("quorvexmovmp4format.ini", read only): one
// "formatInfo" + code section per format with the choices it offers.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "settings/IniFile.h"

// Keys of a preset section, in the order the shipped file writes them.
inline constexpr std::array<const char*, 30> kPresetKeys = {
    "Format",        "FileExt",        "VideoSize",        "VideoBitRate",   "FrameRate",
    "VideoEncoder",  "AudioBitRate",   "SampleRate",       "AudioEncoder",   "Channel",
    "Volume",        "iVideoSize",     "iVideoBitRate",    "iFrameRate",     "iVideoEncoder",
    "iAudioBitRate", "iChannel",       "iVolume",          "iSampleRate",    "iAudioEncoder",
    "paraSampleRate", "paraAudioBitRate", "paraVideoBitRate", "paraBitExact", "paraMaxBitrate",
    "paraBufferSize", "paraLevel",      "paraQscale",       "paraGop",        "paraCoder"};

// The nine lists a format offers, with their default-index keys.
struct TPresetList {
  const char* ListKey;
  const char* IndexKey;
};
inline constexpr std::array<TPresetList, 9> kPresetLists = {{{"VideoSize", "iVideoSize"},
                                                             {"VideoBitRate", "iVideoBitRate"},
                                                             {"FrameRate", "iFrameRate"},
                                                             {"VideoEncoder", "iVideoEncoder"},
                                                             {"AudioBitRate", "iAudioBitRate"},
                                                             {"SampleRate", "iSampleRate"},
                                                             {"AudioEncoder", "iAudioEncoder"},
                                                             {"Channel", "iChannel"},
                                                             {"Volume", "iVolume"}}};

inline constexpr const char* kAsSource = "as source";
inline constexpr const char* kNotOffered = "null";

// One section read with the defaults of a missing file or key: lists
// "null", Format "null", FileExt "mp4", indexes 0, fallbacks 44100 / 128 / 256.
struct TFormatPreset {
  std::string Format = kNotOffered;
  std::string FileExt = "mp4";
  std::string VideoSize = kNotOffered, VideoBitRate = kNotOffered, FrameRate = kNotOffered,
              VideoEncoder = kNotOffered, AudioBitRate = kNotOffered, SampleRate = kNotOffered,
              AudioEncoder = kNotOffered, Channel = kNotOffered, Volume = kNotOffered;
  int iVideoSize = 0, iVideoBitRate = 0, iFrameRate = 0, iVideoEncoder = 0, iAudioBitRate = 0, iChannel = 0,
      iVolume = 0, iSampleRate = 0, iAudioEncoder = 0;
  std::string paraSampleRate = "44100", paraAudioBitRate = "128", paraVideoBitRate = "256";
  std::string paraBitExact, paraMaxBitrate, paraBufferSize, paraLevel, paraQscale, paraGop, paraCoder;
};

TFormatPreset ReadFormatPreset(const qv::IniFile& presets, int code);

// The items of a list value: split at every ",", each item kept character
// for character. "null" (and an empty value) offers nothing.
std::vector<std::string> SplitPresetList(std::string_view value);
