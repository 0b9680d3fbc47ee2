// The watermark editor's logic without a window: its rows (one TWmItemRec
// each, with the layer's real-valued place in frame pixels), the selection,
// the list commands, the position, opacity and span rules, and what OK
// stores; plus the arithmetic of its view and its position bar.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editing/WaterMarkItem.h"

namespace qv {

// A layer's place in frame pixels; real-valued while the user drags it.
struct TLayerRect {
  double left = 0, top = 0, width = 0, height = 0;
  double Right() const { return left + width; }
  double Bottom() const { return top + height; }
  bool operator==(const TLayerRect&) const = default;
};

// The editor's copy of an item: the stored fields, and its layer (place,
// master opacity in the item's opacity field, visibility). Id names the
// layer in the view; Caption is the row's text (the text or the picture's
// path).
struct TWmItemRec : TWmRec {
  uint64_t Id = 0;
  TLayerRect Layer;
  bool Visible = true;
  const std::string& Caption() const { return Kind == wkImage ? ImageFile : Text; }
  int32_t& Opacity() { return Kind == wkImage ? ImageOpacity : TextOpacity; }
  int32_t Opacity() const { return Kind == wkImage ? ImageOpacity : TextOpacity; }
};

class TWatermarkList {
 public:
  // The sizes of a stored item's layer: a text's measured box, a picture's
  // pixel size (nullopt: the picture cannot be read).
  using TPictureSize = std::function<std::optional<std::pair<int, int>>(const std::string& file)>;

  // Rows for the stored items in drawing order, the last one selected. A
  // text item without text and a picture that cannot be read are left out
  // (their names in *skipped).
  void Restore(const std::vector<TWmRec>& items, const TPictureSize& pictureSize,
               std::vector<std::string>* skipped = nullptr);
  // Appends a row for the item, its layer at `layer`, and selects it.
  TWmItemRec& Add(const TWmRec& item, const TLayerRect& layer);

  int Count() const { return static_cast<int>(rows_.size()); }
  const std::vector<TWmItemRec>& Rows() const { return rows_; }
  TWmItemRec& Row(int i) { return rows_.at(static_cast<size_t>(i)); }
  const TWmItemRec& Row(int i) const { return rows_.at(static_cast<size_t>(i)); }
  int RowOf(uint64_t id) const;

  // -1: none.
  int Selected() const { return selected_; }
  TWmItemRec* SelectedRow() { return selected_ < 0 ? nullptr : &rows_[static_cast<size_t>(selected_)]; }
  void Select(int row);

  // Removes the selected row and selects the one before it (the new first
  // row when the first was removed); false when nothing was selected.
  bool DeleteSelected();
  // Swaps the selected row with the one above / below; it stays selected.
  // False at the end of the list or without a selection.
  bool MoveSelectedUp();
  bool MoveSelectedDown();

  // A text row's new text; an empty text is refused (false).
  bool SetText(int row, const std::string& text);
  // The selected layer's left (top) edge from the position bar's value;
  // the edge stays when its rounded value lies outside the bar's range.
  bool MoveSelectedLeft(int value, int minimum, int maximum);
  bool MoveSelectedTop(int value, int minimum, int maximum);
  // The selected layer's corner where a drag left it.
  void MoveSelectedTo(double left, double top);
  void SetSelectedOpacity(int opacity);  // clamped to 0..255
  // The selected row's span, kept within 0..maximum and in order.
  void SetSelectedSpan(int start, int end, int maximum);

  // Sets each layer's visibility for a presentation time (µs); the ids of
  // the layers whose visibility changed.
  std::vector<uint64_t> ShowAt(int64_t pts);

  // The items OK stores, in row order: places and sizes rounded half to
  // even, the layer's master opacity.
  std::vector<TWmRec> Store() const;

 private:
  std::vector<TWmItemRec> rows_;
  int selected_ = -1;
  uint64_t nextId_ = 1;
};

// A stored item's layer: its place, sized by a text's stored box or the
// picture's pixel size.
TLayerRect LayerOf(const TWmRec& item, int pictureWidth = 0, int pictureHeight = 0);
// A layer of the given size centred on a point.
TLayerRect CentredLayer(double centreX, double centreY, int width, int height);

// The frame fitted into the view keeping its aspect, centred: view pixel =
// offset + frame pixel × scale.
struct TViewFit {
  double scale = 1, offsetX = 0, offsetY = 0;
};
TViewFit FitFrame(int frameWidth, int frameHeight, int viewWidth, int viewHeight);
// The checkerboard behind the frame: 13-pixel squares, grey where the
// square's column and row parities are equal.
inline constexpr int kCheckerSquare = 13;
inline constexpr uint32_t kCheckerGrey = 0xB0B0B0, kCheckerWhite = 0xFFFFFF;
uint32_t CheckerColorAt(int x, int y);

// The position bar and the span bar of a file of `duration` µs.
struct TPlaybackBars {
  int spanMaximum = 0;      // whole seconds, truncated
  int positionMaximum = 0;  // whole seconds, rounded half to even
};
TPlaybackBars PlaybackBarsFor(int64_t duration);
// The position bar's value for a presentation time (0 without a duration).
int PositionBarValue(int64_t pts, int maximum, int64_t duration);
// The time of a position bar value (0 without a range).
int64_t PositionTime(int position, int maximum, int64_t duration);
// The value under a point of the position bar (its thumb is 13 pixels
// wide), kept within 0..maximum.
int PositionAtX(int x, int barWidth, int maximum);

}  // namespace qv
