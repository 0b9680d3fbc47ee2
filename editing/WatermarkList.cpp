/*
 * Keeps the watermark editor's rows, each a TWmRec with an Id, a floating-point layer rectangle
 * and a visibility flag, and the selected row index (-1 for none). Restore builds rows from the
 * job's items, the editor changes them through the selection, and Store writes them back in row
 * order, which is drawing order. Ids come from a counter that Restore does not reset, so an Id
 * names one row whatever reordering happens. The free functions fit the frame into the view, paint
 * the checkerboard and convert between bars, pixels and microseconds.
 */
#include "editing/WatermarkList.h"

#include <algorithm>
#include <cmath>

#include "editing/CropGeometry.h"

namespace qv {
namespace {

int32_t Rounded(double v) {
  return static_cast<int32_t>(RoundHalfEven(v));
}

}  // namespace

void TWatermarkList::Restore(const std::vector<TWmRec>& items, const TPictureSize& pictureSize,
                             std::vector<std::string>* skipped) {
  rows_.clear();
  selected_ = -1;
  for (const TWmRec& item : items) {
    // Items with nothing to draw are dropped, reported by their file or text.
    if (!item.HasContent()) {
      if (skipped) skipped->push_back(item.Kind == wkImage ? item.ImageFile : item.Text);
      continue;
    }
    if (item.Kind == wkImage) {
      // A picture's layer takes the size reported for its file, not the stored ImageWidth and
      // ImageHeight; a file with no size, or no size callback at all, is dropped.
      const auto size = pictureSize ? pictureSize(item.ImageFile) : std::nullopt;
      if (!size) {
        if (skipped) skipped->push_back(item.ImageFile);
        continue;
      }
      Add(item, LayerOf(item, size->first, size->second));
    } else {
      Add(item, LayerOf(item));
    }
  }
}

TWmItemRec& TWatermarkList::Add(const TWmRec& item, const TLayerRect& layer) {
  TWmItemRec row;
  static_cast<TWmRec&>(row) = item;
  row.Id = nextId_++;
  row.Layer = layer;
  rows_.push_back(row);
  // The new row becomes the selection, so after Restore the last row kept is selected.
  selected_ = Count() - 1;
  return rows_.back();
}

int TWatermarkList::RowOf(uint64_t id) const {
  for (int i = 0; i < Count(); ++i)
    if (rows_[static_cast<size_t>(i)].Id == id) return i;
  return -1;
}

void TWatermarkList::Select(int row) {
  // Any row out of range clears the selection rather than keeping the old one.
  selected_ = row >= 0 && row < Count() ? row : -1;
}

bool TWatermarkList::DeleteSelected() {
  if (selected_ < 0) return false;
  rows_.erase(rows_.begin() + selected_);
  // The selection moves to the row above, or stays at 0: deleting row 2 of 4 selects row 1.
  selected_ = rows_.empty() ? -1 : std::max(0, selected_ - 1);
  return true;
}

bool TWatermarkList::MoveSelectedUp() {
  if (selected_ <= 0) return false;
  // Rows are drawing order, so moving up draws the item earlier, under the rows after it.
  std::swap(rows_[static_cast<size_t>(selected_)], rows_[static_cast<size_t>(selected_ - 1)]);
  --selected_;
  return true;
}

bool TWatermarkList::MoveSelectedDown() {
  if (selected_ < 0 || selected_ + 1 >= Count()) return false;
  std::swap(rows_[static_cast<size_t>(selected_)], rows_[static_cast<size_t>(selected_ + 1)]);
  ++selected_;
  return true;
}

bool TWatermarkList::SetText(int row, const std::string& text) {
  // Empty text is refused, since a text item without text has no content and would be dropped on
  // the next Restore.
  if (row < 0 || row >= Count() || text.empty() || Row(row).Kind != wkText) return false;
  Row(row).Text = text;
  return true;
}

bool TWatermarkList::MoveSelectedLeft(int value, int minimum, int maximum) {
  TWmItemRec* r = SelectedRow();
  if (!r) return false;
  const int now = Rounded(r->Layer.left);
  if (now < minimum || now > maximum) return false;
  r->Layer.left = value;
  return true;
}

bool TWatermarkList::MoveSelectedTop(int value, int minimum, int maximum) {
  TWmItemRec* r = SelectedRow();
  if (!r) return false;
  const int now = Rounded(r->Layer.top);
  if (now < minimum || now > maximum) return false;
  r->Layer.top = value;
  return true;
}

void TWatermarkList::MoveSelectedTo(double left, double top) {
  if (TWmItemRec* r = SelectedRow()) {
    r->Layer.left = left;
    r->Layer.top = top;
  }
}

void TWatermarkList::SetSelectedOpacity(int opacity) {
  // Opacity is kept within 0..255: 300 becomes 255 and -5 becomes 0.
  if (TWmItemRec* r = SelectedRow()) r->Opacity() = std::clamp(opacity, 0, 255);
}

void TWatermarkList::SetSelectedSpan(int start, int end, int maximum) {
  TWmItemRec* r = SelectedRow();
  if (!r) return;
  maximum = std::max(0, maximum);
  start = std::clamp(start, 0, maximum);
  // The end is clamped after the start, so it is never before it: with maximum 60, start 70 and
  // end 10 both become 60.
  end = std::clamp(end, start, maximum);
  r->StartSecond = start;
  r->EndSecond = end;
}

std::vector<uint64_t> TWatermarkList::ShowAt(int64_t pts) {
  std::vector<uint64_t> changed;
  for (TWmItemRec& r : rows_) {
    // Only rows whose visibility flips are returned, so the view need update just those.
    const bool show = r.ShowsAt(pts);
    if (show != r.Visible) {
      r.Visible = show;
      changed.push_back(r.Id);
    }
  }
  return changed;
}

std::vector<TWmRec> TWatermarkList::Store() const {
  std::vector<TWmRec> items;
  items.reserve(rows_.size());
  for (const TWmItemRec& r : rows_) {
    TWmRec item = r;
    // Layers are rounded half to even back to whole pixels, 10.5 to 10 and 11.5 to 12, into the
    // fields of the item's kind; the other kind's fields keep their values.
    const int32_t left = Rounded(r.Layer.left), top = Rounded(r.Layer.top);
    const int32_t width = Rounded(r.Layer.width), height = Rounded(r.Layer.height);
    if (r.Kind == wkImage) {
      item.ImageLeft = left, item.ImageTop = top, item.ImageWidth = width, item.ImageHeight = height;
    } else {
      item.TextLeft = left, item.TextTop = top, item.TextWidth = width, item.TextHeight = height;
    }
    items.push_back(std::move(item));
  }
  return items;
}

TLayerRect LayerOf(const TWmRec& item, int pictureWidth, int pictureHeight) {
  // Pictures take the given size; text keeps its stored measured size.
  if (item.Kind == wkImage)
    return {static_cast<double>(item.ImageLeft), static_cast<double>(item.ImageTop),
            static_cast<double>(pictureWidth), static_cast<double>(pictureHeight)};
  return {static_cast<double>(item.TextLeft), static_cast<double>(item.TextTop),
          static_cast<double>(item.TextWidth), static_cast<double>(item.TextHeight)};
}

TLayerRect CentredLayer(double centreX, double centreY, int width, int height) {
  // A centre of 100 and a width of 41 put the left edge at 79.5.
  return {centreX - width / 2.0, centreY - height / 2.0, static_cast<double>(width),
          static_cast<double>(height)};
}

TViewFit FitFrame(int frameWidth, int frameHeight, int viewWidth, int viewHeight) {
  if (frameWidth <= 0 || frameHeight <= 0 || viewWidth <= 0 || viewHeight <= 0) return {};
  TViewFit fit;
  // The smaller ratio keeps the whole frame in view and centres the other axis: 1920 x 1080 in 800
  // x 600 gives scale 0.4167, height 450 and offsetY 75.
  fit.scale =
      std::min(static_cast<double>(viewWidth) / frameWidth, static_cast<double>(viewHeight) / frameHeight);
  fit.offsetX = (viewWidth - frameWidth * fit.scale) / 2;
  fit.offsetY = (viewHeight - frameHeight * fit.scale) / 2;
  return fit;
}

uint32_t CheckerColorAt(int x, int y) {
  const bool column = (x / kCheckerSquare) % 2 != 0, row = (y / kCheckerSquare) % 2 != 0;
  // Squares whose column and row parity agree are grey, so the top-left square is grey.
  return column == row ? kCheckerGrey : kCheckerWhite;
}

TPlaybackBars PlaybackBarsFor(int64_t duration) {
  if (duration <= 0) return {};
  // Whole seconds truncated and rounded half to even: 2.5 s gives {2, 2}, 3.5 s gives {3, 4}.
  return {static_cast<int>(duration / 1000000), static_cast<int>(RoundHalfEven(duration / 1e6))};
}

int PositionBarValue(int64_t pts, int maximum, int64_t duration) {
  if (duration <= 0 || maximum <= 0 || pts <= 0) return 0;
  // The product is taken in 64 bits and capped at maximum for a time past the duration: max 1000,
  // 10,000,000 µs and pts 2,500,000 give 250.
  return static_cast<int>(std::min<int64_t>(maximum, int64_t{maximum} * pts / duration));
}

int64_t PositionTime(int position, int maximum, int64_t duration) {
  if (maximum <= 0 || duration <= 0) return 0;
  // Truncated rather than rounded: position 1 of 3 for 10 µs gives 3.
  return static_cast<int64_t>(static_cast<double>(position) / maximum * static_cast<double>(duration));
}

int PositionAtX(int x, int barWidth, int maximum) {
  constexpr int kHalfThumb = 6;
  if (barWidth <= kHalfThumb || maximum <= 0) return 0;
  // Past the bar the value is clamped: with a width of 206 and maximum 100, x = 100 gives 50 and x
  // = 300 gives 100.
  const int v = static_cast<int>(static_cast<double>(x) / (barWidth - kHalfThumb) * maximum);
  return std::clamp(v, 0, maximum);
}

}  // namespace qv
