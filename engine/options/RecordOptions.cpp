// How the component's TInputOptions and TOutputOptions become options, and
// in which order: each later step overrides an earlier one.
#include <cmath>
#include <ctime>

#include "engine/options/OptionText.h"
#include "engine/options/TaskOptions.h"
#include "engine/runtime/FFmpegException.h"

namespace qv {
namespace {

// Days from 1899-12-30 (day 0 of the date-time values) to 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;

// Maps a per-stream option name to the plan's default field, and gives nullptr for any other name.
// ApplyOutputOptions uses it to keep only these names, and every name AddExtraStreams passes to
// TakeEntry is one of them.
std::string* PlanDefault(TOutputPlan& plan, const std::string& name) {
  if (name == "acodec") return &plan.acodec;
  if (name == "vcodec") return &plan.vcodec;
  if (name == "scodec") return &plan.scodec;
  if (name == "apre") return &plan.apre;
  if (name == "vpre") return &plan.vpre;
  if (name == "spre") return &plan.spre;
  if (name == "s") return &plan.s;
  if (name == "vf") return &plan.vf;
  return nullptr;
}

// The first per-stream entry of that name, removed from the list, else the
// default.
std::string TakeEntry(TOutputPlan& plan, const std::string& name) {
  // Removing the match lets successive extra streams of one kind consume successive entries. With
  // perStream holding vcodec=a then vcodec=b, the first newvideo gets a, the second gets b, and a
  // third falls back to plan.vcodec.
  for (auto it = plan.perStream.begin(); it != plan.perStream.end(); ++it) {
    if (it->first != name) continue;
    std::string value = it->second;
    plan.perStream.erase(it);
    return value;
  }
  return *PlanDefault(plan, name);
}

}  // namespace

// dateTime counts days from day 0, with the fraction as time of day; tzset first fills timezone
// from the environment. Example: 25569.5 in a zone one hour east of UTC (timezone = -3600) gives
// 0.5 * 86400 - 3600 = 39600, which is local noon as 11:00 UTC.
int64_t LocalDateTimeToUnixSeconds(double dateTime) {
  ::tzset();
  // `timezone` is the standard offset west of UTC in seconds (UTC = local +
  // offset); the daylight-saving offset is deliberately not applied.
  return static_cast<int64_t>(std::nearbyint((dateTime - kUnixEpochDays) * 86400.0 + ::timezone));
}

// The extra options run first, codec names and size included, so the record's format, start time
// and program id override them. StartTime is stored directly unless it is AV_NOPTS_VALUE or
// negative. ProgramID 0 is still passed on.
void TTaskOptions::ApplyInputOptions(const TInputOptions& options) {
  ApplyOptionText(options.ExtOptions, true);
  if (!options.FileFormat.empty()) SetOption("f", options.FileFormat);
  if (options.StartTime != AV_NOPTS_VALUE && options.StartTime >= 0) state_.startTime = options.StartTime;
  if (options.ProgramID >= 0) SetOption("programid", std::to_string(options.ProgramID));
}

TOutputPlan TTaskOptions::ApplyOutputOptions(const TOutputOptions& options) {
  // 1. Defaults from the record, completed by the extra options' per-stream
  // names; those names are also kept in order for the extra streams.
  TOutputPlan plan{options.AudioCodec,  options.VideoCodec,     options.SubtitleCodec, options.AudioPreset,
                   options.VideoPreset, options.SubtitlePreset, options.FrameSize,     options.VideoFilters};
  // Lines without "=" get an empty value. Such lines are kept only for newaudio, newvideo and
  // newsubtitle; every other name needs a value and a PlanDefault field to be recorded.
  for (const std::string& raw : SplitLines(TrimText(options.ExtOptions))) {
    const std::string line = TrimText(raw);
    const size_t eq = line.find('=');
    std::string name = LowerText(TrimText(line.substr(0, eq)));
    const std::string value = eq == std::string::npos ? std::string() : TrimText(line.substr(eq + 1));
    if (name == "newaudio" || name == "newvideo" || name == "newsubtitle") {
      plan.newStreams.push_back(name);
      continue;
    }
    if (name == "vfilters") name = "vf";
    std::string* def = PlanDefault(plan, name);
    if (!def || value.empty()) continue;
    plan.perStream.emplace_back(name, value);
    // A record field wins; the first extra entry of a name only fills a default the record left
    // empty.
    if (def->empty()) *def = value;
  }

  // 2. The target preset.
  if (options.Target != 0) {
    static const char* const kTargets[] = {"vcd", "svcd", "dvd"};
    // Target 1 to 3 selects vcd, svcd or dvd. TargetNorm 1 and 2 force PAL and NTSC; any other
    // value lets ApplyTarget infer the norm, falling back to TargetDefaultNorm (1 PAL, else NTSC).
    if (options.Target < 1 || options.Target > 3) throw FFmpegException("Unknown target type");
    const char* norm = options.TargetNorm == 1 ? "pal" : options.TargetNorm == 2 ? "ntsc" : "auto";
    ApplyTarget(kTargets[options.Target - 1], norm, options.TargetDefaultNorm == 1 ? "pal" : "ntsc");
  }

  // 3. Codecs, then their presets.
  for (const auto& [name, value] : {std::pair{"acodec", &plan.acodec}, std::pair{"vcodec", &plan.vcodec},
                                    std::pair{"scodec", &plan.scodec}})
    if (!value->empty()) SetOption(name, *value);
  // Presets come after the codecs because ApplyPreset also looks up a built-in preset named after
  // the chosen codec.
  ApplyPreset("apre", plan.apre);
  ApplyPreset("vpre", plan.vpre);
  ApplyPreset("spre", plan.spre);

  // 4. The extra options, without codec names and size.
  ApplyOptionText(options.ExtOptions, false);

  // 5. The record's own fields.
  ApplyOutputFields(options);

  // 6. Size and filters.
  if (!plan.s.empty()) SetOption("s", plan.s);
  // Size and filters go last so that they override a size set by the target or the extra options.
  if (!plan.vf.empty()) SetOption("vf", plan.vf);
  return plan;
}

void TTaskOptions::ApplyOutputFields(const TOutputOptions& o) {
  // These helpers skip zero or negative numbers, empty strings and false flags, so an unset record
  // field leaves earlier values alone.
  const auto positive = [&](const char* name, int value) {
    if (value > 0) SetOption(name, std::to_string(value));
  };
  const auto text = [&](const char* name, const std::string& value) {
    if (!value.empty()) SetOption(name, value);
  };
  const auto flag = [&](const char* name, bool value) {
    if (value) SetOption(name, "1");
  };

  text("f", o.FileFormat);
  positive("packetsize", o.PacketSize);
  positive("muxrate", o.MuxRate);
  // FloatText keeps a float 0.7 as "0.7" rather than the digits of its widened double.
  if (o.MuxDelay > 0) SetOption("muxdelay", FloatText(o.MuxDelay));
  if (o.MuxPreload > 0) SetOption("muxpreload", FloatText(o.MuxPreload));

  flag("an", o.DisableAudio);
  if (o.Volume >= 0) SetOption("vol", std::to_string(o.Volume));
  positive("ac", o.AudioChannels);
  positive("ar", o.AudioSampleRate);
  positive("ab", o.AudioBitrate);
  positive("abt", o.AudioBitrateTolerance);
  // Languages, the sync methods and isync are set unconditionally, so they always replace values
  // from the target or the extra options.
  SetOption("alang", o.AudioLanguage);
  SetOption("async", std::to_string(o.AudioSync));
  text("atag", o.AudioTag);

  flag("vn", o.DisableVideo);
  text("r", o.FrameRate);
  text("aspect", o.AspectRatio);
  positive("croptop", o.CropTop);
  positive("cropbottom", o.CropBottom);
  positive("cropleft", o.CropLeft);
  positive("cropright", o.CropRight);
  positive("g", o.GopSize);
  positive("vb", o.VideoBitrate);
  positive("maxrate", o.VideoMaxRate);
  positive("minrate", o.VideoMinRate);
  positive("bt", o.VideoBitrateTolerance);
  positive("bufsize", o.VideoBufSize);
  SetOption("vsync", std::to_string(o.VideoSync));
  text("vtag", o.VideoTag);
  SetOption("vlang", o.VideoLanguage);

  flag("sn", o.DisableSubtitle);
  SetOption("slang", o.SubtitleLanguage);

  SetOption("isync", o.InputSync ? "1" : "0");
  flag("copyts", o.CopyTimestamps);
  if (o.StartTime != AV_NOPTS_VALUE && o.StartTime > 0) state_.startTime = o.StartTime;
  // A positive recording time also becomes the progress total, replacing the -1 unknown default.
  if (o.RecordingTime != AV_NOPTS_VALUE && o.RecordingTime > 0) {
    state_.recordingTime = o.RecordingTime;
    state_.totalDuration = o.RecordingTime;
  }

  const TStreamInfo& m = o.Metadata;
  // TimeStamp 0 stamps the current time, and a positive value is converted from local date-time. A
  // negative value leaves the timestamp untouched.
  if (m.TimeStamp == 0)
    state_.recordingTimestamp = std::time(nullptr);
  else if (m.TimeStamp > 0)
    state_.recordingTimestamp = LocalDateTimeToUnixSeconds(m.TimeStamp);
  if (m.Year > 0) state_.metadata.emplace_back("year", std::to_string(m.Year));
  if (m.Track > 0) state_.metadata.emplace_back("track", std::to_string(m.Track));
  for (const auto& [key, value] :
       {std::pair{"title", &m.Title}, std::pair{"author", &m.Author}, std::pair{"copyright", &m.Copyright},
        std::pair{"comment", &m.Comment}, std::pair{"album", &m.Album}, std::pair{"genre", &m.Genre}})
    if (!value->empty()) state_.metadata.emplace_back(key, *value);
}

void TTaskOptions::AddExtraStreams(TOutputPlan& plan) {
  for (const std::string& kind : plan.newStreams) {
    if (kind == "newaudio") {
      const std::string codec = TakeEntry(plan, "acodec"), preset = TakeEntry(plan, "apre");
      if (!codec.empty()) SetOption("acodec", codec);
      ApplyPreset("apre", preset);
    } else if (kind == "newvideo") {
      const std::string codec = TakeEntry(plan, "vcodec"), preset = TakeEntry(plan, "vpre");
      const std::string size = TakeEntry(plan, "s"), filters = TakeEntry(plan, "vf");
      if (!codec.empty()) SetOption("vcodec", codec);
      ApplyPreset("vpre", preset);
      if (!size.empty()) SetOption("s", size);
      if (!filters.empty()) SetOption("vf", filters);
    } else {
      const std::string codec = TakeEntry(plan, "scodec"), preset = TakeEntry(plan, "spre");
      if (!codec.empty()) SetOption("scodec", codec);
      ApplyPreset("spre", preset);
    }
    // Codec, preset, size and filters are set before the stream-creating option so that the stream
    // it creates picks them up. Streams are created in the order their lines appeared.
    SetOption(kind, "");
  }
}

}  // namespace qv
