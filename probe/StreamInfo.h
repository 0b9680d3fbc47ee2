// The plain records a probe fills. A default-constructed record is in its
// reset state: strings empty, every number -1; a failed query leaves it so.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

// File-level facts of the container.
struct TFileStreamInfo {
  int64_t StartTime = -1;  // µs; -1 when the container has none
  int64_t Duration = -1;   // µs; -1 when the container has none
  int32_t BitRate = -1;    // bit/s, 0 = unknown
  int64_t TimeStamp = -1;  // seconds since 1970-01-01 UTC, 0 = none
  int32_t Year = -1;       // 0 = none
  int32_t Track = -1;      // 0 = none
  std::string Title;
  std::string Author;
  std::string Copyright;
  std::string Comment;
  std::string Album;
  std::string Genre;
};

struct TAudioStreamInfo {
  std::string Language;
  std::string CodecName;
  int64_t StreamStartTime = -1;  // in the stream's time base, may be AV_NOPTS_VALUE
  int64_t StartTime = -1;        // µs, -1 when unknown
  int64_t StreamDuration = -1;   // in the stream's time base, may be AV_NOPTS_VALUE
  int64_t Duration = -1;         // µs, -1 when unknown
  int32_t BitRate = -1;
  int32_t Channels = -1;
  int32_t SampleRate = -1;
  int32_t SampleFormat = -1;  // AVSampleFormat
};

struct TVideoStreamInfo {
  std::string Language;
  std::string CodecName;
  int64_t StreamStartTime = -1;
  int64_t StartTime = -1;
  int64_t StreamDuration = -1;
  int64_t Duration = -1;
  int32_t BitRate = -1;
  int32_t Height = -1;  // coded picture height
  int32_t Width = -1;   // coded picture width
  // Sample aspect ratio x Width / Height; 0 when the sample aspect ratio is
  // unknown (or the height or its denominator is 0).
  float DisplayAspectRatio = -1.0f;
  int32_t PixelFormat = -1;  // AVPixelFormat
  AVRational FrameRate{-1, -1};  // the stream's real base frame rate
};
