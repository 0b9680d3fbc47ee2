// Start: turns the checked rows of the job list into engine tasks. For each
// row it opens the source with the component's probe, builds the option
// records (OptionBuilder.h), adds the task and its output file, and maps the
// task's index to the row. The windows and the command line share it.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/GlobalObject.h"
#include "app/jobs/JobRecord.h"
#include "app/jobs/OptionBuilder.h"

class TCustomConvertEngine;

// One row of the job list: its caption (the source path), its check box and
// its record.
struct TJobRow {
  std::string Caption;
  bool Checked = true;
  TlvFilesRecord* Record = nullptr;
};

// What a caller may set beyond the settings file for every row of a batch.
struct TBatchOverrides {
  std::optional<int> FormatCode;         // else the settings' FormatCode
  std::optional<std::string> OutputDir;  // else the settings' output folder
  std::optional<std::string> ZoomMode;   // else the format's "parazoom"
  // name=value lines added to the records' free-text options after the
  // builder, in order: the whole option language for power users.
  std::vector<std::string> OutputOptions;
  std::vector<std::string> InputOptions;
};

// The outcome of preparing one row.
struct TRowStart {
  int Task = -1;           // the engine's task index; -1: the row was not queued
  std::string OutputFile;  // its destination (also when not queued)
  std::string Error;       // why it was not queued
};

class TBatchStart {
 public:
  TBatchStart(TCustomConvertEngine& engine, const TGlobalObject& global, TBatchOverrides overrides = {});

  // Asks the frame-size question (see TBuildEnvironment); the answer
  // applies to the row being prepared only.
  std::function<bool()> AskDefaultSize;

  // Starts a batch: reads the priority into the component, clears its
  // tasks and forgets the names given so far.
  void Begin();
  // Prepares one row: a source that cannot be opened, or an output the
  // engine refuses, leaves the row unqueued with the reason and no task
  // behind. Raises TJobError (and FFmpegException from the engine) for
  // settings that cannot be used; the caller decides whether that ends
  // the batch.
  TRowStart PrepareRow(const std::string& caption, TlvFilesRecord& record);
  // Begin, then PrepareRow for every checked row in order; raises like
  // PrepareRow. TaskRows then maps each queued task to its row.
  void PrepareRows(const std::vector<TJobRow>& rows);

  // Task index -> row index of the last PrepareRows.
  const std::vector<int>& TaskRows() const { return taskRows_; }
  // Per row of the last PrepareRows (checked rows only have a result).
  const std::vector<std::optional<TRowStart>>& RowResults() const { return rowResults_; }
  int FormatCode() const;

 private:
  TCustomConvertEngine& engine_;
  const TGlobalObject& global_;
  TBatchOverrides overrides_;
  std::set<std::string> givenNames_;
  std::vector<int> taskRows_;
  std::vector<std::optional<TRowStart>> rowResults_;
};

// Adds the caller's name=value lines to a record's free-text options so
// that each wins over the builder's value of the same setting: the engine
// applies record fields after the free text, so the field a line would be
// overridden by is cleared ("vcodec" clears VideoCodec and VideoPreset,
// "s" FrameSize, "target" everything a target sets, "vcodec=copy" the
// picture's size, filters, rate and bit rate, ...), and the fields the
// engine assigns on every task ("async", "vsync", "alang", "vlang",
// "slang", "isync") take the line's value.
void AddOutputOptionLines(TOutputOptions& output, const std::vector<std::string>& lines);
// The same for the input's lines; those of the task-wide settings that the
// output's record assigns on every task go into `output`'s fields as well.
void AddInputOptionLines(TInputOptions& input, TOutputOptions& output, const std::vector<std::string>& lines);

// A task ended well: it ran to its end and nothing failed.
inline bool TaskSucceeded(bool finished, bool failed) {
  return finished && !failed;
}
