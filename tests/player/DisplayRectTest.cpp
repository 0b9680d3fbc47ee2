/*
 * These tests check ComputeDisplayRect, which fits a picture of a given size and sample aspect (or
 * a forced aspect) centred into a surface, and ChooseSurfaceSize, which takes the screen size when
 * both sides are known and otherwise the picture's size rounded to even. Every rectangle must have
 * an even width and stay inside the surface.
 */
#include <gtest/gtest.h>

#include "player/DisplayRect.h"

namespace qv {
namespace {

// An aspect of 0 takes the shape from the picture and its sample aspect. A positive value forces
// the shape, and a negative one fills the surface.
struct RectCase {
  const char* name;
  double aspect;
  AVRational sar;
  int slotW, slotH, surfW, surfH;
  TDisplayRect expected;
};

TEST(DisplayRect, AspectRuleCases) {
  // For example, 640x360 in a 640x480 surface keeps the full width and a height of 360, centred at
  // y = (480 - 360) ÷ 2 = 60. A 480x480 picture with 4:3 samples displays as 640x480.
  const RectCase cases[] = {
      {"same shape fills", 0, {1, 1}, 320, 240, 640, 480, {0, 0, 640, 480}},
      {"wide picture gets bars above and below", 0, {1, 1}, 640, 360, 640, 480, {0, 60, 640, 360}},
      {"narrow picture gets bars left and right", 0, {1, 1}, 320, 240, 800, 480, {80, 0, 640, 480}},
      {"missing sample aspect counts as square", 0, {0, 1}, 640, 360, 640, 480, {0, 60, 640, 360}},
      {"anamorphic samples widen the picture", 0, {4, 3}, 480, 480, 640, 480, {0, 0, 640, 480}},
      {"forced 16:9", 16.0 / 9, {1, 1}, 320, 240, 640, 480, {0, 60, 640, 360}},
      {"negative fills the surface", -1, {1, 1}, 640, 360, 640, 480, {0, 0, 640, 480}},
      {"negative fills a wide surface", -1, {1, 1}, 320, 240, 1000, 300, {0, 0, 1000, 300}},
      {"odd surface: even width, full height", 0, {1, 1}, 320, 240, 641, 481, {0, 0, 640, 481}},
      {"unknown surface gives nothing", 0, {1, 1}, 320, 240, 0, 0, {0, 0, 0, 0}},
      {"empty picture counts as square", 0, {1, 1}, 0, 0, 640, 480, {80, 0, 480, 480}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TDisplayRect r = ComputeDisplayRect(c.aspect, c.sar, c.slotW, c.slotH, c.surfW, c.surfH);
    EXPECT_EQ(r, c.expected) << r.x << "," << r.y << " " << r.width << "x" << r.height;
    EXPECT_EQ(r.width % 2, 0);
    EXPECT_LE(r.x + r.width, c.surfW);
    // The max with 0 keeps this bound meaningful for the zero-sized surface case.
    EXPECT_LE(r.y + r.height, std::max(c.surfH, 0));
  }
}

TEST(DisplayRect, SurfaceSizeFollowsScreenThenPicture) {
  int w = 0, h = 0;
  ChooseSurfaceSize(800, 600, 320, 240, w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  // With no screen size, 639x481 rounds down to 638x480.
  ChooseSurfaceSize(0, 0, 639, 481, w, h);
  EXPECT_EQ(w, 638);
  EXPECT_EQ(h, 480);
  ChooseSurfaceSize(800, 0, 0, 0, w, h);  // half a screen size counts as none
  // With neither a whole screen size nor a picture size, the surface falls back to 640x480.
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
}

}  // namespace
}  // namespace qv
