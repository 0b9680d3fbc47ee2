/*
 * Turns a batch's checked job rows into engine tasks. Begin sets the worker priority from the
 * settings and clears the engine's tasks and this object's bookkeeping. PrepareRow picks a unique
 * output name and probes the source, then builds the input and output options from the record, the
 * format preset and the settings. It lays the user's extra option lines over them before adding
 * the task and its output. Each extra line clears the record field its option also sets and is
 * appended to ExtOptions, and PrepareRows maps each task index back to its row.
 */
#include "app/jobs/BatchStart.h"

#include <cstdint>

#include "app/core/OutputFolders.h"
#include "app/jobs/FormatSettings.h"
#include "engine/component/ConvertEngine.h"
#include "presets/FormatCatalog.h"
#include "presets/PresetFile.h"
#include "settings/SettingsKeys.h"
#include "settings/TextUtil.h"

namespace {

void AppendLine(std::string& text, const std::string& line) {
  // Example: "a=1" then "b=2" gives "a=1\nb=2"; a newline is put in front of each line after the
  // first, never after the last.
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += line;
}

std::string NameOf(const std::string& line) {
  // The name is the trimmed text before the first '='; a line without '=' is all name.
  return std::string(qv::Trim(std::string_view(line).substr(0, line.find('='))));
}
std::string ValueOf(const std::string& line) {
  // Only the first '=' splits, so "metadata=title=X" has the value "title=X"; a line without '='
  // has an empty value.
  const size_t eq = line.find('=');
  return eq == std::string::npos ? std::string()
                                 : std::string(qv::Trim(std::string_view(line).substr(eq + 1)));
}

void ClearPictureSettings(TOutputOptions& o, bool crops) {
  o.FrameSize.clear();
  o.VideoFilters.clear();
  o.AspectRatio.clear();
  o.FrameRate.clear();
  o.VideoBitrate = -1;
  // A codec copy clears the crops too; a target keeps them.
  if (crops) o.CropTop = o.CropBottom = o.CropLeft = o.CropRight = -1;
}

void ClearSoundSettings(TOutputOptions& o) {
  o.AudioSampleRate = o.AudioChannels = o.AudioBitrate = o.Volume = -1;
}

// The record fields the engine assigns on every task, whatever their value:
// a line for one of them puts its value into the field, so the engine's
// assignment repeats the line instead of undoing it. A value the engine
// cannot read stays only in the line, which then fails the task with the
// engine's message. True when the name is one of them.
bool TakeAlwaysAssigned(TOutputOptions& o, const std::string& name, const std::string& value) {
  if (name == "async" || name == "vsync") {
    // A value that is not an integer, or is outside the int range, leaves the field unchanged.
    if (const auto n = qv::ParseInteger(value); n && *n >= INT32_MIN && *n <= INT32_MAX)
      (name == "async" ? o.AudioSync : o.VideoSync) = static_cast<int>(*n);
  } else if (name == "alang") {
    o.AudioLanguage = value;
  } else if (name == "vlang") {
    o.VideoLanguage = value;
  } else if (name == "slang") {
    o.SubtitleLanguage = value;
  } else if (name == "isync") {
    // Any value other than exactly "0", including an empty one, turns input sync on.
    o.InputSync = value != "0";
  } else {
    return false;
  }
  return true;
}

// "metadata=KEY=VALUE" for a key the record's metadata also sets.
void ClearMetadataField(TStreamInfo& m, const std::string& value) {
  // Example: "metadata=title=My clip" gives the key "title" and clears Title; unknown keys leave
  // the metadata alone.
  const std::string_view key = qv::Trim(std::string_view(value).substr(0, value.find('=')));
  if (key == "title")
    m.Title.clear();
  else if (key == "author")
    m.Author.clear();
  else if (key == "copyright")
    m.Copyright.clear();
  else if (key == "comment")
    m.Comment.clear();
  else if (key == "album")
    m.Album.clear();
  else if (key == "genre")
    m.Genre.clear();
  else if (key == "year")
    m.Year = -1;
  else if (key == "track")
    m.Track = -1;
}

// Closes the component's probe however the row ends.
struct TProbeCloser {
  TAVProbe& probe;
  // Closes the probe on each return from PrepareRow, including the early ones.
  ~TProbeCloser() { probe.Close(); }
};

}  // namespace

void AddOutputOptionLines(TOutputOptions& o, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const std::string name = NameOf(line);
    if (TakeAlwaysAssigned(o, name, ValueOf(line))) {
      // the field now holds the line's value
    } else if (name == "f") {
      o.FileFormat.clear();
    } else if (name == "packetsize") {
      o.PacketSize = -1;
    } else if (name == "muxrate") {
      o.MuxRate = -1;
    } else if (name == "muxdelay") {
      o.MuxDelay = -1;
    } else if (name == "muxpreload") {
      o.MuxPreload = -1;
    } else if (name == "timestamp") {
      o.Metadata.TimeStamp = -1;
    } else if (name == "metadata") {
      ClearMetadataField(o.Metadata, ValueOf(line));
    } else if (name == "acodec") {
      // The codec's preset goes too; with "copy" the stream is not re-encoded, so the sound
      // settings are cleared as well.
      o.AudioCodec.clear();
      o.AudioPreset.clear();
      if (ValueOf(line) == "copy") ClearSoundSettings(o);
    } else if (name == "apre") {
      o.AudioPreset.clear();
    } else if (name == "an") {
      // The record's own flag is cleared; the appended line carries the option.
      o.DisableAudio = false;
    } else if (name == "vol") {
      o.Volume = -1;
    } else if (name == "ac") {
      o.AudioChannels = -1;
    } else if (name == "ar") {
      o.AudioSampleRate = -1;
    } else if (name == "ab") {
      o.AudioBitrate = -1;
    } else if (name == "abt") {
      o.AudioBitrateTolerance = -1;
    } else if (name == "atag") {
      o.AudioTag.clear();
    } else if (name == "vcodec") {
      o.VideoCodec.clear();
      o.VideoPreset.clear();
      if (ValueOf(line) == "copy") ClearPictureSettings(o, true);
    } else if (name == "vpre") {
      o.VideoPreset.clear();
    } else if (name == "vn") {
      o.DisableVideo = false;
    } else if (name == "r") {
      o.FrameRate.clear();
    } else if (name == "s") {
      o.FrameSize.clear();
    } else if (name == "aspect") {
      o.AspectRatio.clear();
    } else if (name == "croptop") {
      o.CropTop = -1;
    } else if (name == "cropbottom") {
      o.CropBottom = -1;
    } else if (name == "cropleft") {
      o.CropLeft = -1;
    } else if (name == "cropright") {
      o.CropRight = -1;
    } else if (name == "g") {
      o.GopSize = -1;
    } else if (name == "b" || name == "vb") {
      o.VideoBitrate = -1;
    } else if (name == "maxrate") {
      o.VideoMaxRate = -1;
    } else if (name == "minrate") {
      o.VideoMinRate = -1;
    } else if (name == "bt") {
      o.VideoBitrateTolerance = -1;
    } else if (name == "bufsize") {
      o.VideoBufSize = -1;
    } else if (name == "vtag") {
      o.VideoTag.clear();
    } else if (name == "vf" || name == "vfilters") {
      o.VideoFilters.clear();
    } else if (name == "scodec") {
      o.SubtitleCodec.clear();
      o.SubtitlePreset.clear();
    } else if (name == "spre") {
      o.SubtitlePreset.clear();
    } else if (name == "sn") {
      o.DisableSubtitle = false;
    } else if (name == "ss") {
      // AV_NOPTS_VALUE marks the start time and the recording time as unset.
      o.StartTime = AV_NOPTS_VALUE;
    } else if (name == "t") {
      o.RecordingTime = AV_NOPTS_VALUE;
    } else if (name == "target") {
      // A target sets the codecs, container, size, rates and bit rates;
      // the format's own values (and its fitting filters) make way.
      o.Target = o.TargetNorm = 0;
      o.VideoCodec.clear();
      o.VideoPreset.clear();
      o.AudioCodec.clear();
      o.FileFormat.clear();
      ClearPictureSettings(o, false);
      ClearSoundSettings(o);
      o.VideoMaxRate = o.VideoMinRate = o.VideoBufSize = o.GopSize = o.PacketSize = o.MuxRate = -1;
    }
    // Every line is appended, whether its name was recognised or not.
    AppendLine(o.ExtOptions, line);
  }
}

void AddInputOptionLines(TInputOptions& in, TOutputOptions& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const std::string name = NameOf(line);
    // The task's settings that the output's record assigns later.
    TakeAlwaysAssigned(out, name, ValueOf(line));
    if (name == "f")
      in.FileFormat.clear();
    else if (name == "ss")
      in.StartTime = AV_NOPTS_VALUE;
    else if (name == "programid")
      in.ProgramID = -1;
    AppendLine(in.ExtOptions, line);
  }
}

TBatchStart::TBatchStart(TCustomConvertEngine& engine, const TGlobalObject& global, TBatchOverrides overrides)
    : engine_(engine), global_(global), overrides_(std::move(overrides)) {}

int TBatchStart::FormatCode() const {
  // An override wins over the stored setting.
  if (overrides_.FormatCode) return *overrides_.FormatCode;
  return global_.Settings().ReadInteger(qv::settings::kSection, qv::settings::kFormatCode,
                                        qv::settings::kDefaultFormatCode);
}

void TBatchStart::Begin() {
  switch (global_.Settings().ReadInteger(qv::settings::kSection, qv::settings::kPriority,
                                         qv::settings::kDefaultPriority)) {
    case 0:
      engine_.SetThreadPriority(tpIdle);
      break;
    case 1:
      engine_.SetThreadPriority(tpNormal);
      break;
    case 2:
      engine_.SetThreadPriority(tpLower);
      break;
    case 3:
      engine_.SetThreadPriority(tpLowest);
      break;
    // Any other setting leaves the engine's priority as it is.
    default:
      break;
  }
  // Must run before the rows of a new batch, or names and task rows from the previous batch would
  // carry over.
  engine_.ClearTasks();
  givenNames_.clear();
  taskRows_.clear();
  rowResults_.clear();
}

TRowStart TBatchStart::PrepareRow(const std::string& caption, TlvFilesRecord& record) {
  TRowStart result;
  const int code = FormatCode();
  const qv::IniFile settings = global_.Settings();
  const qv::IniFile presets = global_.Presets();
  const TFormatPreset preset = ReadFormatPreset(presets, code);

  // The destination comes from the row's own source, so a source that can
  // no longer be opened never borrows another row's name.
  const std::string suffix = "." + preset.FileExt;
  // The name is chosen before probing, so even a row that fails has an OutputFile. Names given
  // earlier in the batch are avoided.
  result.OutputFile = overrides_.OutputDir
                          ? qv::UniqueOutputName(*overrides_.OutputDir, caption, suffix, givenNames_)
                          : MakeOutputPath(global_, caption, suffix, givenNames_);

  TAVProbe& probe = engine_.Probe();
  TProbeCloser closer{probe};
  if (!probe.LoadFile(caption)) {
    result.Error = probe.LastErrorMessage();
    return result;
  }

  // Writes into the caller's record, so the row keeps the zoom used for this batch.
  record.ZoomMode =
      overrides_.ZoomMode ? *overrides_.ZoomMode : ReadFormatSettings(settings, preset, code).Zoom;
  TInputOptions input = JobInputOptions(record, caption);
  TOutputOptions output = JobOutputOptions(record, result.OutputFile);
  TBuildEnvironment env{settings, presets, AskDefaultSize};
  // Order matters: BuildOptions fills the options first, then the extra input and output lines
  // clear the values they replace.
  BuildOptions(record, code, output, ReadSourceFacts(probe), input, env);
  AddInputOptionLines(input, output, overrides_.InputOptions);
  AddOutputOptionLines(output, overrides_.OutputOptions);
  // Follows the same NeedsCustomHook rule that TBatchEffects::Add uses.
  output.CustomHook = record.NeedsCustomHook();

  const int task = engine_.AddTask(caption, &input);
  if (task < 0) {
    result.Error = engine_.LastErrorMessage();
    return result;
  }
  if (!engine_.SetOutputFile(task, result.OutputFile, &output)) {
    result.Error = engine_.LastErrorMessage();
    // The task is removed so a failed output leaves no half-set task in the batch.
    engine_.RemoveTask(task);
    return result;
  }
  // The name is reserved only on success, so a failed row's name can be given again.
  givenNames_.insert(result.OutputFile);
  result.Task = task;
  return result;
}

void TBatchStart::PrepareRows(const std::vector<TJobRow>& rows) {
  Begin();
  // One result per row; unchecked or record-less rows keep a default TRowStart.
  rowResults_.resize(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    if (!rows[r].Checked || !rows[r].Record) continue;
    TRowStart row = PrepareRow(rows[r].Caption, *rows[r].Record);
    if (row.Task >= 0) {
      // Grows to cover the task index, filling gaps with -1. Example: size 1 and task 2 for row 5
      // gives [x, -1, 5].
      if (static_cast<int>(taskRows_.size()) <= row.Task)
        taskRows_.resize(static_cast<size_t>(row.Task) + 1, -1);
      taskRows_[static_cast<size_t>(row.Task)] = static_cast<int>(r);
    }
    rowResults_[r] = std::move(row);
  }
}
