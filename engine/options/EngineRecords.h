// The records the conversion component takes from the application: what to
// read (TInputOptions), what to write (TOutputOptions) and the container
// metadata of an output (TStreamInfo). Every field starts at its "unset"
// value; only the fields an application changes take effect.
//
// And the records it hands back in its events: progress, the end of a task,
// the per-frame drawing hook and preview pictures. They hold plain values
// (the bitmaps are only lent for the duration of the call).
#pragma once

#include <cstdint>
#include <string>

class TFrameBitmap;

extern "C" {
#include <libavutil/avutil.h>
}

// Container metadata of an output file.
struct TStreamInfo {
  // Local date-time in days since 1899-12-30; 0 means now, negative means
  // none. Written as the recording timestamp in seconds since 1970.
  double TimeStamp = -1.0;
  int Year = -1;   // -1: none
  int Track = -1;  // -1: none
  std::string Title;
  std::string Author;
  std::string Copyright;
  std::string Comment;
  std::string Album;
  std::string Genre;
};

// Options of a task's input file (AddTask).
struct TInputOptions {
  std::string FileName;                // empty: the name given to AddTask
  std::string FileFormat;              // "f": forced demuxer
  int64_t StartTime = AV_NOPTS_VALUE;  // µs; "ss", the input is seeked there
  int ProgramID = -1;                  // "programid" when >= 0
  std::string ExtOptions;              // name=value lines, codec options included
};

// Options of one output file (SetOutputFile). Numeric fields apply only when
// > 0 and texts only when not empty, unless a comment says otherwise.
struct TOutputOptions {
  std::string FileName;      // empty: the name given to SetOutputFile
  std::string FileFormat;    // "f"
  int PacketSize = -1;       // generic "packetsize"
  int MuxRate = -1;          // generic "muxrate"
  float MuxDelay = -1.0f;    // seconds: mux maximum delay
  float MuxPreload = -1.0f;  // seconds: mux preload

  std::string AudioCodec;          // default audio codec
  std::string AudioPreset;         // default audio preset
  bool DisableAudio = false;       // "an" when true
  int Volume = -1;                 // "vol" when >= 0
  int AudioChannels = -1;          // "ac"
  int AudioSampleRate = -1;        // "ar"
  int AudioBitrate = -1;           // generic "ab"
  int AudioBitrateTolerance = -1;  // generic "abt"
  std::string AudioLanguage;       // "alang", always assigned
  int AudioSync = 0;               // "async", always assigned
  std::string AudioTag;            // "atag"

  std::string VideoCodec;                                            // default video codec
  std::string VideoPreset;                                           // default video preset
  bool DisableVideo = false;                                         // "vn" when true
  std::string FrameRate;                                             // "r"
  std::string FrameSize;                                             // default frame size ("s")
  std::string AspectRatio;                                           // "aspect"
  int CropTop = -1, CropBottom = -1, CropLeft = -1, CropRight = -1;  // "croptop" ...
  int GopSize = -1;                                                  // generic "g"
  int VideoBitrate = -1;                                             // generic "vb"
  int VideoMaxRate = -1;                                             // generic "maxrate"
  int VideoMinRate = -1;                                             // generic "minrate"
  int VideoBitrateTolerance = -1;                                    // generic "bt"
  int VideoBufSize = -1;                                             // generic "bufsize"
  int VideoSync = -1;                                                // "vsync", always assigned
  std::string VideoTag;                                              // "vtag"
  std::string VideoFilters;                                          // default filter text ("vf")
  std::string VideoLanguage;                                         // "vlang", always assigned

  std::string SubtitleCodec;     // default subtitle codec
  std::string SubtitlePreset;    // default subtitle preset
  bool DisableSubtitle = false;  // "sn" when true
  std::string SubtitleLanguage;  // "slang", always assigned

  bool InputSync = false;                  // "isync", always assigned
  bool CopyTimestamps = false;             // "copyts" when true
  int64_t StartTime = AV_NOPTS_VALUE;      // µs: "ss"
  int64_t RecordingTime = AV_NOPTS_VALUE;  // µs: "t", also the total duration of progress reports
  TStreamInfo Metadata;

  int Target = 0;             // 0 none, 1 "vcd", 2 "svcd", 3 "dvd"
  int TargetNorm = 0;         // 0 automatic, 1 PAL, 2 NTSC
  int TargetDefaultNorm = 1;  // fallback of automatic detection: 1 PAL, otherwise NTSC
  bool CustomHook = false;    // call OnCustomHook for this task's frames
  bool Join = false;          // concatenate the task's inputs into this output
  std::string ExtOptions;     // name=value lines (codec, preset, size and filter
                              // names feed the defaults and the extra streams)
};

// The end of a task (TaskIndex -1: every task of the run has ended).
struct TTerminateInfo {
  int TaskIndex = -1;
  bool Finished = false;  // the task ran to its end without a stop request
  bool Failed = false;    // an error ended the task
  std::string ErrorMessage;
};

// One progress report of a running task.
struct TProgressInfo {
  int TaskIndex = -1;
  int InputIndex = -1;         // the input file being read; -1 in the final report
  int FrameNumber = -1;        // frames written to the first video stream; -1 without video
  int FramesPerSecond = -1;    // -1 without video
  float Quality = -1.0f;       // quantiser of the first video stream; -1 for copy or without video
  float BitRate = 0;           // kbit/s
  int64_t OutputSize = 0;      // bytes of the first output file
  int64_t OutputTime = 0;      // µs written so far
  int64_t TotalDuration = -1;  // µs; -1 unknown
};
using PProgressInfo = TProgressInfo*;

// One decoded picture offered to the application's drawing hook.
struct THookInfo {
  int TaskIndex = -1;
  TFrameBitmap* Bitmap = nullptr;  // the picture at the input's size; the handler draws on it
  int FrameNumber = 0;             // decoded pictures of the task so far, from 1
  int64_t PTS = 0;                 // µs
  bool UpdateBitmap = true;        // out: copy the bitmap back into the picture
  bool StopHook = false;           // out: no more hook calls for this task
};
using PHookInfo = THookInfo*;

// One picture of the output, for the application's preview.
struct TPreviewInfo {
  int TaskIndex = -1;
  const TFrameBitmap* Bitmap = nullptr;  // the picture at the output's size
  int FrameNumber = 0;
  int64_t PTS = 0;  // µs
};
