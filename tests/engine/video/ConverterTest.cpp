// Pictures to bitmaps and back, and the recycled pictures behind them.
#include "VideoTestSupport.h"

namespace qv::test {
namespace {

// Four flat quadrants, so that conversions through chroma subsampling keep
// the colours away from the borders.
TBgr Quadrant(int x, int y, int width, int height) {
  // Integer halving decides the quadrant: at width 639 the right half starts at x = 319.
  const bool right = x >= width / 2, bottom = y >= height / 2;
  if (!right && !bottom) return {40, 40, 200};  // red
  if (right && !bottom) return {40, 200, 40};   // green
  if (!right && bottom) return {200, 40, 40};   // blue
  return {200, 200, 200};                       // light grey
}

// One row of the format table; width and height are chosen to test even, odd and unaligned sizes.
struct TConverterCase {
  const char* name;
  AVPixelFormat format;
  int width, height;
  bool converted;  // through the scaler rather than copied row by row
  int tolerance;   // per colour channel after the round trip
};

void PrintTo(const TConverterCase& c, std::ostream* os) {
  *os << c.name;
}

class ConverterTest : public VideoTest, public testing::WithParamInterface<TConverterCase> {};

TEST_P(ConverterTest, BitmapShowsThePictureAndDrawingGoesBack) {
  const TConverterCase& c = GetParam();
  FramePtr picture = MakePicture(c.format, c.width, c.height,
                                 [&](int x, int y) { return Quadrant(x, y, c.width, c.height); });
  TPictureConverter converter;
  // The arguments after the format are height, then width.
  ASSERT_TRUE(PictureToBitmap(converter, *picture, c.format, c.height, c.width));
  EXPECT_EQ(converter.Converted(), c.converted);
  const TFrameBitmap& bitmap = converter.Bitmap();
  ASSERT_EQ(bitmap.Width(), c.width);
  ASSERT_EQ(bitmap.Height(), c.height);
  // Each bitmap row is padded to a multiple of 4 bytes: 639 * 3 = 1917 becomes 1920, 66 * 3 = 198
  // becomes 200, and 640 * 3 = 1920 stays as it is.
  EXPECT_EQ(bitmap.Stride(), (c.width * 3 + 3) / 4 * 4);
  // Samples are taken at the centres of three quadrants and just inside the bottom-right corner,
  // away from the middle lines where chroma subsampling mixes colours; the bytes are read in B, G,
  // R order.
  for (auto [x, y] : {std::pair{c.width / 4, c.height / 4}, std::pair{3 * c.width / 4, c.height / 4},
                      std::pair{c.width / 4, 3 * c.height / 4}, std::pair{c.width - 2, c.height - 2}}) {
    const TBgr want = Quadrant(x, y, c.width, c.height);
    const uint8_t* pixel = bitmap.ScanLine(y) + 3 * x;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pixel[k], want[k], c.tolerance) << "at " << x << "," << y;
  }

  // A yellow block drawn on the bitmap reaches the picture; the rest stays.
  const int x0 = c.width / 8, y0 = c.height / 8, w = c.width / 4 & ~1, h = c.height / 4 & ~1;
  // The block's width and height are (size / 4) & ~1, which rounds them down to even: 639 / 4 =
  // 159 gives 158. The mean below is taken 2 pixels inside each edge.
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      uint8_t* pixel = converter.Bitmap().ScanLine(y) + 3 * x;
      // Yellow in B, G, R order.
      pixel[0] = 20, pixel[1] = 220, pixel[2] = 220;
    }
  ASSERT_TRUE(BitmapToPicture(converter, *picture, c.format, c.height, c.width));
  const auto block = MeanBgr(*picture, x0 + 2, y0 + 2, w - 4, h - 4);
  EXPECT_NEAR(block[0], 20, c.tolerance);
  EXPECT_NEAR(block[1], 220, c.tolerance);
  EXPECT_NEAR(block[2], 220, c.tolerance);
  // This sample lies in the light grey quadrant, which the yellow block never reaches.
  const auto untouched = MeanBgr(*picture, 3 * c.width / 4 - 4, 3 * c.height / 4 - 4, 8, 8);
  EXPECT_NEAR(untouched[0], 200, c.tolerance);
  EXPECT_NEAR(untouched[2], 200, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ConverterTest,
    testing::Values(TConverterCase{"BgrEvenCopied", AV_PIX_FMT_BGR24, 640, 480, false, 0},
                    TConverterCase{"BgrOddWidthScaled", AV_PIX_FMT_BGR24, 639, 480, true, 0},
                    TConverterCase{"BgrOddHeightScaled", AV_PIX_FMT_BGR24, 64, 47, true, 0},
                    TConverterCase{"Yuv420Scaled", AV_PIX_FMT_YUV420P, 320, 240, true, 6},
                    TConverterCase{"Yuv420OddWidthScaled", AV_PIX_FMT_YUV420P, 639, 480, true, 6},
                    TConverterCase{"Rgb24Scaled", AV_PIX_FMT_RGB24, 66, 50, true, 0}),
    [](const testing::TestParamInfo<TConverterCase>& p) { return p.param.name; });

TEST_F(VideoTest, ConverterKeepsItsBitmapAcrossPicturesOfOneSize) {
  FramePtr a = MakePicture(AV_PIX_FMT_YUV420P, 320, 240, [](int, int) { return TBgr{10, 20, 30}; });
  FramePtr b = MakePicture(AV_PIX_FMT_YUV420P, 320, 240, [](int, int) { return TBgr{200, 100, 50}; });
  TPictureConverter converter;
  ASSERT_TRUE(PictureToBitmap(converter, *a, AV_PIX_FMT_YUV420P, 240, 320));
  const uint8_t* bits = converter.Bitmap().Bits();
  ASSERT_TRUE(PictureToBitmap(converter, *b, AV_PIX_FMT_YUV420P, 240, 320));
  // For pictures of the same size, the same bitmap memory is reused and filled with the new
  // picture.
  EXPECT_EQ(converter.Bitmap().Bits(), bits);
  // Byte 3 * 100 of row 100 is the blue channel of pixel (100, 100), which must now hold b's 200.
  EXPECT_NEAR(converter.Bitmap().ScanLine(100)[3 * 100], 200, 6);
  // Another size gets a bitmap of that size.
  FramePtr c = MakePicture(AV_PIX_FMT_YUV420P, 160, 120, [](int, int) { return TBgr{0, 0, 0}; });
  ASSERT_TRUE(PictureToBitmap(converter, *c, AV_PIX_FMT_YUV420P, 120, 160));
  EXPECT_EQ(converter.Bitmap().Width(), 160);
}

TEST_F(VideoTest, ConverterRefusesAFormatTheScalerCannotRead) {
  FramePtr picture = MakePicture(AV_PIX_FMT_YUV420P, 64, 48, [](int, int) { return TBgr{}; });
  TPictureConverter converter;
  // AV_PIX_FMT_VAAPI is a hardware surface format with no pixels in memory for the scaler to read,
  // so the conversion is refused.
  EXPECT_FALSE(PictureToBitmap(converter, *picture, AV_PIX_FMT_VAAPI, 48, 64));
}

TEST_F(VideoTest, FramePoolRecyclesBuffersOnceReleased) {
  TFramePool pool;
  FramePtr first(ff::av_frame_alloc()), second(ff::av_frame_alloc());
  ASSERT_EQ(pool.Get(first.get(), AV_PIX_FMT_YUV420P, 321, 241), 0);
  EXPECT_EQ(first->width, 321);
  EXPECT_TRUE(ff::av_frame_is_writable(first.get()));
  // Each of the three plane strides is a multiple of 64, even at the odd width of 321.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(first->linesize[i] % 64, 0);
  const uint8_t* buffer = first->data[0];

  // Still held (as an encoder may): the next picture gets another buffer.
  ASSERT_EQ(pool.Get(second.get(), AV_PIX_FMT_YUV420P, 321, 241), 0);
  // While first still holds its buffer, the pool must hand out a different one.
  EXPECT_NE(second->data[0], buffer);
  ff::av_frame_unref(second.get());

  // Released: the buffer comes back.
  ff::av_frame_unref(first.get());
  ASSERT_EQ(pool.Get(second.get(), AV_PIX_FMT_YUV420P, 321, 241), 0);
  // After first was unreferenced, the pool hands the same buffer out again.
  EXPECT_EQ(second->data[0], buffer);
  ff::av_frame_unref(second.get());

  // A picture of the old size outlives a change of size.
  ASSERT_EQ(pool.Get(first.get(), AV_PIX_FMT_YUV420P, 321, 241), 0);
  // Marks the first row so the next check can tell whether the buffer survived.
  std::memset(first->data[0], 7, first->linesize[0]);
  ASSERT_EQ(pool.Get(second.get(), AV_PIX_FMT_BGR24, 64, 48), 0);
  // The size change and Reset must not free a buffer that a frame still references, so first keeps
  // its marked row.
  pool.Reset();
  EXPECT_EQ(first->data[0][0], 7);
}

}  // namespace
}  // namespace qv::test
