/*
 * Checks the memory layout of TFrameBitmap: 3 bytes per pixel, rows padded to a multiple of 4
 * bytes, and row 0 stored first. It also checks that copies own their pixels, that resizing keeps
 * or clears the data, and that a zero or negative size gives an empty bitmap.
 */
#include <gtest/gtest.h>

#include "engine/runtime/FrameBitmap.h"

namespace {

TEST(FrameBitmap, RowsArePaddedToFourBytes) {
  // The stride is width * 3 rounded up to a multiple of 4: width 5 gives 15, padded to 16, and
  // width 639 gives 1917, padded to 1920.
  const std::pair<int, int> strides[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {639, 1920}, {640, 1920}};
  for (auto [width, stride] : strides) {
    TFrameBitmap bmp(width, 3);
    EXPECT_EQ(bmp.Stride(), stride) << width;
    EXPECT_EQ(bmp.SizeInBytes(), static_cast<size_t>(stride) * 3);
    EXPECT_EQ(bmp.ScanLine(2) - bmp.ScanLine(0), 2 * stride) << "row 0 first, top-down";
    EXPECT_EQ(bmp.ScanLine(0), bmp.Bits());
  }
}

TEST(FrameBitmap, SizesCopiesAndBlackStart) {
  TFrameBitmap bmp(2, 2);
  EXPECT_EQ(bmp.ScanLine(1)[5], 0);
  bmp.ScanLine(1)[0] = 200;  // blue of the first pixel of row 1

  TFrameBitmap copy = bmp;
  copy.ScanLine(1)[0] = 7;
  EXPECT_EQ(bmp.ScanLine(1)[0], 200) << "copies own their pixels";

  bmp.SetSize(2, 2);
  EXPECT_EQ(bmp.ScanLine(1)[0], 200) << "an unchanged size keeps the pixels";
  // A different size gives fresh, zeroed pixels.
  bmp.SetSize(3, 1);
  EXPECT_EQ(bmp.Width(), 3);
  EXPECT_EQ(bmp.ScanLine(0)[0], 0);

  // Any zero or negative dimension leaves an empty bitmap of zero bytes.
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 4}}) {
    bmp.SetSize(w, h);
    EXPECT_TRUE(bmp.Empty());
    EXPECT_EQ(bmp.SizeInBytes(), 0u);
  }
}

}  // namespace
