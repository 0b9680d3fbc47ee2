// What the watermarks need from a graphics library, behind two small
// interfaces the program installs at start-up (the Qt implementation is
// editing/qt): drawing and measuring one line of text in a watermark's font,
// and reading a picture file. The conversion and the watermark editor use the
// same installed text renderer, so the editor shows what the file gets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editing/WaterMarkItem.h"
#include "engine/runtime/FrameBitmap.h"

namespace qv {

struct TTextExtent {
  int Width = 0, Height = 0;
};

// Draws one line of text in a TWmFont: the font looked up by name (the
// nearest installed family when it is missing), its size in points at 96
// pixels per inch, its style and colour, anti-aliased, with the text's
// top-left corner at the given point.
class ITextRenderer {
 public:
  virtual ~ITextRenderer() = default;
  // Makes the renderer usable on any thread; call it once on the program's
  // main thread before the first text is drawn or measured. False, with the
  // reason, when text cannot be drawn at all.
  virtual bool Ready(std::string& error) = 0;
  // The size of the text's box in its font: the watermark's TextWidth and
  // TextHeight.
  virtual TTextExtent MeasureText(const std::string& text, const TWmFont& font) = 0;
  // Draws the glyphs over what the bitmap holds, the box's top-left corner
  // at (left, top) of the bitmap (it may lie outside: the bitmap clips).
  // False when the renderer is not ready.
  virtual bool DrawText(TFrameBitmap& bitmap, const std::string& text, const TWmFont& font, int left,
                        int top) = 0;
};

// A picture read from a file: its pixels, and an alpha plane (width x height
// bytes, 255 opaque) when the file has transparency.
struct TOverlayPicture {
  TFrameBitmap Pixels;
  std::vector<uint8_t> Alpha;  // empty: opaque
};

class IPictureReader {
 public:
  virtual ~IPictureReader() = default;
  // Reads a picture file (BMP of any depth; other formats as the reader
  // knows them). False, with the reason, when it cannot.
  virtual bool ReadPicture(const std::string& fileName, TOverlayPicture& picture, std::string& error) = 0;
};

// The installed implementations (null until the program installs one).
// Install while no conversion runs; the object must outlive its use.
void SetTextRenderer(ITextRenderer* renderer);
ITextRenderer* TextRenderer();
void SetPictureReader(IPictureReader* reader);
IPictureReader* PictureReader();

}  // namespace qv
