/*
 * Implements TTaskOptions' option handling on top of the shared state_ and the generic store
 * generic_. A generic name goes through TranslateLegacyOption into candidate options, and each
 * candidate is tried first as a public option, then as a private option of the codecs and formats
 * that declare it. Free text, presets and target presets all reduce to SetOption and
 * SetGenericOption calls, so each later call overrides earlier ones. MuxerOptions merges muxing
 * fields and generic format options into one dictionary, and AddVideoHook passes split hook
 * arguments to AddFrameHook.
 */
#include "engine/options/TaskOptions.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/options/BuiltinPresets.h"
#include "engine/options/OptionText.h"
#include "engine/runtime/FFmpegException.h"
#include "engine/runtime/FFmpegLoader.h"
#include "engine/transcode/CodecLookup.h"

namespace qv {
namespace {

// The loaded conversion set is checked before any entry point is touched.
void RequireLibraries() {
  // Throws FFmpegException unless the conversion library set is loaded.
  if (!FFLoader().LibrariesLoaded(ConversionLibrarySet))
    throw FFmpegException("The conversion libraries are not loaded.");
}

// Several codecs or formats can share one AVClass, so each class is listed once.
void AddUnique(std::vector<const AVClass*>& classes, const AVClass* c) {
  if (c && std::find(classes.begin(), classes.end(), c) == classes.end()) classes.push_back(c);
}

// The order matters: each value indexes kFrameRates in ApplyTarget.
enum TNorm { nmPAL, nmNTSC, nmFILM };

// Gives a rate in thousandths of a frame per second: 25/1 gives 25000, 30000/1001 gives 29970 and
// 24000/1001 gives 23976.
int64_t RoundThousandths(AVRational rate) {
  return static_cast<int64_t>(std::nearbyint(rate.num * 1000.0 / rate.den));
}

}  // namespace

TTaskOptions::TLibraryCheck::TLibraryCheck() {
  RequireLibraries();
}

TTaskOptions::TTaskOptions() = default;

TTaskOptions::~TTaskOptions() = default;

void TTaskOptions::Log(TLogLevel level, const std::string& message) const {
  FFLogger()->Log(LogSender, level, message);
}

// Every call throws, reporting that no output file has been specified.
void TTaskOptions::NewStream(AVMediaType) {
  throw FFmpegException("At least one output file must be specified");
}

// ---- generic options ------------------------------------------------------

std::vector<const AVClass*> TTaskOptions::PrivateClassesKnowing(const std::string& name) const {
  std::vector<const AVClass*> classes;
  // Per media type: the named encoder and decoder, or, before a codec is
  // named, every codec of that type, so that an option given before the
  // codec is chosen still reaches it.
  const std::pair<AVMediaType, const std::string*> kinds[] = {
      {AVMEDIA_TYPE_VIDEO, &state_.videoCodecName},
      {AVMEDIA_TYPE_AUDIO, &state_.audioCodecName},
      {AVMEDIA_TYPE_SUBTITLE, &state_.subtitleCodecName}};
  // scan marks the media types with no codec name. A single pass over all codecs then collects any
  // codec of those types whose private class declares the option. Named codecs are looked up both
  // as encoder and as decoder.
  bool scan[AVMEDIA_TYPE_NB] = {};
  for (const auto& [type, codecName] : kinds) {
    if (codecName->empty()) {
      scan[type] = true;
      continue;
    }
    for (const AVCodec* c : {FindEncoderByAnyName(*codecName), FindDecoderByAnyName(*codecName)})
      if (c && HasPrivateOption(c->priv_class, name)) AddUnique(classes, c->priv_class);
  }
  void* it = nullptr;
  while (const AVCodec* c = ff::av_codec_iterate(&it))
    if (c->type >= 0 && c->type < AVMEDIA_TYPE_NB && scan[c->type] && HasPrivateOption(c->priv_class, name))
      AddUnique(classes, c->priv_class);

  // A forced format name narrows the search to that one muxer and demuxer. Without one, every
  // muxer and demuxer whose private class declares the option is collected.
  if (!state_.formatName.empty()) {
    if (const AVOutputFormat* f = ff::av_guess_format(state_.formatName.c_str(), nullptr, nullptr))
      if (HasPrivateOption(f->priv_class, name)) AddUnique(classes, f->priv_class);
    if (const AVInputFormat* f = ff::av_find_input_format(state_.formatName.c_str()))
      if (HasPrivateOption(f->priv_class, name)) AddUnique(classes, f->priv_class);
  } else {
    void* m = nullptr;
    while (const AVOutputFormat* f = ff::av_muxer_iterate(&m))
      if (HasPrivateOption(f->priv_class, name)) AddUnique(classes, f->priv_class);
    void* d = nullptr;
    while (const AVInputFormat* f = ff::av_demuxer_iterate(&d))
      if (HasPrivateOption(f->priv_class, name)) AddUnique(classes, f->priv_class);
  }
  return classes;
}

// Private classes are searched only when no public option of that name exists. A rejected public
// value is returned as is and never retried privately.
TGenericResult TTaskOptions::SetOneGeneric(const std::string& name, const std::string& value) {
  const TGenericResult result = generic_.SetPublic(name, value);
  if (result != TGenericResult::NotFound) return result;
  const std::vector<const AVClass*> classes = PrivateClassesKnowing(name);
  if (classes.empty()) return TGenericResult::NotFound;
  return generic_.SetPrivate(name, value, classes);
}

bool TTaskOptions::SetGenericOption(const std::string& rawName, const std::string& rawValue) {
  const std::string name = TrimText(rawName), value = TrimText(rawValue);
  if (name.empty() || value.empty()) return false;
  bool anySet = false;
  // TranslateLegacyOption may turn one name into several actions, and each action's candidates are
  // tried in order until one is known. A rejected value stops at once with false, leaving earlier
  // actions applied.
  for (const TGenericAction& action : TranslateLegacyOption(name, value, legacy_)) {
    TGenericResult result = TGenericResult::NotFound;
    const std::pair<std::string, std::string>* tried = nullptr;
    for (const auto& candidate : action.candidates) {
      tried = &candidate;
      result = SetOneGeneric(candidate.first, candidate.second);
      if (result != TGenericResult::NotFound) break;
    }
    if (result == TGenericResult::Rejected) {
      ff::av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", tried->second.c_str(),
                 tried->first.c_str());
      return false;
    }
    // An unknown required action fails, while an optional one is logged and skipped. tried stays
    // null only when the action has no candidates, hence the second message.
    if (result == TGenericResult::NotFound) {
      if (!action.optional) return false;
      Log(llVerbose,
          tried
              ? FormatText("Option %s=%s (from %s=%s) is not supported here and is skipped",
                           tried->first.c_str(), tried->second.c_str(), name.c_str(), value.c_str())
              : FormatText("Option %s=%s is not supported here and is skipped", name.c_str(), value.c_str()));
      continue;
    }
    anySet = true;
  }
  // After any success the scaler flags are copied back into state_. A nonzero codec "debug" or
  // format "fdebug" raises the logger to debug level.
  if (anySet) {
    state_.swsFlags = generic_.ScalerFlags();
    int64_t codecDebug = 0, formatDebug = 0;
    ff::av_opt_get_int(generic_.Template(ocVideo), "debug", 0, &codecDebug);
    ff::av_opt_get_int(generic_.Template(ocFormat), "fdebug", 0, &formatDebug);
    if (codecDebug || formatDebug) FFLogger()->SetLogLevel(llDebug);
  }
  return true;
}

int TTaskOptions::CopyGenericOptions(TOptionContext source, void* destination, int flags) const {
  return generic_.CopyGenericOptions(source, destination, flags);
}

DictPtr TTaskOptions::GenericOptionsDictionary(TOptionContext source, int flags,
                                               const AVClass* privateClass) const {
  return generic_.Dictionary(source, flags, privateClass);
}

DictPtr TTaskOptions::MuxerOptions(const AVOutputFormat* muxer) const {
  DictPtr dict;
  const AVClass* privateClass = muxer ? muxer->priv_class : nullptr;
  // preload and loop are added only when the muxer's private class declares them. Seconds become
  // microseconds, so the defaults 0.5 and 0.7 give 500000 and 700000. Generic format options are
  // copied last and replace these keys.
  if (HasPrivateOption(privateClass, "preload"))
    ff::av_dict_set_int(InOut(dict), "preload", std::llround(state_.muxPreload * 1000000), 0);
  ff::av_dict_set_int(InOut(dict), "max_delay", std::llround(state_.muxMaxDelay * 1000000), 0);
  if (HasPrivateOption(privateClass, "loop")) ff::av_dict_set_int(InOut(dict), "loop", state_.loopOutput, 0);
  DictPtr generic = generic_.Dictionary(ocFormat, AV_OPT_FLAG_ENCODING_PARAM, privateClass);
  ff::av_dict_copy(InOut(dict), generic.get(), 0);
  return dict;
}

// ---- free text and presets ------------------------------------------------

void TTaskOptions::ApplyOptionText(const std::string& text, bool includeCodecOptions) {
  // The literal token "<CRLF>" becomes a line break, so a single-line text can still carry several
  // options.
  std::string normalised = TrimText(text);
  for (size_t at = 0; (at = normalised.find("<CRLF>", at)) != std::string::npos;)
    normalised.replace(at, 6, "\n");
  for (const std::string& raw : SplitLines(normalised)) {
    const std::string line = TrimText(raw);
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    const std::string name = LowerText(TrimText(line.substr(0, eq)));
    const std::string value = eq == std::string::npos ? std::string() : TrimText(line.substr(eq + 1));
    if (name.empty()) continue;
    // Per-stream names are applied by ApplyOutputOptions and AddExtraStreams.
    static const char* const kPerStream[] = {"newvideo", "newaudio", "newsubtitle", "apre",
                                             "vpre",     "spre",     "vfilters",    "vf"};
    // The names listed here belong to a specific stream and are applied by the per-stream code.
    if (std::find(std::begin(kPerStream), std::end(kPerStream), name) != std::end(kPerStream)) continue;
    // Without codec options, codec names and size are skipped, because ApplyOutputOptions sets
    // them itself at its own step.
    if (!includeCodecOptions && (name == "acodec" || name == "vcodec" || name == "scodec" || name == "s"))
      continue;
    SetOption(name, value);
  }
}

void TTaskOptions::ApplyPreset(const std::string& kind, const std::string& rawValue) {
  const std::string value = TrimText(rawValue);
  if (value.empty()) return;
  std::string display = value;
  const std::string* builtin = nullptr;
  // "fpre" always reads a file. Other kinds try a built-in preset by the bare name, then by codec
  // name, "-" and the name: with videoCodecName "mpeg2video" and value "hq", it tries
  // "mpeg2video-hq", and display then names that composite in errors.
  if (kind != "fpre") {
    builtin = FindBuiltinPreset(value);
    const std::string& codec = kind == "apre"   ? state_.audioCodecName
                               : kind == "vpre" ? state_.videoCodecName
                                                : state_.subtitleCodecName;
    if (!builtin && !codec.empty()) {
      const std::string composite = codec + "-" + value;
      if ((builtin = FindBuiltinPreset(composite))) display = composite;
    }
  }
  std::string text;
  if (builtin) {
    text = *builtin;
  } else {
    std::error_code error;
    std::ifstream file;
    // A value that is not a built-in preset is a file path; a missing or unopenable file throws.
    if (std::filesystem::is_regular_file(value, error)) file.open(value, std::ios::binary);
    if (!file.is_open()) throw FFmpegException(FormatText("Preset \"%s\" not found", value.c_str()));
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  for (const std::string& raw : SplitLines(TrimText(text))) {
    const std::string line = TrimText(raw);
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    const std::string key = eq == std::string::npos ? std::string() : TrimText(line.substr(0, eq));
    const std::string arg = eq == std::string::npos ? std::string() : TrimText(line.substr(eq + 1));
    // Every non-empty line must be key=value with both parts non-empty. Codec keys go through
    // SetOption; any other key must be accepted as a generic option, or the preset throws.
    if (key.empty() || arg.empty())
      throw FFmpegException(FormatText("%s: Invalid syntax: \"%s\"", display.c_str(), line.c_str()));
    const std::string lower = LowerText(key);
    if (lower == "acodec" || lower == "vcodec" || lower == "scodec") {
      SetOption(lower, arg);
    } else if (!SetGenericOption(key, arg)) {
      throw FFmpegException(FormatText("%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"",
                                       display.c_str(), line.c_str(), key.c_str(), arg.c_str()));
    }
  }
}

// ---- target presets -------------------------------------------------------

void TTaskOptions::ApplyTarget(const std::string& target, const std::string& normName,
                               const std::string& fallbackNorm) {
  TNorm norm = nmPAL;
  if (normName == "pal") {
    norm = nmPAL;
  } else if (normName == "ntsc") {
    norm = nmNTSC;
  } else if (normName == "film") {
    norm = nmFILM;
  } else {
    // Without a given norm, the output frame rate decides first, then each valid input video rate
    // in turn. The first match of 25000 (PAL) or of 23976 or 29970 (NTSC) wins. Film is never
    // inferred; it comes only from normName or fallbackNorm.
    if (state_.frameRate.den == 0) throw FFmpegException("frame_rate is invalid.");
    bool decided = false;
    const auto decide = [&](int64_t rate) {
      if (rate == 25000) {
        norm = nmPAL;
        decided = true;
      } else if (rate == 23976 || rate == 29970) {
        norm = nmNTSC;
        decided = true;
      }
    };
    decide(RoundThousandths(state_.frameRate));
    for (AVRational rate : InputVideoFrameRates()) {
      if (decided) break;
      if (rate.num > 0 && rate.den > 0) decide(RoundThousandths(rate));
    }
    if (!decided) norm = fallbackNorm == "film" ? nmFILM : fallbackNorm == "ntsc" ? nmNTSC : nmPAL;
    if (state_.verbose > 0)
      Log(llVerbose, FormatText("Assuming %s for target.", norm == nmPAL ? "PAL" : "NTSC"));
  }

  // Indexed by TNorm: PAL gets 25, NTSC 30000/1001 and film 24000/1001.
  static const char* const kFrameRates[] = {"25", "30000/1001", "24000/1001"};
  const bool pal = norm == nmPAL;
  // An aspect already set is kept; only the unset value 0 is filled.
  const auto assumeAspect = [&](const char* aspect) {
    if (state_.frameAspectRatio != 0) return;
    SetOption("aspect", aspect);
    Log(llInfo, FormatText("Assuming %s for aspect ratio", aspect));
  };
  // Mono becomes stereo and more than two channels are kept, while vcd instead forces exactly two.
  const auto atLeastStereo = [&] {
    if (state_.audioChannels == 1) state_.audioChannels = 2;
  };

  if (target == "vcd" || target == "svcd" || target == "dvd") {
    const bool vcd = target == "vcd", dvd = target == "dvd";
    SetOption("vcodec", vcd ? "mpeg1video" : "mpeg2video");
    SetOption("acodec", dvd ? "ac3" : "mp2");
    SetOption("f", target);
    // svcd is the remaining case. Any norm other than PAL, film included, gets the NTSC line
    // counts, and below also a GOP of 18.
    if (vcd)
      SetOption("s", pal ? "352x288" : "352x240");
    else if (dvd)
      SetOption("s", pal ? "720x576" : "720x480");
    else
      SetOption("s", pal ? "480x576" : "480x480");
    SetOption("r", kFrameRates[norm]);
    SetOption("g", pal ? "15" : "18");
    SetOption("b", vcd ? "1150000" : dvd ? "6000000" : "2040000");
    SetOption("maxrate", vcd ? "1150000" : dvd ? "9000000" : "2516000");
    SetOption("minrate", vcd ? "1150000" : "0");
    SetOption("bufsize", vcd ? "327680" : "1835008");
    if (target == "svcd") SetOption("flags", "+scan_offset");
    SetOption("ab", dvd ? "448000" : "224000");
    state_.audioSampleRate = dvd ? 48000 : 44100;
    if (vcd)
      state_.audioChannels = 2;
    else
      atLeastStereo();
    SetOption("packetsize", dvd ? "2048" : "2324");
    if (vcd) SetOption("muxrate", "1411200");
    if (dvd) SetOption("muxrate", "10080000");
    if (vcd) state_.muxPreload = 0.44;
    assumeAspect(dvd ? "16:9" : "4:3");
  } else if (target == "dv" || target == "dv50") {
    SetOption("f", "dv");
    SetOption("s", pal ? "720x576" : "720x480");
    SetOption("r", kFrameRates[norm]);
    state_.audioSampleRate = 48000;
    state_.audioChannels = 2;
    // dv50 always uses 4:2:2, while plain dv uses 4:2:0 for PAL and 4:1:1 otherwise.
    SetOption("pix_fmt", target == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
  } else {
    throw FFmpegException("Unknown target type");
  }
}

// ---- video hooks ----------------------------------------------------------

std::vector<std::string> SplitHookArguments(const std::string& value) {
  // '|' separates the words when present, else spaces do. Empty words from repeated separators are
  // dropped and at most 254 words are kept. "a||b c" gives "a" and "b c"; "a  b" gives "a" and
  // "b".
  const char separator = value.find('|') != std::string::npos ? '|' : ' ';
  std::vector<std::string> words;
  size_t start = 0;
  while (start <= value.size() && words.size() < 254) {
    size_t end = value.find(separator, start);
    if (end == std::string::npos) end = value.size();
    if (end > start) words.push_back(value.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

void TTaskOptions::AddVideoHook(const std::string& value) {
  if (AddFrameHook(hooks_, SplitHookArguments(value)) != 0)
    throw FFmpegException("Failed to add video hook function: " + value);
  // Set only after AddFrameHook returned 0, since a failure throws first.
  useVideoHooks_ = true;
}

}  // namespace qv
