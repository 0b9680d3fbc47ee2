// Library pictures to and from the 24-bit frame bitmaps that hooks draw on
// and previews show. A converter keeps its bitmap and both scalers from one
// picture to the next, so a stream of pictures of one size allocates nothing
// after the first; the scalers read and write the bitmap's rows directly.
#pragma once

#include "engine/runtime/FFPtr.h"
#include "engine/runtime/FrameBitmap.h"

namespace qv {

// Scaler flags of both directions (bicubic).
inline constexpr int kBitmapScalerFlags = SWS_BICUBIC;

class TPictureConverter {
 public:
  TPictureConverter();
  ~TPictureConverter();
  TPictureConverter(const TPictureConverter&) = delete;
  TPictureConverter& operator=(const TPictureConverter&) = delete;

  TFrameBitmap& Bitmap() { return bitmap_; }
  // Whether the last PictureToBitmap went through the scaler (false: the
  // rows were copied straight from the picture).
  bool Converted() const { return converted_; }

  // Frees the scalers and empties the bitmap.
  void Reset();

 private:
  friend bool PictureToBitmap(TPictureConverter&, const AVFrame&, AVPixelFormat, int, int);
  friend bool BitmapToPicture(TPictureConverter&, AVFrame&, AVPixelFormat, int, int);

  TFrameBitmap bitmap_;
  bool converted_ = false;
  SwsContext* toRGB_ = nullptr;    // cached: source format -> BGR
  SwsContext* fromRGB_ = nullptr;  // cached: BGR -> source format
};

// Fills the converter's bitmap (width x height) from `picture` of `format`.
// A BGR picture of even width and height is copied row by row; anything else
// goes through the cached scaler to BGR. False when no scaler can be made for
// the format (the bitmap is then undefined).
bool PictureToBitmap(TPictureConverter& converter, const AVFrame& picture, AVPixelFormat format, int height,
                     int width);

// Writes the converter's bitmap back into `picture` (same size as the last
// PictureToBitmap; every pixel is written): rows straight into a BGR picture
// (width x 3 bytes each), otherwise through the cached scaler from BGR.
// False when that scaler cannot be made.
bool BitmapToPicture(TPictureConverter& converter, AVFrame& picture, AVPixelFormat format, int height,
                     int width);

}  // namespace qv
