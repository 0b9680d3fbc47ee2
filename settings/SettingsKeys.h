// Names and defaults of the settings file ("quorvexmovmp4converter.ini").
#pragma once

namespace qv::settings {

inline constexpr const char* kSettingsFileName = "quorvexmovmp4converter.ini";
inline constexpr const char* kPresetFileName = "quorvexmovmp4format.ini";

inline constexpr const char* kSection = "settings";
inline constexpr const char* kOutPutDir = "OutPutDir";
inline constexpr const char* kSnapOutPutDir = "SnapOutPutDir";
inline constexpr const char* kFormatName = "FormatName";
inline constexpr const char* kFormatCode = "FormatCode";
inline constexpr const char* kVolume = "volume";
inline constexpr const char* kMute = "mute";
inline constexpr const char* kPriority = "priority";
inline constexpr const char* kSnapFullSize = "snapFullSize";
inline constexpr const char* kSnapSmallSize = "snapSmallSize";
inline constexpr const char* kSnapBmp = "snapBmp";
inline constexpr const char* kSnapJpg = "snapJpg";
inline constexpr const char* kJpgCmp = "jpgCmp";

// Group collapse states of the format list: keys "0", "1", "2".
inline constexpr const char* kLstFormat = "lstformat";

// The stored text of the default output and snapshot folder. Settings files
// may hold it (in either letter case); it means DefaultOutputFolder().
inline constexpr const char* kDefaultFolderText = "c:\\quorvexconv";

inline constexpr const char* kDefaultFormatName = "Apple iPod Video MPEG-4 Movie (*.mp4)";
inline constexpr const char* kDefaultDialogFormatName = "iPod Video MPEG-4";
inline constexpr int kDefaultFormatCode = 1;
inline constexpr int kDefaultVolume = 0;
inline constexpr int kDefaultMute = 0;
inline constexpr int kDefaultPriority = 1;
inline constexpr int kDefaultSnapFlag = 1;
inline constexpr int kDefaultJpgCmp = 30;

}  // namespace qv::settings
