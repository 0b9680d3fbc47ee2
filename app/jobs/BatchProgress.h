// What the progress window of a batch shows, without a window: the texts of
// its value labels, the fitting of the converted picture into the preview
// box, and the whole batch's share done and time left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/jobs/JobRecord.h"
#include "app/jobs/ProgressText.h"
#include "engine/options/EngineRecords.h"

namespace qv {

// The value labels for one progress report of task `report.TaskIndex` of
// `taskCount`, whose row caption is `caption`.
struct TProgressTexts {
  int Percent = -1;         // 0..100; -1 while the length is unknown
  std::string CurrentTime;  // "12 Second"
  std::string Length;       // "95 Second"
  std::string FileSize;     // "2048 kb"
  std::string Position;     // "[2/3]"
  std::string File;         // the caption, shortened (ShortFileCaption)
};
TProgressTexts ProgressTexts(const TProgressInfo& report, int taskCount, const std::string& caption);

// A caption shorter than 51 characters as it is; a longer one as its first
// 44 characters, "..", and the file name's extension with its dot.
// Characters are counted as UTF-8 code points.
std::string ShortFileCaption(const std::string& caption);

// Where a picture of sourceWidth x sourceHeight goes in a box of boxWidth x
// boxHeight: scaled to fit, proportions kept, centred; the margins are
// rounded half to even. Empty (all 0) when a side is 0 or less.
struct TFitRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const TFitRect&) const = default;
};
TFitRect FitPicture(int sourceWidth, int sourceHeight, int boxWidth, int boxHeight);

// The seconds a row's conversion will produce (µs): the trim length, else
// the source's length after the trim start; -1 when unknown.
int64_t ExpectedLength(const TlvFilesRecord& record);

// The whole batch: how much of its media time is converted, and how long the
// rest will take at the speed so far. Times are seconds of a steady clock
// given by the caller; time spent paused does not count.
class TBatchClock {
 public:
  // One expected length per task (µs, -1 unknown), at `now`.
  void Begin(std::vector<int64_t> taskLengths, double now);
  // A progress report; a known TotalDuration replaces the task's expected
  // length.
  void Progress(int task, int64_t outputTime, int64_t totalDuration);
  // The task ended, however: all of it counts as done.
  void TaskEnded(int task);
  void Pause(double now);
  void Resume(double now);

  // 0..100, -1 when no length is known.
  int Percent() const;
  // -1 until something was converted or while any length is unknown.
  double SecondsLeft(double now) const;
  // The batch so far as a file's progress line would see it.
  TFileProgress Done(double now) const;

 private:
  struct TTask {
    int64_t length = -1;
    int64_t done = 0;
    bool ended = false;
  };
  std::vector<TTask> tasks_;
  double start_ = 0;
  double pausedSince_ = -1;
  double paused_ = 0;
};

}  // namespace qv

namespace qv {

// "2 of 3 files converted", "1 of 1 file converted".
std::string BatchSummary(int converted, int total);

}  // namespace qv
