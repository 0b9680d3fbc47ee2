// The trim dialog's arithmetic: the chosen start and end in whole seconds,
// the pixel positions of the range bar's two drawn thumbs, what a press or
// a drag on the range bar does to them, and what OK stores. No toolkit
// here: the dialog (editing/ui/TrimDialog.h) feeds it the bar's width, the
// pointer and the player's facts, and shows the answers.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Both thumb images of the range bar are this wide; a thumb is drawn with
// its left edge at its position, so the pointer sits on its middle.
inline constexpr int kTrimThumbWidth = 16;
inline constexpr int kTrimThumbHalf = kTrimThumbWidth / 2;
// The preview slider's thumb image is 13 pixels wide.
inline constexpr int kTrimPreviewThumbWidth = 13;
// A drag goes on only while the range keeps at least this many seconds.
inline constexpr int64_t kTrimMinimumDragSeconds = 2;

// What a press or drag on the range bar changed.
struct TTrimBarChange {
  bool start = false;  // the left thumb moved: StartSec changed
  bool end = false;    // the right thumb moved: EndSec changed
  // The preview slider's new position (the start or end just chosen);
  // -1 when neither moved.
  int64_t previewPosition = -1;
  bool Any() const { return start || end; }
};

// What OK does with the job record and the list.
struct TTrimResult {
  bool write = false;       // false: the record stays as it was
  int64_t trimStart = 0;    // µs; 0 = from the beginning
  int64_t trimLength = 0;   // µs; 0 = to the end of the file
  bool showLength = false;  // the list's "Trimmed Length" cell changes
  int64_t listSeconds = 0;  // ... to this many seconds
};

class TTrimRange {
 public:
  // A show begins: nothing is known until the file opens and Load runs.
  void BeginShow() { loaded_ = false; }

  // The player opened a file (durationUs: -1 or 0 when unknown) shown
  // with a range bar `barWidth` pixels wide. The duration in whole seconds
  // is rounded half to even; UsableWidth is the bar less one thumb.
  void FileOpened(int64_t durationUs, int barWidth);
  // A duration of at least half a second: the bar can choose a range.
  // Without one every division by the duration is left out.
  bool HasDuration() const { return durationSec_ > 0; }

  // The record's trim (µs) once the show's file has opened. The end is the
  // start plus the length, or the whole file for a length of 0. The thumbs
  // sit at start and end ÷ duration × UsableWidth, rounded; `rowWasSelected`
  // false (the dialog had to pick the first row) puts each half a thumb
  // further left.
  void Load(int64_t trimStart, int64_t trimLength, bool rowWasSelected);
  // Sets the range in whole seconds, the thumbs placed as Load places them
  // for a selected row.
  void SetRange(int64_t startSec, int64_t endSec);

  // The left button went down on the range bar at x: the half of the range
  // nearer to x takes the pointer. The left thumb moves for 0 < x ≤ the
  // midpoint of the thumbs (x ≤ UsableWidth), its start measured against
  // the whole bar; then, with the midpoint taken again, the right thumb
  // moves for x beyond it (x ≤ UsableWidth), its end measured against
  // UsableWidth. Nothing without a duration.
  TTrimBarChange Press(int x);
  // The pointer moved with the left button held: the same, up to half a
  // thumb further right, and only while the range holds at least
  // kTrimMinimumDragSeconds.
  bool DragAllowed() const;
  TTrimBarChange Drag(int x);
  // The range bar's own lower position for a drag at x (its value is not
  // used for the trim): x ÷ bar width × max, rounded.
  int BarPositionAt(int x, int max) const;

  // Default: the whole file (the thumbs stay where they are).
  void Default();
  // OK: the kept length is end − start when 0 ≤ start < end ≤ duration,
  // else the whole duration. A length of 0 (no duration) clears the trim
  // and leaves the list alone. Otherwise the start is stored when above 0
  // and the length when shorter than the file; the list shows what will be
  // converted: the length, or the file from the start on. Nothing at all
  // when the show's file did not open.
  TTrimResult Ok() const;

  bool Loaded() const { return loaded_; }
  int64_t DurationUs() const { return durationUs_; }
  int64_t DurationSec() const { return durationSec_; }
  int64_t StartSec() const { return startSec_; }
  int64_t EndSec() const { return endSec_; }
  int LeftThumbX() const { return leftThumbX_; }
  int RightThumbX() const { return rightThumbX_; }
  int UsableWidth() const { return usableWidth_; }
  int BarWidth() const { return barWidth_; }
  // The thumbs are drawn only while on the bar: the left one from 0 on,
  // the right one up to UsableWidth.
  bool LeftThumbShown() const { return leftThumbX_ >= 0; }
  bool RightThumbShown() const { return rightThumbX_ <= usableWidth_; }

 private:
  void PlaceThumbs(bool rowWasSelected);
  // The left step, then the right step, for a pointer at x up to `limit`.
  TTrimBarChange Step(int x, int limit);
  double Midpoint() const { return leftThumbX_ + (rightThumbX_ - leftThumbX_) * 0.5; }

  bool loaded_ = false;
  int64_t durationUs_ = 0;
  int64_t durationSec_ = 0;
  int64_t startSec_ = 0;
  int64_t endSec_ = 0;
  int leftThumbX_ = 0;
  int rightThumbX_ = 0;
  int usableWidth_ = 0;
  int barWidth_ = 0;
};

// The preview slider (one thumb of kTrimPreviewThumbWidth pixels):
// - the value under the pointer while the left button is held:
//   x ÷ (width − half a thumb) × max, rounded; 0 for a slider no wider than
//   half a thumb;
int TrimSliderValueAt(int x, int sliderWidth, int max);
// - its position for a playing time: max × time ÷ duration, rounded; 0
//   without a duration;
int TrimSliderPositionFor(int64_t timeUs, int64_t durationUs, int max);
// - the time a release seeks to: position ÷ max × duration, rounded; -1
//   (no seek) for an empty slider or without a duration.
int64_t TrimSeekTimeFor(int position, int max, int64_t durationUs);

// A time label: µs as whole seconds (rounded half to even) by FormatSeconds.
std::string TrimTimeText(int64_t timeUs);

}  // namespace qv
