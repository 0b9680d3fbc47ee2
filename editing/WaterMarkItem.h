// A watermark item: one text or one picture drawn over a job's video while
// the whole-second presentation time lies in StartSecond..EndSecond. The job
// record holds its items in drawing order (index 0 first, later items on
// top); the watermark editor writes them and the conversion hook draws them.
// Positions and sizes are pixels of the decoded source frame, before any
// crop or scale of the conversion.
#pragma once

#include <cstdint>
#include <string>

// Colours are 0xRRGGBB.
inline constexpr uint32_t kWmBlue = 0x0000FF;
inline constexpr uint32_t kWmGreen = 0x008000;

struct TWmFont {
  std::string Name;
  int Size = 0;  // points
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  uint32_t Color = 0;
  bool operator==(const TWmFont&) const = default;
};

enum TWmKind : int32_t { wkText = 0, wkImage = 1 };

struct TWmRec {
  // Text item.
  std::string Text;
  TWmFont Font;
  int32_t TextLeft = 0, TextTop = 0;      // may lie outside the frame
  int32_t TextWidth = 0, TextHeight = 0;  // the measured text in its font
  int32_t TextOpacity = 255;              // 0..255, 255 opaque
  uint32_t BackColor = 0;
  bool HasBackColor = false;  // false: transparent background
  // Picture item (a BMP file, read again for every frame).
  std::string ImageFile;
  int32_t ImageLeft = 0, ImageTop = 0;
  int32_t ImageWidth = 0, ImageHeight = 0;
  int32_t ImageOpacity = 255;
  int32_t Kind = wkText;
  // Shown while StartSecond <= t <= EndSecond, t in whole seconds (truncated).
  int32_t StartSecond = 0, EndSecond = 0;

  // Whether the item shows at a presentation time in microseconds.
  bool ShowsAt(int64_t ptsMicroseconds) const {
    const int64_t t = ptsMicroseconds / 1000000;
    return StartSecond <= t && t <= EndSecond;
  }
  // Whether there is anything to draw: a text item with text or a picture
  // item with a file.
  bool HasContent() const { return Kind == wkImage ? !ImageFile.empty() : !Text.empty(); }

  // A new item as the watermark editor adds it: shown from second 0 to the
  // end of the file; a text item reads "Add Text" in 26 points, blue on
  // green, at opacity 125.
  static TWmRec NewText(int32_t durationSeconds) {
    TWmRec r;
    r.Text = "Add Text";
    r.Font.Size = 26;
    r.Font.Color = kWmBlue;
    r.BackColor = kWmGreen;
    r.HasBackColor = true;
    r.TextOpacity = 125;
    r.EndSecond = durationSeconds;
    return r;
  }
  static TWmRec NewImage(const std::string& file, int32_t durationSeconds, int32_t opacity) {
    TWmRec r;
    r.Kind = wkImage;
    r.ImageFile = file;
    r.ImageOpacity = opacity;
    r.EndSecond = durationSeconds;
    return r;
  }
};
