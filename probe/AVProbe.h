// The media probe: container and stream facts of one media file as plain
// records and as a multi-line description text.
//
// A probe either opens a file itself (LoadFile: it owns the demuxer context
// and closes it) or describes a context another component opened
// (AttachContext: it only reads it and never closes it). One thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "engine/runtime/FFBaseComponent.h"
#include "engine/runtime/FFLogger.h"
#include "engine/runtime/FFPtr.h"
#include "probe/StreamInfo.h"

class TCustomAVProbe : public TFFBaseComponent {
 public:
  TCustomAVProbe() = default;
  // Closes the file (an attached context is left to its owner).
  ~TCustomAVProbe() override;

  // Opens and reads a file; AFormatName forces a demuxer (empty: detect).
  // Returns false with LastErrorMessage set and the probe empty on failure.
  // Raises FFmpegException when a needed library is not loaded.
  bool LoadFile(const std::string& AFileName, const std::string& AFormatName = "");
  // Recomputes FileSize, the counts and the first stream indexes.
  virtual void RefreshSummary();
  // Describes a context the caller opened and keeps open while the probe
  // uses it. Raises FFmpegException when a needed library is not loaded.
  virtual void AttachContext(AVFormatContext* AContext);
  // Releases the file (closes it when the probe opened it).
  virtual void Close();

  // Fill the caller's record; false (record reset, message logged) without a
  // file or with an unusable index. A negative index means the first stream
  // of the wanted type.
  bool GetFileStreamInfo(TFileStreamInfo& AInfo);
  bool GetAudioStreamInfo(int32_t AStreamIndex, TAudioStreamInfo& AInfo);
  bool GetVideoStreamInfo(int32_t AStreamIndex, TVideoStreamInfo& AInfo);
  bool IsAudioStream(int32_t AStreamIndex);
  bool IsVideoStream(int32_t AStreamIndex);

  // The name of the open file as the caller gave it; empty without a file.
  std::string FileName();
  // The demuxer's short name; empty without a file.
  std::string FormatName();
  // The description text, every line ended by CR LF; empty without a file.
  std::string FormatInfoText();

  AVFormatContext* FormatContext() const { return formatContext_; }
  bool OwnsContext() const { return ownedContext_ != nullptr; }
  const std::string& LastErrorMessage() const { return lastErrorMessage_; }
  const std::string& ForcedFormatName() const { return forcedFormatName_; }
  int64_t FileSize() const { return fileSize_; }
  int32_t StreamCount() const { return streamCount_; }
  int32_t ProgramCount() const { return programCount_; }
  int32_t AudioStreamCount() const { return audioStreamCount_; }
  int32_t VideoStreamCount() const { return videoStreamCount_; }
  int32_t SubtitleStreamCount() const { return subtitleStreamCount_; }
  int32_t FirstAudioStreamIndex() const { return firstAudioStreamIndex_; }
  int32_t FirstVideoStreamIndex() const { return firstVideoStreamIndex_; }
  int32_t FirstSubtitleStreamIndex() const { return firstSubtitleStreamIndex_; }

 private:
  static void CheckLibraries();
  // Opens the file into formatContext_ (0 or a negative library error code).
  int OpenContext(const std::string& fileName, const AVInputFormat* format);
  // Logs a message and keeps it as LastErrorMessage.
  void Report(TLogLevel level, const std::string& message);
  // Whether a file is loaded; logs "file not loaded." when not.
  bool CheckLoaded();
  // Resolves a stream index for a typed query (see GetAudioStreamInfo);
  // -1 after logging why there is none.
  int32_t ResolveStream(int32_t index, int mediaType);
  bool IsStreamOfType(int32_t index, int mediaType);
  int64_t ProbeFileSize() const;

  // Parts of the description text.
  void AddMetadataLines(std::string& text, const AVDictionary* metadata, const char* indent) const;
  void AddStreamLines(std::string& text, int32_t index) const;

  // The described context; ownedContext_ holds it too when the probe opened it.
  AVFormatContext* formatContext_ = nullptr;
  qv::InputContextPtr ownedContext_;
  std::string lastErrorMessage_;
  std::string forcedFormatName_;
  int64_t fileSize_ = -1;
  int32_t streamCount_ = -1;
  int32_t programCount_ = -1;
  int32_t audioStreamCount_ = -1;
  int32_t videoStreamCount_ = -1;
  int32_t subtitleStreamCount_ = -1;
  int32_t firstAudioStreamIndex_ = -1;
  int32_t firstVideoStreamIndex_ = -1;
  int32_t firstSubtitleStreamIndex_ = -1;
};

class TAVProbe final : public TCustomAVProbe {
 public:
  using TCustomAVProbe::TCustomAVProbe;
};
