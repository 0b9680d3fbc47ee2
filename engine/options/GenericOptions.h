// The generic options of a task: options the dispatcher does not know by
// name ("b", "g", "flags", "packetsize", "sws_flags", "coder", ...), written
// into template objects where the libraries check them, with the names that
// were set recorded so that exactly those reach each new codec, format or
// scaler context.
//
// Templates: one codec context per media type (video, audio, data,
// subtitle, attachment), one format context and one scaler context for the
// public option classes; and, for the private options of encoders, decoders,
// muxers and demuxers, one template per private class, made when the first
// option of that class is set.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/runtime/FFPtr.h"

namespace qv {

// The public templates. The first five follow AVMediaType.
enum TOptionContext : int { ocVideo, ocAudio, ocData, ocSubtitle, ocAttachment, ocFormat, ocScaler };
inline constexpr int kOptionContextCount = ocScaler + 1;

// The option flag of a media type (AV_OPT_FLAG_VIDEO_PARAM, ..._AUDIO_PARAM,
// ..._SUBTITLE_PARAM); 0 for any other type.
int MediaTypeFlag(AVMediaType type);
// The codec template of a media type: video, audio or subtitle; data for any
// other type.
TOptionContext OptionContextOf(AVMediaType type);
// Whether a private option class (an encoder's, a muxer's, ...) has an
// option of that name; false without a class.
bool HasPrivateOption(const AVClass* privateClass, const std::string& name);

enum class TGenericResult {
  Set,       // known and accepted
  Rejected,  // known, but the value was refused
  NotFound,  // no template knows the name
};

class TGenericOptions {
 public:
  // Needs libavutil, libavcodec, libavformat and libswscale bound; raises
  // FFmpegException when a template cannot be made.
  TGenericOptions();
  ~TGenericOptions();
  TGenericOptions(const TGenericOptions&) = delete;
  TGenericOptions& operator=(const TGenericOptions&) = delete;

  // Sets an option of the public classes: on every codec template whose
  // media type the option serves, else on the format template, else on the
  // scaler template, else, for a name starting with "a", "v" or "s", the rest
  // of the name on the audio, video or subtitle template. Stops at the first
  // refusal.
  TGenericResult SetPublic(const std::string& name, const std::string& value);
  // Sets a private option on the template of each class in `classes` (each
  // known to have an option of that name). Set when at least one accepted.
  TGenericResult SetPrivate(const std::string& name, const std::string& value,
                            std::span<const AVClass* const> classes);

  // The library object of a public template (an AVCodecContext,
  // AVFormatContext or SwsContext).
  void* Template(TOptionContext context) const;
  // The names set on a public template, in the order first set.
  const std::vector<std::string>& Names(TOptionContext context) const;
  // The template of a private class, or null when nothing was set for it.
  void* PrivateTemplate(const AVClass* privateClass) const;
  // The names set for a private class (empty when none).
  std::vector<std::string> PrivateNames(const AVClass* privateClass) const;

  // The scaler flags of the scaler template ("sws_flags").
  int ScalerFlags() const;

  // Copies every recorded option of a public template whose option flags
  // contain all of `flags` into `destination` (an AVOptions object of the
  // same kind: a new codec, format or scaler context). Returns the number of
  // options copied; a value the destination refuses is skipped.
  int CopyGenericOptions(TOptionContext source, void* destination, int flags) const;
  // The same options as an option dictionary for the open calls
  // (avcodec_open2, avformat_write_header, avformat_open_input), followed by
  // the recorded private options of `privateClass` (the chosen encoder's,
  // muxer's, ...) whose flags contain all of `flags`.
  DictPtr Dictionary(TOptionContext source, int flags, const AVClass* privateClass = nullptr) const;

 private:
  struct TPrivateTemplate;
  struct TTemplateDeleter {
    TOptionContext kind;
    void operator()(void* object) const;
  };
  using TemplatePtr = std::unique_ptr<void, TTemplateDeleter>;

  void Record(std::vector<std::string>& names, const std::string& name);
  TPrivateTemplate* FindPrivate(const AVClass* privateClass) const;
  void AddOption(AVDictionary** dict, void* object, const std::string& name, int flags) const;

  std::vector<TemplatePtr> templates_;  // by TOptionContext
  std::vector<std::string> names_[kOptionContextCount];
  std::vector<std::unique_ptr<TPrivateTemplate>> private_;
};

}  // namespace qv
