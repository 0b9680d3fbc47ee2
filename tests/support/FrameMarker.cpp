/*
 * Writes a frame index into the top band of a luma plane and reads it back. The reader averages
 * the centre of each block and gives up on mid-grey values or wrong guard blocks, so lossy coding
 * and scaling either leave the index intact or yield -1, never a wrong number.
 */
#include <algorithm>
#include <cstring>

#include "support/Fixtures.h"

namespace qv::test {
namespace {

constexpr int kBlocks = 16;
// 14 bits hold indices 0..16383; higher bits are not drawn, so index 16384 reads back as 0.
constexpr int kBits = kBlocks - 2;
constexpr uint8_t kWhite = 235;  // video-range luma
constexpr uint8_t kBlack = 16;

int BandHeight(int height) { return std::max(1, height / 8); }
// The 64-bit product keeps large widths from overflowing; for a width of 639, block 1 spans x from
// 39 to 79.
int BlockLeft(int i, int width) { return static_cast<int>(static_cast<int64_t>(i) * width / kBlocks); }

bool BlockIsWhite(int block, int index) {
  if (block == 0) return true;
  if (block == kBlocks - 1) return false;
  // Block b carries bit kBits - b, so block 1 holds bit 13 and block 14 holds bit 0.
  return (index >> (kBits - block)) & 1;
}

}  // namespace

void DrawFrameMarker(uint8_t* luma, int linesize, int width, int height, int index) {
  const int band = BandHeight(height);
  for (int y = 0; y < band; ++y) {
    uint8_t* row = luma + static_cast<ptrdiff_t>(y) * linesize;
    for (int b = 0; b < kBlocks; ++b) {
      const int x0 = BlockLeft(b, width), x1 = BlockLeft(b + 1, width);
      std::memset(row + x0, BlockIsWhite(b, index) ? kWhite : kBlack, x1 - x0);
    }
  }
}

int ReadFrameMarker(const uint8_t* luma, int linesize, int width, int height) {
  // Below 16 columns some blocks would be empty; 8 rows make the band at least one row high.
  if (!luma || width < kBlocks || height < 8) return -1;
  const int band = BandHeight(height);
  // Sample the middle half of each block in both directions, away from the
  // edges that compression and scaling blur.
  const int y0 = band / 4, y1 = std::max(y0 + 1, band - band / 4);
  int index = 0;
  for (int b = 0; b < kBlocks; ++b) {
    const int left = BlockLeft(b, width), right = BlockLeft(b + 1, width);
    const int quarter = (right - left) / 4;
    const int x0 = left + quarter, x1 = std::max(x0 + 1, right - quarter);
    int64_t sum = 0;
    for (int y = y0; y < y1; ++y) {
      const uint8_t* row = luma + static_cast<ptrdiff_t>(y) * linesize;
      for (int x = x0; x < x1; ++x) sum += row[x];
    }
    const int64_t mean = sum / (static_cast<int64_t>(y1 - y0) * (x1 - x0));
    // The two thresholds split the range between black 16 and white 235; a mean in between counts
    // as unreadable.
    if (mean > 90 && mean < 160) return -1;  // neither black nor white
    const bool white = mean >= 160;
    if (b == 0 || b == kBlocks - 1) {
      // Block 0 must read white and block 15 black; anything else means the band is not a marker.
      if (white != (b == 0)) return -1;
    } else {
      index = (index << 1) | (white ? 1 : 0);
    }
  }
  return index;
}

}  // namespace qv::test
