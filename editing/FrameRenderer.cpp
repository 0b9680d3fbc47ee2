/*
 * Applies a job's effects to each frame in place: colour and exposure adjustment first, then each
 * watermark that ShowsAt the frame's pts. Text is drawn into the reused textBox_, sized to the
 * visible part, and then blended; pictures are read again for every frame. A watermark that fails
 * once is flagged in failed_, skipped afterwards, and its message goes to OnProblem when set.
 */
#include "editing/FrameRenderer.h"

#include <algorithm>
#include <cstring>

#include "editing/FrameEffects.h"
#include "editing/WatermarkDrawing.h"

namespace qv {

bool TFrameEffects::Any() const {
  return AdjustsColors() || AdjustsExposure() ||
         std::any_of(WaterMarks.begin(), WaterMarks.end(), [](const TWmRec& w) { return w.HasContent(); });
}

// failed_ holds one flag per watermark and is sized from the same list, so any index into
// WaterMarks is valid in it.
TFrameRenderer::TFrameRenderer(TFrameEffects effects)
    : effects_(std::move(effects)), failed_(effects_.WaterMarks.size(), false) {}

void TFrameRenderer::Render(TFrameBitmap& frame, int64_t pts) {
  if (frame.Empty()) return;
  const auto exposure = static_cast<float>(effects_.Exposure);
  // Colours come before exposure; with both set, one combined pass gives the same result as the
  // two calls.
  if (effects_.AdjustsColors() && effects_.AdjustsExposure())
    AdjustColorsAndExposure(frame, effects_.Brightness, effects_.Contrast, effects_.Saturation, exposure);
  else if (effects_.AdjustsColors())
    AdjustColors(frame, effects_.Brightness, effects_.Contrast, effects_.Saturation);
  else if (effects_.AdjustsExposure())
    AdjustExposure(frame, exposure);
  // Watermarks are drawn in list order, so a later one blends over an earlier one.
  for (size_t i = 0; i < effects_.WaterMarks.size(); ++i) {
    const TWmRec& item = effects_.WaterMarks[i];
    if (failed_[i] || !item.ShowsAt(pts)) continue;
    // An empty text or file name skips the watermark without marking it failed.
    if (item.Kind == wkText && !item.Text.empty())
      DrawText(frame, i);
    else if (item.Kind == wkImage && !item.ImageFile.empty())
      DrawPicture(frame, i);
  }
}

void TFrameRenderer::DrawText(TFrameBitmap& frame, size_t index) {
  const TWmRec& item = effects_.WaterMarks[index];
  // Only the part of the text box inside the frame matters: the blend
  // clips the rest anyway.
  const TOverlap part =
      OverlapOf(frame.Width(), frame.Height(), item.TextLeft, item.TextTop, item.TextWidth, item.TextHeight);
  if (part.Empty()) return;
  ITextRenderer* text = TextRenderer();
  if (!text) return Fail(index, "the text watermark \"" + item.Text + "\" cannot be drawn: no text renderer");

  textBox_.SetSize(part.width, part.height);
  const size_t rowBytes = static_cast<size_t>(part.width) * 3;
  if (item.HasBackColor) {
    // BackColor holds red in bits 16..23, green in 8..15 and blue in 0..7; here the bytes are
    // written in the frame's blue, green, red order.
    const uint8_t b = item.BackColor & 0xFF, g = (item.BackColor >> 8) & 0xFF, r = (item.BackColor >> 16) & 0xFF;
    for (int y = 0; y < part.height; ++y) {
      uint8_t* p = textBox_.ScanLine(y);
      for (int x = 0; x < part.width; ++x, p += 3) p[0] = b, p[1] = g, p[2] = r;
    }
  } else {
    // A transparent background: the glyphs are drawn over the frame itself.
    for (int y = 0; y < part.height; ++y)
      std::memcpy(textBox_.ScanLine(y), frame.ScanLine(part.top + y) + static_cast<size_t>(part.left) * 3,
                  rowBytes);
  }
  // The offset is negative when the box starts outside the frame: TextLeft -30 gives part.left 0
  // and an offset of -30, so the glyphs keep their place.
  if (!text->DrawText(textBox_, item.Text, item.Font, item.TextLeft - part.left, item.TextTop - part.top))
    return Fail(index, "the text watermark \"" + item.Text + "\" cannot be drawn: the text renderer is not ready");
  // Over a copied background, untouched pixels blend with themselves: (d * (256 - a) + d * a) >> 8
  // is d, so only the glyphs change.
  BlendBitmap(frame, textBox_, part.left, part.top, item.TextOpacity);
}

void TFrameRenderer::DrawPicture(TFrameBitmap& frame, size_t index) {
  const TWmRec& item = effects_.WaterMarks[index];
  IPictureReader* reader = PictureReader();
  if (!reader)
    return Fail(index, "the picture watermark \"" + item.ImageFile + "\" cannot be drawn: no picture reader");
  // Read again for every frame: the file is the user's, and may change.
  TOverlayPicture picture;
  std::string error;
  if (!reader->ReadPicture(item.ImageFile, picture, error))
    return Fail(index, "the picture watermark \"" + item.ImageFile + "\" cannot be read (" + error +
                           "); it is left out");
  BlendBitmap(frame, picture.Pixels, picture.Alpha, item.ImageLeft, item.ImageTop, item.ImageOpacity);
}

void TFrameRenderer::Fail(size_t index, const std::string& message) {
  // The flag makes Render skip this watermark from now on, so each one reports at most one
  // problem.
  failed_[index] = true;
  if (OnProblem) OnProblem(message);
}

}  // namespace qv
