// Synthetic media for tests, written with the FFmpeg libraries (linked
// directly: this is test code, product code loads the libraries at run time).
//
// Every video picture carries its frame index in a band of large black and
// white blocks across the top (see ReadFrameMarker) above moving content;
// every audio channel carries the same sine of kToneHz at peak kTonePeak,
// except an LFE channel, whose sine of kLfeToneHz has the same level.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct AVFrame;

namespace qv::test {

enum class Fixture {
  MovMpeg4Pcm,
  Mp4H264Aac,
  TsTimestampJump,
  WavAudio,
  Mp3Audio,
  VideoOnly,
  OddWidth,
  Surround51,
  FullHd,
  Ntsc30000,
  Metadata,
  NonAsciiName,
  Truncated,
  NotMedia,
  SizeChange,
  MonoVoice,
  LateAudio,
  ShortAudio,
  OpusMatroska,
  Audio32k,
  Video30Fps,
  OddSizeMjpeg,
  Letterbox,
  DarkScene,
};

// The demuxer name of MOV and MP4 files, as the libraries report it.
inline constexpr const char* kMov = "mov,mp4,m4a,3gp,3g2,mj2";

inline constexpr double kToneHz = 440.0;
inline constexpr double kLfeToneHz = 55.0;
inline constexpr double kTonePeak = 0.25;  // -12 dBFS peak
// RMS level of the tone in dBFS (0 dBFS = RMS of a constant full-scale signal).
inline constexpr double kToneRmsDbfs = -15.0515;

// What to write. Codec names are encoder names ("libx264") or codec names
// ("h264"); a codec name is resolved to the library's default encoder.
struct MediaSpec {
  std::string container;  // muxer name; empty writes `text` as a plain file
  std::string videoCodec;  // empty: no video stream
  std::string audioCodec;  // empty: no audio stream
  int width = 320, height = 240;
  int fpsNum = 25, fpsDen = 1;
  int64_t videoBitRate = 0;  // bit/s, 0: the encoder's default
  int sampleRate = 44100, channels = 2;
  int64_t audioBitRate = 0;  // bit/s, 0: the encoder's default
  double durationSec = 3.0;  // length of the content
  std::vector<std::pair<std::string, std::string>> metadata;  // container tags
  // All packets from jumpAtSec on are shifted later by jumpBySec (both streams).
  double jumpAtSec = 0, jumpBySec = 0;
  // From sizeChangeAtSec on, pictures are width2 x height2 (a second encoder
  // continues the same stream).
  double sizeChangeAtSec = 0;
  int width2 = 0, height2 = 0;
  bool fastStart = false;  // MOV/MP4: index at the front of the file
  double keepFraction = 1.0;  // < 1: the file is cut to this share of its bytes
  std::string text;  // content of a non-media file
  std::map<std::string, std::string> encoderOptions;  // private encoder options
  std::string audioLanguage;  // "language" tag of the audio stream; empty: none
  // The sound begins this late after the picture and ends at audioEndSec
  // (0: with the content).
  double audioStartSec = 0, audioEndSec = 0;
  // Black bars (luma 16) of these sizes around the picture; the pattern and
  // its frame marker fill what is left.
  int barTop = 0, barBottom = 0, barLeft = 0, barRight = 0;
  // A dim scene: the pattern in luma 17..48 without the frame marker.
  bool dark = false;
  bool HasBars() const { return barTop > 0 || barBottom > 0 || barLeft > 0 || barRight > 0; }
};

// One row of the fixture table: the file's name, how it is written and what
// the libraries must report when they read it back.
struct FixtureInfo {
  Fixture id;
  const char* fileName;
  MediaSpec media;
  const char* demuxer;  // AVInputFormat name as the libraries report it ("" for no media)
  const char* videoCodec;  // codec name as probed ("" for none)
  const char* audioCodec;
};

// Lets GoogleTest print a row by its file name.
void PrintTo(const FixtureInfo& f, std::ostream* os);

const std::vector<FixtureInfo>& FixtureTable();
const FixtureInfo& FixtureFacts(Fixture f);

// Path of a fixture: from $QUORVEX_FIXTURES_DIR when every file is there,
// else the whole set is generated once per process into a temporary folder.
const std::filesystem::path& FixturePath(Fixture f);

// Writes the media described by `media`; throws std::runtime_error with the
// library's message when a step fails. The file appears under its name only
// when complete.
void WriteTestMedia(const MediaSpec& media, const std::filesystem::path& file);

// Writes every fixture of the table into dir (created when missing), in
// parallel. Throws on the first failure.
void WriteAllFixtures(const std::filesystem::path& dir);

// Frame marker: the top eighth of the picture holds 16 blocks side by side:
// white, 14 bits of the frame index (most significant first, white = 1), black.
// Reads the index from an 8-bit luma plane of a picture that shows the whole
// source frame (scaling is fine, cropping and padding are not); -1 when the
// guards or a block are unclear.
int ReadFrameMarker(const uint8_t* luma, int linesize, int width, int height);
void DrawFrameMarker(uint8_t* luma, int linesize, int width, int height, int index);

// RMS level in dBFS of samples in -1..1; -inf for silence or no samples.
double RmsDbfs(std::span<const float> samples);
// RMS level of a decoded audio frame, over all its channels (any packed or
// planar sample format of u8, s16, s32, flt or dbl).
double FrameRmsDbfs(const AVFrame& frame);

// What the libraries report about a file, read back by opening and probing it.
struct ProbedMedia {
  std::string demuxer;
  std::string videoCodec, audioCodec;  // empty when the stream is missing
  int width = 0, height = 0;
  double fps = 0;  // average frame rate of the video stream
  int sampleRate = 0, channels = 0;
  double durationSec = 0;  // container duration, 0 when unknown
  std::map<std::string, std::string> metadata;  // container tags
};
// Throws std::runtime_error when the file cannot be opened as media.
ProbedMedia ProbeMedia(const std::filesystem::path& file);

// Decodes up to maxFrames pictures of the first video stream and returns the
// frame marker of each (-1 where unreadable) with the picture sizes seen.
struct DecodedVideo {
  std::vector<int> markers;
  std::vector<std::pair<int, int>> sizes;  // width, height per picture
  std::vector<double> times;  // presentation time in seconds per picture
};
DecodedVideo DecodeVideo(const std::filesystem::path& file, int maxFrames = 1 << 20);

// Up to maxFrames decoded pictures as packed 24-bit blue, green, red rows.
struct BgrPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> bgr;  // width * 3 bytes per row, row 0 at the top
};
std::vector<BgrPicture> DecodeBgrPictures(const std::filesystem::path& file, int maxFrames = 1 << 20);
// Only the pictures of these numbers (0 is the first in output order), so
// a test can look at a few pictures far into a file; a number beyond the
// file's end is missing from the answer.
std::map<int, BgrPicture> DecodeBgrPicturesAt(const std::filesystem::path& file, const std::set<int>& numbers);

// Decodes the first audio stream and returns its RMS level in dBFS.
double DecodeAudioRmsDbfs(const std::filesystem::path& file);
// The same per channel, in the stream's channel order.
std::vector<double> DecodeAudioChannelRmsDbfs(const std::filesystem::path& file);

// A file read back completely: what each stream is and what decoding all of
// it gave (subtitle and data streams are only counted).
struct StreamFacts {
  int type = -1;  // AVMediaType
  std::string codec;
  int width = 0, height = 0;
  std::string pixelFormat;
  int sampleRate = 0, channels = 0;
  std::string language;
  int64_t packets = 0;
  bool firstPacketKey = false;
  double firstPacketTime = -1;  // seconds, by the first packet's pts
  int64_t frames = 0;   // decoded pictures or audio frames
  int64_t samples = 0;  // decoded audio samples per channel
  double firstTime = -1, endTime = -1;  // seconds: first frame, end of the last frame
  int decodeErrors = 0;
  std::string firstError;
  // Video: marker, size and time of each picture in output order.
  std::vector<int> markers;
  std::vector<std::pair<int, int>> sizes;
  std::vector<double> times;
};
struct MediaFacts {
  std::string demuxer;
  double durationSec = 0;  // container duration, 0 when unknown
  std::map<std::string, std::string> metadata;
  std::vector<StreamFacts> streams;
  // Null when there is none. Keep the facts in a variable: the answer
  // points into them, so asking a temporary is refused.
  const StreamFacts* First(int type) const&;
  const StreamFacts* First(int type) const&& = delete;
  int Count(int type) const;
};
// Throws std::runtime_error when the file cannot be opened as media.
MediaFacts DecodeMediaFully(const std::filesystem::path& file);

// Overwrites the data of `count` packets of the first stream of `type`,
// starting with packet number `first`, with garbage.
void DamagePackets(const std::filesystem::path& file, int type, int first, int count);

}  // namespace qv::test
