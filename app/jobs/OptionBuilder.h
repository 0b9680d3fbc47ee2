// The option builder: turns a job record, the chosen format (its preset and
// the user's settings, both read afresh on every call) and the facts of the
// source file into the engine's input and output option records.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/jobs/JobRecord.h"
#include "engine/options/EngineRecords.h"
#include "presets/PresetFile.h"
#include "settings/IniFile.h"

class TCustomAVProbe;

// A setting that cannot be turned into options; the whole Start ends with
// its message.
class TJobError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the builder needs to know about the source (-1 where unknown).
struct TSourceFacts {
  int32_t VideoStreamCount = 0;
  int32_t Width = -1, Height = -1;  // of the first video stream
  int32_t VideoBitRate = -1;        // bit/s
  int32_t AudioSampleRate = -1;     // of the first audio stream
  int32_t AudioBitRate = -1;        // bit/s
};
// The facts of the file a probe has open.
TSourceFacts ReadSourceFacts(TCustomAVProbe& probe);

// The question asked when the stored frame size cannot be read.
inline constexpr const char* kDefaultSizeQuestion = "Error output Video Size.Use the default size 320x240?";
inline constexpr const char* kDefaultSizeCaption = "Warning";

struct TBuildEnvironment {
  qv::IniFile Settings;
  qv::IniFile Presets;
  // Asks kDefaultSizeQuestion; true for Yes (320 x 240), false for No (the
  // source size). Without a handler the answer is Yes.
  std::function<bool()> AskDefaultSize;
};

// The records Start prepares for a row before the builder: the input names
// the source and starts at the trim start; the output names the destination,
// carries the record's crop when any side is above 0 and lasts the trim
// length when there is one.
TInputOptions JobInputOptions(const TlvFilesRecord& record, const std::string& sourceFile);
TOutputOptions JobOutputOptions(const TlvFilesRecord& record, const std::string& outputFile);

// Fills output and input for one conversion of record's source in the
// format code. output holds FileName and possibly the crop fields and
// RecordingTime; input holds FileName and StartTime. Raises TJobError for a
// stored volume that is not a number and for a crop that leaves no picture.
void BuildOptions(const TlvFilesRecord& record, int formatCode, TOutputOptions& output,
                  const TSourceFacts& source, TInputOptions& input, const TBuildEnvironment& env);

namespace qv {

// even(x): the integer part of x rounded toward zero to an even number.
int Even(double x);
// pad(n, e): each side's share of the room left when content e sits in n,
// as an even number: (n - e) / 4 * 2, truncated.
int Pad(int n, int e);

// The range check of a preset list such as "as source,22050,32000,44100":
// false without a "," or when the list starts with one; the minimum is the
// first item (the second when the first is "as source"), the maximum the
// last item.
bool ValueInListRange(std::string_view list, double value);

enum class TRangeKind { rkAudioSampleRate, rkAudioBitRate, rkVideoBitRate };
// SourceInRange: the value (Hz, or bit/s for the two bit-rate kinds, which
// the lists give in kbit/s) against the preset's list of that kind.
bool SourceInRange(const TFormatPreset& preset, TRangeKind kind, int64_t value);

// The frame sizes the H.263 encoder takes, and the nearest one for a width.
bool IsH263Size(int width, int height);
void MapToH263Size(int& width, int& height);

}  // namespace qv
