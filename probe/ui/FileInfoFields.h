// What the file information window shows for one file, read with a
// conversion component: its task's input probe and its own probe.
#pragma once

#include <string>

class TCustomConvertEngine;

namespace qv {

// The eleven fields of the window; an empty text is an empty field.
struct TFileInfoFields {
  std::string sourceName;   // shortened (ShortenedFileName) name without folder
  std::string fileLength;   // "83.456 Second"
  std::string format;       // the demuxer's short name
  std::string resolution;   // "320x240"
  std::string bitRate;      // video, bit/s
  std::string frameRate;    // "29.97"
  std::string totalFrame;   // number of frames
  std::string audioFormat;  // codec name ("mp3", "aac")
  std::string audioBitRate; // bit/s
  std::string sampleRate;
  std::string channel;

  bool operator==(const TFileInfoFields&) const = default;
};

// Probes `fileName`: clears the component's tasks, adds the file as a task
// with default input options and loads it into the component's own probe.
// A file that does not open gives empty fields; a file without video gives
// empty video fields, one without audio empty audio fields. The task and the
// own probe stay open until the caller clears them. The conversion libraries
// must be loaded; raises FFmpegException when they are not.
TFileInfoFields ProbeFileInfo(TCustomConvertEngine& engine, const std::string& fileName);

}  // namespace qv
