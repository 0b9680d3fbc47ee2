// What the add command learns about a source file, and what the job list
// derives from it: the row's defaults, the description of the row's tooltip
// and the estimated size of the output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/GlobalObject.h"
#include "app/jobs/JobRecord.h"
#include "app/jobs/OptionBuilder.h"

class TCustomConvertEngine;

// The probe's facts of one source (-1 or empty where unknown).
struct TJobSource {
  std::string FileName;
  int64_t Duration = -1;   // µs
  int64_t FileSize = -1;   // bytes
  std::string FormatName;  // the demuxer's short name
  TSourceFacts Facts;      // what the option builder needs
  std::string VideoCodec;  // short names: "mpeg4", "aac"
  double FrameRate = 0;    // frames per second; 0 unknown
  std::string AudioCodec;
  int32_t AudioChannels = -1;
};

// Probes a file the way the add command does: clears the engine's tasks,
// opens the file as a task (AddTask; the engine probes it at once), reads
// the task's input probe (InputProbe, GetFileStreamInfo and the first
// streams) and drops the task again, so the engine keeps nothing. nullopt
// when the engine cannot open the file as media, with the engine's message
// in *error.
std::optional<TJobSource> ProbeJobSource(TCustomConvertEngine& engine, const std::string& path,
                                         std::string* error = nullptr);

// What a new row takes from the chosen format (FormatCode of the settings):
// the destination suffix "." + FileExt, and the zoom mode ("parazoom").
struct TAddDefaults {
  int FormatCode = 1;
  std::string Suffix = ".mp4";
  std::string ZoomMode = "lbox";
};
TAddDefaults ReadAddDefaults(const TGlobalObject& global);

// The length of the record's source a conversion keeps, in µs: the trim
// length when there is one, else the duration after the trim start; -1
// when the duration is unknown.
int64_t KeptMicroseconds(const TlvFilesRecord& record, int64_t durationMicroseconds);

// Estimated size in bytes of the record's output in the chosen format: the
// video and audio bit rates the option builder gives this source (the
// source's own where the format keeps them, PCM from its sample size, rate
// and channels) times the kept length. -1 when a length or a rate is
// unknown or the settings cannot be used.
int64_t EstimateOutputBytes(const TGlobalObject& global, const TJobSource& source,
                            const TlvFilesRecord& record);

// The lines of a row's tooltip: path, size, container and length, the video
// and audio streams, the destination, and the estimated output size when
// known (>= 0).
std::vector<std::string> JobToolTipLines(const TJobSource& source, const std::string& outputFile,
                                         int64_t estimatedBytes);

namespace qv {

// The row to select after row `removed` was deleted from a list that now
// has `count` rows: the row that took its index, the new last row when the
// removed one was last, -1 when the list is empty.
int RowAfterRemoval(int removed, int count);

// The extensions of media files the loaded demuxers read (lower case,
// sorted, each once): the ones they name, without those of texts, subtitles
// and still pictures, and the usual names of formats they recognise by
// content (mpg, ts, wav, wmv, ...). "mov" and "qt" are always among them.
// Empty while the conversion libraries are not loaded.
std::vector<std::string> DemuxerExtensions();

// Whether a file name ends in one of the extensions (a sorted lower-case
// list such as DemuxerExtensions gives), in any letter case.
bool HasExtension(const std::string& fileName, const std::vector<std::string>& extensions);

}  // namespace qv
