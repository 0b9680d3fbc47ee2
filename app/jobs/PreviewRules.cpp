/*
 * Implements the preview's rules without a window. TPreviewState keeps its own paused and stopped
 * flags and the enabled commands, and each method rewrites them for one command or player report,
 * so playing a closed file takes BeginOpen, FileOpened and Opened in that order. The free
 * functions convert between rows, media times, bar values and pointer positions, and read the
 * stored volume.
 */
#include "app/jobs/PreviewRules.h"

#include <cmath>
#include <limits>

#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "settings/TextUtil.h"

namespace qv {

// Play is turned off because playing goes on; stop keeps the value Pause gave it.
void TPreviewState::Resume() {
  paused_ = false;
  stopped_ = false;
  controls_.pause = true;
  controls_.snapshot = true;
  controls_.play = false;
}

// The duration is reset so that a length left from the previous file cannot enable the bar in
// Opened; positionBar itself waits for FileOpened or Opened.
void TPreviewState::BeginOpen() {
  durationUs_ = -1;
  controls_.play = false;
  controls_.pause = false;
  controls_.stop = false;
  controls_.snapshot = false;
}

void TPreviewState::Opened() {
  stopped_ = false;
  paused_ = false;
  // Uses the length FileOpened stored; if FileOpened was not called after BeginOpen, the length is
  // still -1 and the bar stays off.
  controls_.positionBar = durationUs_ > 0;
  controls_.stop = true;
  controls_.pause = true;
  controls_.snapshot = true;
}

void TPreviewState::FileOpened(int64_t durationUs) {
  durationUs_ = durationUs;
  controls_.positionBar = durationUs > 0;
}

void TPreviewState::Pause() {
  if (paused_) return;
  paused_ = true;
  stopped_ = false;
  controls_.play = true;
  controls_.stop = true;
  controls_.snapshot = true;
  controls_.pause = false;
}

void TPreviewState::Stop() {
  stopped_ = true;
  paused_ = false;
  // Every control goes back to its default, which leaves only play enabled.
  controls_ = TPreviewControls{};
}

void TPreviewState::Ended() {
  Stop();
}

int CurrentPreviewRow(int selectedRow) {
  return selectedRow < 0 ? 0 : selectedRow;
}

// Example: row 0 of 3 gives {false, true}, and row 2 of 3 gives {true, false}.
TRowNeighbours RowNeighbours(int currentRow, int rowCount) {
  return {currentRow > 0, currentRow + 1 != rowCount};
}

int PreviousRow(int currentRow) {
  return currentRow > 0 ? currentRow - 1 : -1;
}

int NextRow(int currentRow, int rowCount) {
  return currentRow + 1 < rowCount ? currentRow + 1 : -1;
}

// Example: 2500000 µs is 2.5 s and shows as 2 seconds; 3500000 µs shows as 4.
std::string PreviewTimeText(int64_t timeUs) {
  // nearbyint rounds half to even in the default rounding mode.
  return FormatSeconds(static_cast<int64_t>(std::nearbyint(static_cast<double>(timeUs) / 1000000.0)));
}

int BarPositionFor(int64_t positionUs, int64_t durationUs, int barMax) {
  // Example: barMax 300 and a position of 15 s in a 60 s clip give 300 × 15000000 / 60000000 = 75.
  if (durationUs <= 0) return 0;
  // A long clip's microseconds times a few hundred pixels stays far below
  // the int64 range; the quotient is a bar value.
  return static_cast<int>(static_cast<long double>(barMax) * positionUs / durationUs);
}

int64_t SeekTimeFor(int barValue, int barMax, int64_t durationUs) {
  if (barMax <= 0 || durationUs <= 0) return 0;
  // Example: value 75 of 300 on a 60000000 µs clip seeks to 0.25 × 60000000 = 15000000 µs.
  return static_cast<int64_t>(static_cast<double>(barValue) / barMax * static_cast<double>(durationUs));
}

int BarValueUnderPointer(int x, int barWidth, int thumbWidth, int barMax) {
  // Half the thumb width is rounded half to even. Bar 310 with thumb 21 gives a span of 310 − 10 =
  // 300, so x 150 with max 300 gives 150.
  const double span = barWidth - std::nearbyint(thumbWidth / 2.0);
  if (span <= 0) return 0;
  const double value = std::trunc(x / span * barMax);
  // The value is clamped so that a pointer far past the bar cannot overflow the conversion to int.
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

int StoredPreviewVolume(const IniFile& settings) {
  const int volume = settings.ReadInteger(settings::kSection, settings::kVolume, kFallbackVolume);
  // The fallback 64 covers a missing key; a stored value outside 0..128 also falls back, so -1 or
  // 200 give 64, while 0 and 128 are kept.
  return volume < 0 || volume > 128 ? kFallbackVolume : volume;
}

}  // namespace qv
