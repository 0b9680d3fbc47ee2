/*
 * Opens a media file, or adopts a demuxer context opened elsewhere, and reads container and
 * per-stream facts from it into caller records. LoadFile and AttachContext both run Close first
 * and then RefreshSummary, which caches the file size, the stream counts and the first stream
 * index of each type. The query methods rely on those cached counts and indexes, so the cache
 * matches the context only while the context stays unchanged. Each query starts with CheckLoaded;
 * on failure it resets the caller's record and reports through Report, which both logs the text
 * and keeps it as the last error message. The needed libraries are checked before opening or
 * attaching, and a missing one raises an exception instead of returning false.
 */
#include "probe/AVProbe.h"

#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "engine/runtime/CodecLock.h"
#include "engine/runtime/FFmpegException.h"
#include "engine/runtime/FFmpegLoader.h"
#include "engine/runtime/FileNames.h"
#include "engine/runtime/TextFunctions.h"
#include "probe/ProbeTexts.h"

namespace {

// Returns null when the key is absent, so callers can tell a missing tag from an empty one; flags
// 0 means no prefix matching.
const char* Tag(const AVDictionary* metadata, const char* key) {
  const AVDictionaryEntry* e = ff::av_dict_get(metadata, key, nullptr, 0);
  return e ? e->value : nullptr;
}

std::string TagText(const AVDictionary* metadata, const char* key) {
  const char* value = Tag(metadata, key);
  return value ? std::string(value) : std::string();
}

// The records keep 32-bit bit rates; the libraries count in 64 bits.
int32_t ToInt32(int64_t value) {
  // Clamps instead of truncating: a rate of 3,000,000,000 b/s becomes 2,147,483,647 instead of
  // wrapping to a negative number.
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The facts audio and video records share.
template <class TInfo>
void FillStreamFacts(const AVStream* stream, TInfo& info) {
  // The raw stream-time values are always copied; the microsecond fields are set only when the
  // library knows the value, otherwise they keep the reset record's value.
  info.Language = TagText(stream->metadata, "language");
  info.CodecName = CodecDescription(stream->codecpar, false);
  info.StreamStartTime = stream->start_time;
  if (stream->start_time != AV_NOPTS_VALUE)
    info.StartTime = qv::StreamTimeToMicroseconds(stream->start_time, stream->time_base);
  info.StreamDuration = stream->duration;
  if (stream->duration != AV_NOPTS_VALUE)
    info.Duration = qv::StreamTimeToMicroseconds(stream->duration, stream->time_base);
  info.BitRate = ToInt32(stream->codecpar->bit_rate);
}

}  // namespace

// The qualified call skips virtual dispatch, since the derived part is already gone during base
// destruction; Close frees only a context the probe owns.
TCustomAVProbe::~TCustomAVProbe() { TCustomAVProbe::Close(); }

void TCustomAVProbe::CheckLibraries() {
  static constexpr std::pair<TLibraryKind, const char*> kNeeded[] = {
      {lkAVCodec, "LibAVCodec not loaded."},
      {lkAVFormat, "LibAVFormat not loaded."},
      {lkAVUtil, "LibAVUtil not loaded."},
      {lkSwScale, "LibSwScale not loaded."},
  };
  // Throws on the first missing library in the table's order. Both callers run this before Close,
  // so a throw leaves the probe's current file untouched.
  for (const auto& [kind, message] : kNeeded)
    if (!FFLoader().LibraryLoaded(kind)) throw FFmpegException(message);
}

void TCustomAVProbe::Report(TLogLevel level, const std::string& message) {
  lastErrorMessage_ = message;
  FFLogger()->Log(this, level, message);
}

bool TCustomAVProbe::CheckLoaded() {
  // A non-null formatContext_ is the only test, so an attached context counts as loaded just like
  // an owned one.
  if (formatContext_) return true;
  Report(llWarning, "file not loaded.");
  return false;
}

int TCustomAVProbe::OpenContext(const std::string& fileName, const AVInputFormat* format) {
  // The shared opener allocates the context, so the non-blocking flag
  // travels as the "fflags" format option (it has no named constant there).
  qv::DictPtr options;
  // The "+" prefix tells the option parser to add this flag bit to the default flags instead of
  // replacing them.
  const std::string nonBlocking = "+" + std::to_string(AVFMT_FLAG_NONBLOCK);
  ff::av_dict_set(qv::InOut(options), "fflags", nonBlocking.c_str(), 0);
  // formatContext_ is copied from the owner even on failure, when it may be null; LoadFile then
  // calls Close, which clears both.
  const int rc = qv::OpenInputFile(ownedContext_, fileName, format, qv::InOut(options));
  formatContext_ = ownedContext_.get();
  return rc;
}

bool TCustomAVProbe::LoadFile(const std::string& AFileName, const std::string& AFormatName) {
  CheckLibraries();
  Close();
  const AVInputFormat* format = nullptr;
  // An unknown forced name fails before anything is opened. Close has already run, so the probe is
  // empty, and this message is stored but not logged.
  if (!AFormatName.empty()) {
    format = ff::av_find_input_format(AFormatName.c_str());
    if (!format) {
      lastErrorMessage_ = "Unknown input format: " + AFormatName;
      return false;
    }
  }
  if (const int rc = OpenContext(AFileName, format); rc < 0) {
    Report(llError, ErrorText(AFileName, rc));
    Close();
    return false;
  }
  // The codec lock covers only the stream-info search and is released at the end of the block, so
  // the error path's Close runs outside it.
  int found;
  {
    // Reading stream parameters opens decoders inside the library.
    qv::TCodecLock lock;
    found = ff::avformat_find_stream_info(formatContext_, nullptr);
  }
  // On failure the file that was just opened is closed, so the probe never holds a context without
  // stream parameters.
  if (found < 0) {
    lastErrorMessage_ = AFileName + ": could not find codec parameters";
    Close();
    return false;
  }
  RefreshSummary();
  // Set only after success; Close has already cleared it, so a failed load leaves it empty.
  forcedFormatName_ = AFormatName;
  return true;
}

void TCustomAVProbe::Close() {
  forcedFormatName_.clear();
  // Resetting the owner frees an opened file, while an attached context is only forgotten.
  // RefreshSummary then sees null and sets every count and index to -1.
  ownedContext_.reset();
  formatContext_ = nullptr;
  RefreshSummary();
}

void TCustomAVProbe::AttachContext(AVFormatContext* AContext) {
  CheckLibraries();
  // Closing our own context first would leave the pointer dangling.
  if (AContext && AContext == ownedContext_.get()) return;
  Close();
  formatContext_ = AContext;
  RefreshSummary();
}

int64_t TCustomAVProbe::ProbeFileSize() const {
  // Tries the I/O layer's size first. When that size is 0 or less, it falls back to the file
  // system using the context's url turned back into a file name. For a directory or a missing path
  // the first result stands: a negative library code becomes -1, and 0 stays 0.
  const int64_t size = formatContext_->pb ? ff::avio_size(formatContext_->pb) : -1;
  if (size > 0) return size;
  if (formatContext_->url && *formatContext_->url) {
    const std::filesystem::path file(LibraryToFileName(formatContext_->url));
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
      const auto bytes = std::filesystem::file_size(file, ec);
      return ec ? -1 : static_cast<int64_t>(bytes);
    }
  }
  return size < 0 ? -1 : size;
}

void TCustomAVProbe::RefreshSummary() {
  // Everything starts at -1, so without a context every count and index reads as unknown, not as
  // zero.
  fileSize_ = -1;
  streamCount_ = programCount_ = -1;
  audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = -1;
  firstAudioStreamIndex_ = firstVideoStreamIndex_ = firstSubtitleStreamIndex_ = -1;
  if (!formatContext_) return;

  fileSize_ = ProbeFileSize();
  streamCount_ = static_cast<int32_t>(formatContext_->nb_streams);
  programCount_ = static_cast<int32_t>(formatContext_->nb_programs);
  // With a context, the type counts start at 0. For streams ordered video, audio, audio this gives
  // video 1 with first index 0, and audio 2 with first index 1.
  audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = 0;
  for (int32_t i = 0; i < streamCount_; ++i) {
    auto count = [i](int32_t& counter, int32_t& first) {
      ++counter;
      if (first < 0) first = i;
    };
    switch (formatContext_->streams[i]->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO: count(videoStreamCount_, firstVideoStreamIndex_); break;
      case AVMEDIA_TYPE_AUDIO: count(audioStreamCount_, firstAudioStreamIndex_); break;
      case AVMEDIA_TYPE_SUBTITLE: count(subtitleStreamCount_, firstSubtitleStreamIndex_); break;
      // Data, attachment and other stream types are counted only in streamCount_.
      default: break;
    }
  }
}

bool TCustomAVProbe::GetFileStreamInfo(TFileStreamInfo& AInfo) {
  // The record is reset before the check, so a false return never leaves stale data.
  AInfo = TFileStreamInfo{};
  if (!CheckLoaded()) return false;
  const AVFormatContext* ctx = formatContext_;
  const AVDictionary* tags = ctx->metadata;
  // AV_NOPTS_VALUE becomes -1; otherwise the values stay in the library's AV_TIME_BASE
  // microseconds.
  AInfo.StartTime = ctx->start_time == AV_NOPTS_VALUE ? -1 : ctx->start_time;
  AInfo.Duration = ctx->duration == AV_NOPTS_VALUE ? -1 : ctx->duration;
  AInfo.BitRate = ToInt32(ctx->bit_rate);
  // Time stamp, year, track and author are container tags nowadays.
  AInfo.TimeStamp = qv::ParseTimeStamp(Tag(tags, "creation_time"));
  AInfo.Year = qv::LeadingNumber(Tag(tags, "date"));
  // The "year" tag is tried only when "date" yields 0, for example when "date" is missing.
  if (AInfo.Year == 0) AInfo.Year = qv::LeadingNumber(Tag(tags, "year"));
  AInfo.Track = qv::LeadingNumber(Tag(tags, "track"));
  AInfo.Title = TagText(tags, "title");
  // Uses "author" whenever that tag exists, even with an empty value; otherwise "artist".
  AInfo.Author = Tag(tags, "author") ? TagText(tags, "author") : TagText(tags, "artist");
  AInfo.Copyright = TagText(tags, "copyright");
  AInfo.Comment = TagText(tags, "comment");
  AInfo.Album = TagText(tags, "album");
  AInfo.Genre = TagText(tags, "genre");
  return true;
}

// A negative index takes the cached first stream of the type; a non-negative index must be below
// streamCount_. Either way the stream's type must match: asking for audio at index 2 when stream 2
// is video logs "stream #2 is not audio stream.". Any type other than audio is worded as video in
// the messages.
int32_t TCustomAVProbe::ResolveStream(int32_t index, int mediaType) {
  const bool audio = mediaType == AVMEDIA_TYPE_AUDIO;
  if (index < 0) {
    index = audio ? firstAudioStreamIndex_ : firstVideoStreamIndex_;
    if (index < 0) {
      Report(llError, audio ? "no audio stream." : "no video stream.");
      return -1;
    }
  } else if (index >= streamCount_) {
    Report(llError, "stream index #" + std::to_string(index) + " is invalid.");
    return -1;
  }
  if (formatContext_->streams[index]->codecpar->codec_type != mediaType) {
    Report(llError, "stream #" + std::to_string(index) + (audio ? " is not audio stream." : " is not video stream."));
    return -1;
  }
  return index;
}

bool TCustomAVProbe::GetAudioStreamInfo(int32_t AStreamIndex, TAudioStreamInfo& AInfo) {
  AInfo = TAudioStreamInfo{};
  if (!CheckLoaded()) return false;
  const int32_t index = ResolveStream(AStreamIndex, AVMEDIA_TYPE_AUDIO);
  if (index < 0) return false;
  const AVStream* stream = formatContext_->streams[index];
  const AVCodecParameters* par = stream->codecpar;
  FillStreamFacts(stream, AInfo);
  // The channel count comes from the channel layout; the sample format is the library's raw enum
  // value.
  AInfo.Channels = par->ch_layout.nb_channels;
  AInfo.SampleRate = par->sample_rate;
  AInfo.SampleFormat = par->format;
  return true;
}

bool TCustomAVProbe::GetVideoStreamInfo(int32_t AStreamIndex, TVideoStreamInfo& AInfo) {
  AInfo = TVideoStreamInfo{};
  if (!CheckLoaded()) return false;
  const int32_t index = ResolveStream(AStreamIndex, AVMEDIA_TYPE_VIDEO);
  if (index < 0) return false;
  const AVStream* stream = formatContext_->streams[index];
  const AVCodecParameters* par = stream->codecpar;
  FillStreamFacts(stream, AInfo);
  AInfo.Height = par->height;
  AInfo.Width = par->width;
  // DAR = SAR × width / height; for example, SAR 4:3 at 720×576 gives 4/3 × 720/576 ≈ 1.667. An
  // unset SAR (numerator 0) gives 0 instead of assuming square pixels.
  const AVRational sar = par->sample_aspect_ratio;
  // 0 rather than infinity or NaN when a divisor is 0.
  AInfo.DisplayAspectRatio =
      sar.num == 0 || sar.den == 0 || par->height == 0
          ? 0.0f
          : static_cast<float>(static_cast<double>(sar.num) / sar.den * par->width / par->height);
  AInfo.PixelFormat = par->format;
  // Kept as a rational, so the caller decides how to turn it into a number.
  AInfo.FrameRate = stream->r_frame_rate;
  return true;
}

// Unlike ResolveStream, a negative index is rejected here instead of meaning the first stream.
bool TCustomAVProbe::IsStreamOfType(int32_t index, int mediaType) {
  if (!CheckLoaded()) return false;
  if (index < 0 || index >= streamCount_) {
    Report(llError, "stream index #" + std::to_string(index) + " is invalid.");
    return false;
  }
  return formatContext_->streams[index]->codecpar->codec_type == mediaType;
}

bool TCustomAVProbe::IsAudioStream(int32_t AStreamIndex) { return IsStreamOfType(AStreamIndex, AVMEDIA_TYPE_AUDIO); }

bool TCustomAVProbe::IsVideoStream(int32_t AStreamIndex) { return IsStreamOfType(AStreamIndex, AVMEDIA_TYPE_VIDEO); }

std::string TCustomAVProbe::FileName() {
  if (!CheckLoaded()) return {};
  // The url goes through LibraryToFileName; a null url gives an empty name.
  return formatContext_->url ? LibraryToFileName(formatContext_->url) : std::string();
}

std::string TCustomAVProbe::FormatName() {
  if (!CheckLoaded()) return {};
  return formatContext_->iformat && formatContext_->iformat->name ? formatContext_->iformat->name : "";
}
