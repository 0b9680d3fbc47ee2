/*
 * Computes what the batch progress window shows: label texts, a shortened caption, the preview
 * picture's placement and the whole batch's progress. TBatchClock is started with Begin and then
 * fed Progress, TaskEnded, Pause and Resume calls. Done sums the tasks into a TFileProgress, which
 * cli::PercentDone and cli::SecondsLeft turn into the percentage and the time left.
 */
#include "app/jobs/BatchProgress.h"

#include <algorithm>

#include "editing/CropGeometry.h"

namespace qv {
namespace {

// Byte offsets of the code points of a UTF-8 text.
std::vector<size_t> CodePointStarts(const std::string& text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  return starts;
}

std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last '/' belongs to a folder name, so "a.b/c" has no extension; only '/'
  // counts as a separator.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

}  // namespace

std::string ShortFileCaption(const std::string& caption) {
  const std::vector<size_t> starts = CodePointStarts(caption);
  // Cut at a code point boundary so no multi-byte character is split. Example: a 60-character
  // caption ending in ".mp4" becomes its first 44 characters followed by "...mp4".
  if (starts.size() < 51) return caption;
  return caption.substr(0, starts[44]) + ".." + ExtensionOf(caption);
}

TProgressTexts ProgressTexts(const TProgressInfo& report, int taskCount, const std::string& caption) {
  TProgressTexts t;
  // Only the output time and duration count toward the percentage.
  t.Percent = cli::PercentDone({{}, report.OutputTime, report.TotalDuration, 0});
  // Microseconds are truncated to whole seconds (12,900,000 gives "12 Second"), and bytes are
  // divided by 1000 (2,048,000 gives "2048 kb").
  t.CurrentTime = std::to_string(report.OutputTime / 1000000) + " Second";
  t.Length = std::to_string(report.TotalDuration / 1000000) + " Second";
  t.FileSize = std::to_string(report.OutputSize / 1000) + " kb";
  // TaskIndex counts from 0, so the first task shows as 1.
  t.Position = "[" + std::to_string(report.TaskIndex + 1) + "/" + std::to_string(taskCount) + "]";
  t.File = ShortFileCaption(caption);
  return t;
}

TFitRect FitPicture(int sourceWidth, int sourceHeight, int boxWidth, int boxHeight) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || boxWidth <= 0 || boxHeight <= 0) return {};
  const TIntRect r = FitRect(sourceWidth, sourceHeight, TIntRect{0, 0, boxWidth, boxHeight});
  return {r.left, r.top, r.Width(), r.Height()};
}

int64_t ExpectedLength(const TlvFilesRecord& record) {
  // A set trim length wins. Example: 95 seconds with TrimStart 5,000,000 gives 90,000,000; a trim
  // start past the end gives 0, and a negative one counts as 0.
  if (record.TrimLength > 0) return record.TrimLength;
  if (record.DurationSeconds <= 0) return -1;
  return std::max<int64_t>(
      0, int64_t{record.DurationSeconds} * 1000000 - std::max<int64_t>(0, record.TrimStart));
}

void TBatchClock::Begin(std::vector<int64_t> taskLengths, double now) {
  tasks_.clear();
  for (int64_t length : taskLengths) tasks_.push_back({length, 0, false});
  start_ = now;
  pausedSince_ = -1;
  paused_ = 0;
}

void TBatchClock::Progress(int task, int64_t outputTime, int64_t totalDuration) {
  if (task < 0 || task >= static_cast<int>(tasks_.size())) return;
  TTask& t = tasks_[static_cast<size_t>(task)];
  // A total of 0 or less keeps the expected length given to Begin.
  if (totalDuration > 0) t.length = totalDuration;
  t.done = std::max<int64_t>(0, outputTime);
}

void TBatchClock::TaskEnded(int task) {
  if (task < 0 || task >= static_cast<int>(tasks_.size())) return;
  tasks_[static_cast<size_t>(task)].ended = true;
}

void TBatchClock::Pause(double now) {
  // A second Pause before Resume keeps the first pause's start.
  if (pausedSince_ < 0) pausedSince_ = now;
}

void TBatchClock::Resume(double now) {
  if (pausedSince_ < 0) return;
  paused_ += now - pausedSince_;
  pausedSince_ = -1;
}

TFileProgress TBatchClock::Done(double now) const {
  TFileProgress p;
  p.Total = 0;
  for (const TTask& t : tasks_) {
    // Once any task's length is unknown, Total stays -1 for the rest of the loop.
    if (t.length < 0) {
      p.Total = -1;
    } else if (p.Total >= 0) {
      p.Total += t.length;
    }
    // An ended task counts the larger of its length and its output; a running one is capped at its
    // length, and an unknown length counts as 0. Example: lengths 10 s and 20 s, the first ended
    // at 9.8 s and the second at 5 s, give 15 s of 30 s.
    p.Done +=
        t.ended ? std::max<int64_t>(t.length, t.done) : std::min(t.done, std::max<int64_t>(t.length, 0));
  }
  // A batch whose lengths add up to 0 is treated as unknown.
  if (p.Total == 0) p.Total = -1;
  // While paused, the elapsed time stays frozen at the pause's start.
  const double until = pausedSince_ >= 0 ? pausedSince_ : now;
  p.Elapsed = std::max(0.0, until - start_ - paused_);
  return p;
}

int TBatchClock::Percent() const {
  // There is no clock value here, so start_ stands in for the time.
  return cli::PercentDone(Done(start_));
}

double TBatchClock::SecondsLeft(double now) const {
  return cli::SecondsLeft(Done(now));
}

}  // namespace qv

namespace qv {

std::string BatchSummary(int converted, int total) {
  // Singular only when the total is 1.
  return std::to_string(converted) + " of " + std::to_string(total) + (total == 1 ? " file" : " files") +
         " converted";
}

}  // namespace qv
