// Progress of one file on the command line: a bar for terminals and a plain
// line for logs and pipes.
#pragma once

#include <cstdint>
#include <string>

struct TFileProgress {
  std::string Name;    // what the line calls the file
  int64_t Done = 0;    // µs of output written
  int64_t Total = -1;  // µs the output will last; -1 unknown
  double Elapsed = 0;  // seconds since the file's conversion started
};

namespace qv::cli {

// Percent done (0..100), or -1 when the total is unknown.
int PercentDone(const TFileProgress& p);
// Seconds still to go at the speed so far, or -1 when unknown.
double SecondsLeft(const TFileProgress& p);
// Output time per wall-clock time ("12.3x"), or -1 before any output.
double Speed(const TFileProgress& p);

// "name  [#####-----]  42%  0:00:03  left 0:00:04  12.3x", at most width
// characters (the name is shortened first).
std::string ProgressBarLine(const TFileProgress& p, int width);
// "name: 42% (0:00:03 elapsed, 0:00:04 left, 12.3x real time)".
std::string ProgressPlainLine(const TFileProgress& p);

}  // namespace qv::cli
