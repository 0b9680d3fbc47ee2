/*
 * Formats the progress of one file. PercentDone, SecondsLeft and Speed derive figures from the
 * microseconds done, the total and the seconds elapsed, and return -1 when a figure cannot be
 * known. The helpers in the anonymous namespace turn each -1 into a placeholder. ProgressBarLine
 * fits the name, a bar and the figures into a terminal width, and ProgressPlainLine writes the
 * same figures as one sentence.
 */
#include "app/jobs/ProgressText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "settings/TextUtil.h"

namespace qv::cli {
namespace {

std::string Clock(double seconds) {
  // Negative seconds (the -1 of an unknown figure) print as the placeholder; any other value is
  // rounded to whole seconds for FormatSeconds.
  return seconds < 0 ? "-:--:--" : FormatSeconds(std::llround(seconds));
}

std::string SpeedText(const TFileProgress& p) {
  const double s = Speed(p);
  if (s < 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1fx", s);
  return text;
}

std::string PercentText(const TFileProgress& p) {
  const int percent = PercentDone(p);
  char text[8];
  // The width of 3 keeps the percent column steady, as in "  7%" and "100%".
  if (percent < 0) return "  ?%";
  std::snprintf(text, sizeof text, "%3d%%", percent);
  return text;
}

// The name cut to at most `width` characters, keeping its end (where the
// file name and extension are) and marking the cut with "...".
std::string Shorten(const std::string& name, size_t width) {
  if (name.size() <= width) return name;
  // A width of 3 or less leaves no room for the marker, so only the last width bytes are kept.
  if (width <= 3) return name.substr(name.size() - width);
  // Example: a 20-byte name cut to width 10 keeps its last 7 bytes after "..."; skipping
  // continuation bytes can make the result shorter than width.
  size_t from = name.size() - (width - 3);
  // Do not start inside a UTF-8 sequence.
  while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80) ++from;
  return "..." + name.substr(from);
}

}  // namespace

int PercentDone(const TFileProgress& p) {
  if (p.Total <= 0) return -1;
  // Example: 30 s done of 120 s gives 25; a Done beyond Total is capped at 100 and a negative Done
  // becomes 0.
  return static_cast<int>(std::clamp<int64_t>(p.Done * 100 / p.Total, 0, 100));
}

double SecondsLeft(const TFileProgress& p) {
  if (p.Total <= 0 || p.Done <= 0 || p.Elapsed <= 0) return -1;
  // Elapsed time is scaled by the ratio of remaining to done: 10 s spent on 25 s of output, with
  // 75 s still to go, gives 10 × 75 / 25 = 30 s.
  return std::max<double>(0, p.Elapsed * static_cast<double>(p.Total - p.Done) / static_cast<double>(p.Done));
}

double Speed(const TFileProgress& p) {
  if (p.Done <= 0 || p.Elapsed <= 0) return -1;
  // Seconds of output per wall-clock second: 30000000 µs in 2.5 s gives 12.0.
  return static_cast<double>(p.Done) / 1e6 / p.Elapsed;
}

std::string ProgressBarLine(const TFileProgress& p, int width) {
  const std::string tail = "  " + PercentText(p) + "  " + Clock(p.Elapsed) + "  left " +
                           Clock(SecondsLeft(p)) + "  " + SpeedText(p);
  // Name, two blanks, the bar in brackets, then the tail.
  const int room = width - static_cast<int>(tail.size()) - 4;
  // Example: width 100 with a 40-character tail leaves room 56, so the name gets 18 columns and
  // the bar 38. The name stays between 8 and 40 columns, and the bar is never below 10.
  const int nameWidth = std::clamp(room / 3, 8, 40);
  const int barWidth = std::max(10, room - nameWidth);
  std::string name = Shorten(p.Name, static_cast<size_t>(nameWidth));
  name.resize(static_cast<size_t>(nameWidth), ' ');
  const int percent = PercentDone(p);
  // Filled cells round down, so 38 × 42 / 100 = 15 cells; an unknown percent draws an empty bar.
  const int filled = percent < 0 ? 0 : barWidth * percent / 100;
  std::string line = name + "  [" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(barWidth - filled), '-') + "]" + tail;
  // The minimum sizes can push the line past width on a narrow terminal, so the line is cut; a
  // width of 0 or less leaves it whole.
  if (static_cast<int>(line.size()) > width && width > 0) line.resize(static_cast<size_t>(width));
  return line;
}

std::string ProgressPlainLine(const TFileProgress& p) {
  const int percent = PercentDone(p);
  std::string line = p.Name + ": " + (percent < 0 ? std::string("?") : std::to_string(percent)) + "% (" +
                     Clock(p.Elapsed) + " elapsed, " + Clock(SecondsLeft(p)) + " left";
  const double s = Speed(p);
  // Before any output, the speed clause is left out rather than printed with a placeholder.
  if (s >= 0) line += ", " + SpeedText(p) + " real time";
  return line + ")";
}

}  // namespace qv::cli
