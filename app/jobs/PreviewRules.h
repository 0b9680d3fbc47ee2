// What the main window's preview shows and enables, without a window or a
// player: its own view of the player (stopped, paused, seeking), the
// commands each step enables, the time labels, the bar arithmetic, the
// previous/next rows and the stored volume.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

class IniFile;

// The preview's commands and position bar; true is enabled.
struct TPreviewControls {
  bool play = true;
  bool pause = false;
  bool stop = false;
  bool snapshot = false;
  bool positionBar = false;
  bool operator==(const TPreviewControls&) const = default;
};

// The preview's state as the window changes it. Each step sets the flags
// and the controls as the command or report it is named after does.
class TPreviewState {
 public:
  bool Paused() const { return paused_; }
  bool Stopped() const { return stopped_; }
  const TPreviewControls& Controls() const { return controls_; }
  // The open file's length as reported when it opened (µs, -1 unknown).
  int64_t DurationUs() const { return durationUs_; }

  // Play while paused: playing goes on with the file that is open.
  void Resume();
  // Play otherwise: every command is off while the file opens ...
  void BeginOpen();
  // ... the player reports the file open (during the opening); the
  // position bar is usable only with a known length ...
  void FileOpened(int64_t durationUs);
  // ... and when the opening succeeded the commands come back on (play
  // stays off), the position bar only for a file with a known length. A
  // failed opening goes back to Stop's state.
  void Opened();
  // Pause (nothing when paused already).
  void Pause();
  // Stop, and the end of the file (the file stays open, paused, at 0).
  void Stop();
  void Ended();

 private:
  bool paused_ = false;
  bool stopped_ = true;
  int64_t durationUs_ = -1;
  TPreviewControls controls_;
};

// The current row: the selected one, row 0 when none is selected.
int CurrentPreviewRow(int selectedRow);
// Previous is enabled above row 0; next unless the row is the last one.
struct TRowNeighbours {
  bool previous = false;
  bool next = false;
  bool operator==(const TRowNeighbours&) const = default;
};
TRowNeighbours RowNeighbours(int currentRow, int rowCount);
// The row Previous / Next play; -1 when there is none.
int PreviousRow(int currentRow);
int NextRow(int currentRow, int rowCount);

// The texts of the time labels.
inline constexpr const char* kInitialPositionLabel = "00:00:00 / ";
inline constexpr const char* kStoppedLabel = "00:00:00";
// A media time (µs) as whole seconds, rounded half to even, by FormatSeconds.
std::string PreviewTimeText(int64_t timeUs);

// The position bar's value for a position: max × position div duration;
// 0 when the duration is unknown or 0.
int BarPositionFor(int64_t positionUs, int64_t durationUs, int barMax);
// The time a bar value seeks to: the whole part of value ÷ max × duration;
// 0 for an empty bar or an unknown duration.
int64_t SeekTimeFor(int barValue, int barMax, int64_t durationUs);
// The bar value under the pointer while a button is held on the bar: the
// whole part of x ÷ (bar width − half the thumb width, rounded) × max; 0
// when the bar is no wider than that.
int BarValueUnderPointer(int x, int barWidth, int thumbWidth, int barMax);

// The preview volume stored under "volume": 0..128; any other value, and
// none at all (a fresh installation), gives 64.
inline constexpr int kFallbackVolume = 64;
int StoredPreviewVolume(const IniFile& settings);

}  // namespace qv
