// The option state of one conversion task: every value the option language
// sets ("f", "s", "vcodec", "t", ...), with the defaults a fresh task starts
// from. Options overwrite fields in the order they are given; opening the
// input reads and updates the state, and creating an output file or stream
// takes what it needs from it and resets the per-stream fields (codec names,
// tags, languages, copy flags, bitstream filters).
//
// Generic options (names the dispatcher does not know itself, such as "b",
// "g" or "coder") are not stored here but in TGenericOptions.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

namespace qv {

// Per-file limit of the tables that options index by stream ("itsscale",
// "streamid").
inline constexpr int kMaxStreams = 20;

// "map": output stream <- input file and stream, synchronised to a stream.
struct TStreamMap {
  int file = 0, stream = 0;
  int syncFile = 0, syncStream = 0;
  bool operator==(const TStreamMap&) const = default;
};

// "map_meta_data": copy the metadata of an input file into an output file.
struct TMetaDataMap {
  int outputFile = 0, inputFile = 0;
  bool operator==(const TMetaDataMap&) const = default;
};

// One bitstream filter of a chain ("vbsf h264_mp4toannexb", "absf noise=100"):
// the filter's name and the text after the first "=", which sets its options
// ("key=value:key=value", or a bare value for its first option).
struct TBitstreamFilterSpec {
  std::string name;
  std::string arguments;
  bool operator==(const TBitstreamFilterSpec&) const = default;
};

using TQuantMatrix = std::array<uint16_t, 64>;

struct TOptionState {
  // Formats.
  std::string formatName;    // "f": forced demuxer or muxer, cleared after use
  bool imageCompat = false;  // "f pgmyuv": PGM-YUV image sequences

  // Video picture. Opening an input sets size, aspect, pixel format and rate
  // to the input's values.
  int frameWidth = 0, frameHeight = 0;                           // "s"
  double frameAspectRatio = 0;                                   // "aspect"; 0 is unset
  int framePixFmt = -1;                                          // "pix_fmt"; an AVPixelFormat, -1 none
  AVRational frameRate{0, 0};                                    // "r"; 0/0 is unset
  int cropTop = 0, cropBottom = 0, cropLeft = 0, cropRight = 0;  // "croptop" ... (pixels)

  // Limits.
  int maxVideoFrames = std::numeric_limits<int32_t>::max();  // "vframes"
  int maxAudioFrames = std::numeric_limits<int32_t>::max();  // "aframes"
  int maxDataFrames = std::numeric_limits<int32_t>::max();   // "dframes"

  // Video encoding.
  double videoQScale = 0;                   // "qscale"; 0 is unset
  std::optional<TQuantMatrix> intraMatrix;  // "intra_matrix"
  std::optional<TQuantMatrix> interMatrix;  // "inter_matrix"
  std::string rcOverride;                   // "rc_override": start,end,q/...
  bool intraOnly = false;                   // "intra"
  bool videoDisable = false;                // "vn"
  int videoDiscard = 0;                     // "vdt": an AVDiscard
  std::string videoCodecName;               // "vcodec"
  bool videoStreamCopy = false;             // "vcodec copy"
  uint32_t videoCodecTag = 0;               // "vtag": first character in the low byte
  std::string videoLanguage;                // "vlang"
  bool sameQuality = false;                 // "sameq"
  bool deinterlace = false;                 // "deinterlace"
  int topFieldFirst = -1;                   // "top"; -1 automatic
  int meThreshold = 0;                      // "me_threshold"
  int intraDcPrecision = 8;                 // "dc"
  bool loopInput = false;                   // "loop_input"
  int loopOutput = -1;                      // "loop_output"; -1 no loop, 0 endless
  bool qpHistogram = false;                 // "qphist"
  std::string videoFilters;                 // "vf", "vfilters"
  bool forceFps = false;                    // "force_fps"
  int videoChannel = 0;                     // "vc" (capture devices)
  std::string tvStandard;                   // "tvstd" (capture devices)
  int videoGlobalHeader = 0;                // "vglobal": bit 1 global, bit 2 local headers

  // Audio.
  int audioSampleRate = 44100;    // "ar"
  double audioQScale = -99999.0;  // "aq"; -99999 is unset
  int audioChannels = 2;          // "ac"
  int audioSampleFmt = -1;        // "sample_fmt"; an AVSampleFormat, -1 none
  bool audioDisable = false;      // "an"
  std::string audioCodecName;     // "acodec"
  bool audioStreamCopy = false;   // "acodec copy"
  uint32_t audioCodecTag = 0;     // "atag"
  std::string audioLanguage;      // "alang"
  int audioVolume = 256;          // "vol"; 256 leaves the level unchanged

  // Subtitles.
  bool subtitleDisable = false;     // "sn"
  std::string subtitleCodecName;    // "scodec"
  bool subtitleStreamCopy = false;  // "scodec copy"
  uint32_t subtitleCodecTag = 0;    // "stag"
  std::string subtitleLanguage;     // "slang"

  // Muxing (seconds).
  double muxPreload = 0.5;   // "muxpreload"
  double muxMaxDelay = 0.7;  // "muxdelay"

  // Time (µs unless said otherwise).
  int64_t recordingTime = std::numeric_limits<int64_t>::max();  // "t"; max is no limit
  int64_t startTime = 0;                                        // "ss"
  int64_t inputTsOffset = 0;                                    // "itsoffset"
  int64_t recordingTimestamp = 0;                               // "timestamp": seconds since 1970, 0 none
  // Total duration of progress reports: "t" sets it, opening an input raises
  // it to the container's duration. -1 is unknown.
  int64_t totalDuration = -1;

  // Container metadata still to be written into the next output file.
  std::vector<std::pair<std::string, std::string>> metadata;  // "metadata"

  // Diagnostics.
  bool doPktDump = false;      // "dump"
  bool doHexDump = false;      // "hex"
  bool doPsnr = false;         // "psnr"
  std::string vstatsFileName;  // "vstats", "vstats_file"
  int verbose = 1;             // "v"
  bool exitOnError = false;    // "xerror"

  // Two-pass encoding.
  int passNumber = 0;           // "pass": 0, 1 or 2
  std::string passLogFileName;  // "passlogfile": prefix of the log files

  // Synchronisation.
  int videoSyncMethod = -1;          // "vsync"; -1 automatic
  int audioSyncMethod = 0;           // "async"
  double audioDriftThreshold = 0.1;  // "adrift_threshold" (s)
  bool copyTimestamps = false;       // "copyts"
  bool shortest = false;             // "shortest"
  bool inputSync = false;            // "isync"
  bool rateEmulation = false;        // "re"
  double dtsDeltaThreshold = 10.0;   // "dts_delta_threshold" (s)
  int copyInitialNonKeyframes = 0;   // "copyinkf"

  int programId = 0;          // "programid"; 0 none
  int64_t limitFileSize = 0;  // "fs" (bytes); 0 none
  int swsFlags = 4;           // the "sws_flags" generic option (4: bicubic)

  std::vector<TStreamMap> streamMaps;      // "map"
  std::vector<TMetaDataMap> metaDataMaps;  // "map_meta_data"
  // "itsscale": timestamp scales of the next input's streams; 0 is none.
  std::array<double, kMaxStreams> inputTsScale{};
  // "streamid": ids of the next output's streams by index; none means default.
  std::array<std::optional<int>, kMaxStreams> streamIds{};

  // "vbsf", "absf", "sbsf": chains attached to the next stream of that kind.
  std::vector<TBitstreamFilterSpec> videoBitstreamFilters;
  std::vector<TBitstreamFilterSpec> audioBitstreamFilters;
  std::vector<TBitstreamFilterSpec> subtitleBitstreamFilters;
};

}  // namespace qv
