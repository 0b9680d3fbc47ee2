// The option language of a conversion task: the dispatcher that applies one
// named option to the task's option state, the generic options, presets,
// target presets, free-text option lists and the order in which the
// component's input and output records are applied.
//
// The transcoder of a task derives from TTaskOptions and overrides the
// hooks at the bottom (output files, new streams, opened inputs). Every
// failure raises FFmpegException with the text the user sees.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/options/EngineRecords.h"
#include "engine/options/GenericOptions.h"
#include "engine/options/LegacyOptions.h"
#include "engine/options/OptionState.h"
#include "engine/runtime/FFLogger.h"
#include "engine/runtime/FrameHook.h"

namespace qv {

// What an output record asks for beyond its own fields: the default codec,
// preset, size and filter names, the per-stream names of its extra options
// and the extra streams, in the order given.
struct TOutputPlan {
  std::string acodec, vcodec, scodec, apre, vpre, spre, s, vf;
  // ("acodec", "mp2"), ("vpre", "fast"), ...: every non-empty codec, preset,
  // size or filter line of the extra options ("vfilters" recorded as "vf").
  std::vector<std::pair<std::string, std::string>> perStream;
  // "newaudio", "newvideo", "newsubtitle" lines in order.
  std::vector<std::string> newStreams;
};

class TTaskOptions {
 public:
  // Sets up the default option state and the option templates. Raises
  // FFmpegException when the conversion libraries are not loaded.
  TTaskOptions();
  virtual ~TTaskOptions();
  TTaskOptions(const TTaskOptions&) = delete;
  TTaskOptions& operator=(const TTaskOptions&) = delete;

  TOptionState& State() { return state_; }
  const TOptionState& State() const { return state_; }
  TGenericOptions& Generic() { return generic_; }
  const TGenericOptions& Generic() const { return generic_; }
  // The video hook plug-ins added by "vhook", and whether any was added.
  TFrameHookChain& HookChain() { return hooks_; }
  bool UseVideoHooks() const { return useVideoHooks_; }

  // Applies one option. Names are compared exactly; a name the dispatcher
  // does not know is a generic option, and an unknown one has no effect.
  void SetOption(const std::string& name, const std::string& value);
  // Applies a free-text list of name=value lines. Codec names and "s" are
  // applied only with includeCodecOptions (the input side); per-stream names
  // (presets, filters, new streams) are left to ApplyOutputOptions.
  void ApplyOptionText(const std::string& text, bool includeCodecOptions);
  // "apre", "vpre", "spre" (built-in table, then codec-name + "-" + value,
  // then a file) or "fpre" (a file).
  void ApplyPreset(const std::string& kind, const std::string& value);
  // target: "vcd", "svcd", "dvd", "dv", "dv50"; norm: "pal", "ntsc", "film",
  // anything else detects it from the frame rates; fallbackNorm decides
  // when detection fails.
  void ApplyTarget(const std::string& target, const std::string& norm, const std::string& fallbackNorm);
  // Sets an option of the libraries by name, translating names and values of
  // the older library generation. False when no library option of that name
  // exists or a value was refused (logged).
  bool SetGenericOption(const std::string& name, const std::string& value);

  // The recorded generic options of a template whose flags contain all of
  // `flags`, copied into a new context, or as the dictionary of an open call
  // together with the private options of the chosen encoder, decoder, muxer
  // or demuxer (privateClass).
  int CopyGenericOptions(TOptionContext source, void* destination, int flags) const;
  DictPtr GenericOptionsDictionary(TOptionContext source, int flags,
                                   const AVClass* privateClass = nullptr) const;
  // Everything an output file's avformat_write_header needs: the mux preload
  // and maximum delay, the loop count for muxers that loop, then the recorded
  // generic options for encoding (so that these win).
  DictPtr MuxerOptions(const AVOutputFormat* muxer) const;

  // AddTask's options: the extra options (codec options included), then
  // FileFormat, StartTime and ProgramID.
  void ApplyInputOptions(const TInputOptions& options);
  // SetOutputFile's options up to the creation of the output file: defaults,
  // target, codecs and presets, the extra options, the record's fields, size
  // and filters. Returns what AddExtraStreams needs after the file exists.
  TOutputPlan ApplyOutputOptions(const TOutputOptions& options);
  // Adds the streams of the plan's "newaudio", "newvideo", "newsubtitle"
  // lines, each with its codec, preset, size and filter.
  void AddExtraStreams(TOutputPlan& plan);

  // Messages of the option layer go to the process logger with this sender.
  void Log(TLogLevel level, const std::string& message) const;
  const void* LogSender = this;

 protected:
  // The number of output files created so far; "newvideo" and its relatives
  // need one.
  virtual int OutputFileCount() const { return 0; }
  // Adds a stream of that type to the last output file.
  virtual void NewStream(AVMediaType type);
  // The frame rates of the video streams of the inputs opened so far, in
  // order; the target presets use them to detect the norm.
  virtual std::vector<AVRational> InputVideoFrameRates() const { return {}; }

 private:
  friend struct TOptionDispatch;
  TGenericResult SetOneGeneric(const std::string& name, const std::string& value);
  std::vector<const AVClass*> PrivateClassesKnowing(const std::string& name) const;
  void AddVideoHook(const std::string& value);
  void ApplyOutputFields(const TOutputOptions& options);

  // Runs first: nothing below may touch the libraries unless they are loaded.
  struct TLibraryCheck {
    TLibraryCheck();
  } check_;
  TOptionState state_;
  TGenericOptions generic_;
  TLegacyState legacy_;
  TFrameHookChain hooks_;
  bool useVideoHooks_ = false;
};

// The words of a "vhook" value: split at vertical bars when it has one
// (spaces then stay inside the words), else at spaces; empty words dropped,
// at most 254 words.
std::vector<std::string> SplitHookArguments(const std::string& value);

// Seconds since 1970 (UTC) of a local date-time in days since 1899-12-30,
// with the time zone's standard offset and no daylight-saving adjustment.
int64_t LocalDateTimeToUnixSeconds(double dateTime);

}  // namespace qv
