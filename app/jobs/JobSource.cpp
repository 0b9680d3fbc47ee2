/*
 * Probes a source file through the conversion engine into a TJobSource, then derives from it and a
 * job record what the job list shows: the add defaults from the settings, the kept length, an
 * output size estimate and the tooltip lines. The size estimate runs the same option build as a
 * conversion (JobInputOptions, JobOutputOptions, then BuildOptions) and sums the video and audio
 * bit rates that build leaves, falling back to the probed facts where it leaves none. The qv
 * helpers pick the row to select after a removal and gather the extension list of the loaded
 * demuxers, which HasExtension searches by binary search, so that list must stay sorted and
 * lower-case.
 */
#include "app/jobs/JobSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "app/jobs/FormatSettings.h"
#include "engine/component/ConvertEngine.h"
#include "engine/runtime/FFApi.h"
#include "engine/runtime/FFmpegLoader.h"
#include "engine/runtime/TextFunctions.h"
#include "presets/PresetFile.h"
#include "settings/SettingsKeys.h"
#include "settings/TextUtil.h"

namespace {

// Folds ASCII letters only; every other byte, including those of non-ASCII names, passes
// unchanged.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The codec's short name of a probe's "name(long name)".
std::string ShortCodecName(const std::string& name) {
  // Without a '(' find gives npos and the whole name is kept; "h264 (H.264)" gives "h264".
  return std::string(qv::Trim(std::string_view(name).substr(0, name.find('('))));
}

// Bits per sample of a PCM encoder name ("pcm_s16le" gives 16); 0 for
// anything else.
int PcmBits(const std::string& codec) {
  // The search starts at index 4, after "pcm_", and tries the widest sizes first, so "pcm_f64le"
  // gives 64 and "pcm_s24be" gives 24.
  if (!codec.starts_with("pcm_")) return 0;
  for (const char* bits : {"64", "32", "24", "16", "8"})
    if (codec.find(bits, 4) != std::string::npos) return std::stoi(bits);
  return 8;  // pcm_alaw, pcm_mulaw
}

// Three decimals, then trailing zeros and a bare point are dropped: 29.97003 gives "29.970" and
// then "29.97", and 25.0 gives "25". The point always stops the zero loop, so the string never
// empties.
std::string RateText(double fps) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", fps);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

std::optional<TJobSource> ProbeJobSource(TCustomConvertEngine& engine, const std::string& path,
                                         std::string* error) {
  // Clearing first makes the new task the only one, so nothing left over from an earlier probe
  // mixes in.
  engine.ClearTasks();
  TInputOptions options;
  options.FileName = path;
  const int task = engine.AddTask(path, &options);
  // A negative task index means the file could not be opened; the message is copied only when the
  // caller passed a pointer.
  if (task < 0) {
    if (error) *error = engine.LastErrorMessage();
    return std::nullopt;
  }
  TJobSource source;
  source.FileName = path;
  // Without an input probe the result still returns, holding the file name and only the unknown
  // values (-1, 0 or empty).
  if (TAVProbe* probe = engine.InputProbe(task, 0)) {
    TFileStreamInfo info;
    if (probe->GetFileStreamInfo(info)) source.Duration = info.Duration;
    source.FileSize = probe->FileSize();
    source.FormatName = probe->FormatName();
    source.Facts = ReadSourceFacts(*probe);
    if (probe->VideoStreamCount() > 0) {
      TVideoStreamInfo v;
      if (probe->GetVideoStreamInfo(probe->FirstVideoStreamIndex(), v)) {
        source.VideoCodec = ShortCodecName(v.CodecName);
        // The rate stays 0 unless both parts of the rational are positive, so av_q2d never divides
        // by zero.
        if (v.FrameRate.num > 0 && v.FrameRate.den > 0) source.FrameRate = av_q2d(v.FrameRate);
      }
    }
    if (probe->AudioStreamCount() > 0) {
      TAudioStreamInfo a;
      if (probe->GetAudioStreamInfo(probe->FirstAudioStreamIndex(), a)) {
        source.AudioCodec = ShortCodecName(a.CodecName);
        source.AudioChannels = a.Channels;
      }
    }
  }
  // Removing and then clearing leaves the engine with no task once the probe is done.
  engine.RemoveTask(task);
  engine.ClearTasks();
  return source;
}

TAddDefaults ReadAddDefaults(const TGlobalObject& global) {
  const qv::IniFile settings = global.Settings();
  TAddDefaults d;
  d.FormatCode = settings.ReadInteger(qv::settings::kSection, qv::settings::kFormatCode,
                                      qv::settings::kDefaultFormatCode);
  const TFormatPreset preset = ReadFormatPreset(global.Presets(), d.FormatCode);
  // The destination's name ends in the format's extension, as Start writes it.
  d.Suffix = "." + preset.FileExt;
  d.ZoomMode = ReadFormatSettings(settings, preset, d.FormatCode).Zoom;
  return d;
}

// The trim length wins even when the duration is unknown. Otherwise a negative trim start counts
// as 0, and a start past the end gives 0: duration 60,000,000 µs with TrimStart 10,000,000 keeps
// 50,000,000.
int64_t KeptMicroseconds(const TlvFilesRecord& record, int64_t durationMicroseconds) {
  if (record.TrimLength > 0) return record.TrimLength;
  if (durationMicroseconds <= 0) return -1;
  return std::max<int64_t>(0, durationMicroseconds - std::max<int64_t>(0, record.TrimStart));
}

int64_t EstimateOutputBytes(const TGlobalObject& global, const TJobSource& source,
                            const TlvFilesRecord& record) {
  // An unknown kept length makes the whole estimate unknown.
  const int64_t kept = KeptMicroseconds(record, source.Duration);
  if (kept < 0) return -1;
  const TAddDefaults defaults = ReadAddDefaults(global);
  TInputOptions input = JobInputOptions(record, source.FileName);
  TOutputOptions output = JobOutputOptions(record, record.OutputFile);
  try {
    // The size question does not change a bit rate; never ask it here.
    BuildOptions(record, defaults.FormatCode, output, source.Facts, input,
                 TBuildEnvironment{global.Settings(), global.Presets(), [] { return true; }});
  } catch (const TJobError&) {
    // A TJobError from the build, such as a crop that leaves no picture or an unreadable volume,
    // makes the size unknown.
    return -1;
  }

  int64_t bitsPerSecond = 0;
  // Video counts only when the build kept it and the source has a video stream. The build's bit
  // rate is used, else the source's, and an unknown rate makes the whole estimate -1.
  if (!output.DisableVideo && source.Facts.VideoStreamCount > 0) {
    const int64_t video = output.VideoBitrate > 0 ? output.VideoBitrate : source.Facts.VideoBitRate;
    if (video <= 0) return -1;
    bitsPerSecond += video;
  }
  if (!output.DisableAudio && !source.AudioCodec.empty()) {
    int64_t audio = output.AudioBitrate;
    // PCM is sized from its sample format, using the output's codec or, when the build left that
    // empty, the source's: pcm_s16le at 48000 Hz in stereo gives 48000 * 2 * 16 = 1,536,000 bit/s.
    // Other codecs take the build's bit rate, else the source's.
    if (const int bits = PcmBits(output.AudioCodec.empty() ? source.AudioCodec : output.AudioCodec)) {
      const int64_t rate = output.AudioSampleRate > 0 ? output.AudioSampleRate : source.Facts.AudioSampleRate;
      const int64_t channels = output.AudioChannels > 0 ? output.AudioChannels : source.AudioChannels;
      audio = rate > 0 && channels > 0 ? rate * channels * bits : -1;
    } else if (audio <= 0) {
      audio = source.Facts.AudioBitRate;
    }
    if (audio <= 0) return -1;
    bitsPerSecond += audio;
  }
  if (bitsPerSecond <= 0) return -1;
  // Bits per second / 8 gives bytes per second; kept µs / 1e6 gives seconds. For example,
  // 1,536,000 bit/s kept for 50,000,000 µs gives 192,000 * 50 = 9,600,000 bytes.
  return static_cast<int64_t>(
      std::llround(static_cast<double>(bitsPerSecond) / 8.0 * static_cast<double>(kept) / 1e6));
}

std::vector<std::string> JobToolTipLines(const TJobSource& source, const std::string& outputFile,
                                         int64_t estimatedBytes) {
  std::vector<std::string> lines;
  lines.push_back(source.FileName);
  std::string file;
  // The second line joins the known parts with ", ". The length always appears, in whole seconds
  // truncated, or as "length unknown".
  if (source.FileSize >= 0) file = SizeText(source.FileSize);
  if (!source.FormatName.empty()) file += (file.empty() ? "" : ", ") + source.FormatName;
  file += (file.empty() ? "" : ", ") +
          (source.Duration > 0 ? FormatSeconds(source.Duration / 1000000) : std::string("length unknown"));
  lines.push_back(file);
  if (source.Facts.VideoStreamCount > 0) {
    std::string video = "Video: " + (source.VideoCodec.empty() ? std::string("unknown") : source.VideoCodec);
    if (source.Facts.Width > 0 && source.Facts.Height > 0)
      video += ", " + std::to_string(source.Facts.Width) + "x" + std::to_string(source.Facts.Height);
    if (source.FrameRate > 0) video += ", " + RateText(source.FrameRate) + " fps";
    if (source.Facts.VideoBitRate > 0)
      video += ", " + std::to_string(source.Facts.VideoBitRate / 1000) + " kbit/s";
    lines.push_back(video);
  }
  if (!source.AudioCodec.empty()) {
    std::string audio = "Audio: " + source.AudioCodec;
    if (source.Facts.AudioSampleRate > 0)
      audio += ", " + std::to_string(source.Facts.AudioSampleRate) + " Hz";
    if (source.AudioChannels > 0)
      audio += ", " + (source.AudioChannels == 1   ? std::string("mono")
                       : source.AudioChannels == 2 ? std::string("stereo")
                                                   : std::to_string(source.AudioChannels) + " channels");
    if (source.Facts.AudioBitRate > 0)
      audio += ", " + std::to_string(source.Facts.AudioBitRate / 1000) + " kbit/s";
    lines.push_back(audio);
  }
  // This line is added when the probe found neither a video stream nor an audio codec name.
  if (source.Facts.VideoStreamCount <= 0 && source.AudioCodec.empty())
    lines.push_back("No video or audio stream");
  if (!outputFile.empty()) lines.push_back("Destination: " + outputFile);
  if (estimatedBytes >= 0) lines.push_back("Estimated output size: about " + SizeText(estimatedBytes));
  return lines;
}

namespace qv {

// Removing row 4 from a list that now has 4 rows gives 3, and removing row 1 gives 1. The count
// check keeps the clamp's upper bound from falling below its lower bound.
int RowAfterRemoval(int removed, int count) {
  if (count <= 0) return -1;
  return std::clamp(removed, 0, count - 1);
}

std::vector<std::string> DemuxerExtensions() {
  // No list is built until the conversion libraries are loaded.
  if (!FFLoader().LibrariesLoaded(ConversionLibrarySet)) return {};
  // Formats the demuxers recognise by their content name no extension of
  // their own: the usual ones, when their demuxer is there.
  static constexpr std::pair<const char*, const char*> kByContent[] = {
      {"mpg", "mpeg"},      {"mpeg", "mpeg"}, {"vob", "mpeg"},
      {"m2v", "mpegvideo"}, {"ts", "mpegts"}, {"m2ts", "mpegts"},
      {"mts", "mpegts"},    {"wav", "wav"},   {"w64", "w64"},
      {"wmv", "asf"},       {"wma", "asf"},   {"asf", "asf"},
      {"rm", "rm"},         {"rmvb", "rm"},   {"ra", "rm"},
      {"au", "au"},         {"aif", "aiff"},  {"aiff", "aiff"},
      {"mxf", "mxf"},       {"amr", "amr"},   {"ogv", "ogg"},
      {"oga", "ogg"},       {"opus", "ogg"},  {"caf", "caf"},
      {"voc", "voc"},       {"divx", "avi"},  {"swf", "swf"},
      {"gxf", "gxf"},       {"wtv", "wtv"},   {"3gpp", "mov,mp4,m4a,3gp,3g2,mj2"}};
  // Names the demuxers give to texts, subtitles and still pictures, or
  // that say nothing about the content: none of them is a clip to convert.
  static const std::set<std::string> kNotClips = {"ans",  "art",  "asc", "diz", "ice", "nfo", "txt",  "vt",
                                                  "aqt",  "sub",  "srt", "ass", "ssa", "vtt", "idx",  "smi",
                                                  "sami", "rt",   "pjs", "stl", "scc", "sup", "mpl2", "mcc",
                                                  "jss",  "avif", "j2k", "mpo", "ppm", "dat", "bit",  "v"};
  std::set<std::string> found{"mov", "qt"};
  for (const auto& [ext, demuxer] : kByContent)
    if (ff::av_find_input_format(demuxer)) found.insert(ext);
  void* opaque = nullptr;
  // The opaque pointer is the iteration cursor over every registered demuxer. A demuxer's
  // extensions field is a comma list and may be null.
  while (const AVInputFormat* f = ff::av_demuxer_iterate(&opaque)) {
    if (!f->extensions) continue;
    std::string_view list = f->extensions;
    while (!list.empty()) {
      const size_t comma = list.find(',');
      // Each item is trimmed and lower-cased. Empty items, such as those from ",,", are skipped by
      // the check below.
      const std::string ext = Lower(std::string(Trim(list.substr(0, comma))));
      // Plain names only: the dialog's patterns must not gain wildcards.
      if (!ext.empty() && !kNotClips.contains(ext) && std::all_of(ext.begin(), ext.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
          }))
        found.insert(ext);
      // The last item has no comma after it.
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  // The std::set gives the sorted, duplicate-free order that HasExtension's binary_search needs.
  return {found.begin(), found.end()};
}

bool HasExtension(const std::string& fileName, const std::vector<std::string>& extensions) {
  // extension() keeps the leading dot and looks only at the last one: "clip.MP4" gives "mp4",
  // "a.tar.gz" gives "gz", and both "name" and "name." fail the size check.
  std::string ext = std::filesystem::path(fileName).extension().string();
  if (ext.size() < 2) return false;
  ext = Lower(ext.substr(1));
  return std::binary_search(extensions.begin(), extensions.end(), ext);
}

}  // namespace qv
