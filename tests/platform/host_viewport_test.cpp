// The one window -> framebuffer mapping: whole-factor scaling, letterbox
// offsets, HiDPI drawables, shrinking below 1x, and points off the picture.
#include <gtest/gtest.h>

#include "platform/host/viewport.h"

namespace {

using machine::FitViewport;
using machine::Viewport;
using machine::WindowToFramebuffer;

TEST(HostViewport, PictureTakesTheLargestWholeScaleCentred) {
  struct Case {
    int ww, wh, dw, dh;
    int x, y, w, h;
  } cases[] = {
      {640, 480, 640, 480, 0, 0, 640, 480},
      {1280, 960, 1280, 960, 0, 0, 1280, 960},
      {1400, 1000, 1400, 1000, 60, 20, 1280, 960},    // bars on all sides
      {2000, 960, 2000, 960, 360, 0, 1280, 960},      // wide window: bars left and right
      {1279, 959, 1279, 959, 319, 239, 640, 480},     // just short of 2x stays 1x
      {640, 480, 1280, 960, 0, 0, 1280, 960},         // HiDPI: scale in drawable pixels
      {320, 240, 320, 240, 0, 0, 320, 240},           // smaller than 1x: shrinks to fit
      {400, 240, 400, 240, 40, 0, 320, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ww << "x" << c.wh << " drawable " << c.dw << "x" << c.dh);
    const Viewport v = FitViewport(c.ww, c.wh, c.dw, c.dh, 640, 480);
    EXPECT_EQ(v.x, c.x);
    EXPECT_EQ(v.y, c.y);
    EXPECT_EQ(v.w, c.w);
    EXPECT_EQ(v.h, c.h);
  }
}

TEST(HostViewport, WindowPointsMapToFramebufferPixels) {
  const Viewport boxed = FitViewport(1400, 1000, 1400, 1000, 640, 480);   // 2x at (60, 20)
  const Viewport hidpi = FitViewport(640, 480, 1280, 960, 640, 480);
  const Viewport small = FitViewport(320, 240, 320, 240, 640, 480);
  struct Case {
    const Viewport* v;
    int wx, wy;
    bool inside;
    int fx, fy;
  } cases[] = {
      {&boxed, 60, 20, true, 0, 0},
      {&boxed, 61, 21, true, 0, 0},          // both drawable pixels of fb pixel 0
      {&boxed, 62, 22, true, 1, 1},
      {&boxed, 1339, 979, true, 639, 479},   // the last drawable pixel of the picture
      {&boxed, 1340, 980, false, 639, 479},  // first pixel of the bar: clamped
      {&boxed, 59, 500, false, 0, 240},      // left bar
      {&boxed, 700, 10, false, 320, 0},      // top bar
      {&boxed, -40, -3, false, 0, 0},        // past the window (a captured drag)
      {&boxed, 5000, 5000, false, 639, 479},
      {&hidpi, 320, 240, true, 320, 240},    // window points, not drawable pixels
      {&hidpi, 639, 479, true, 639, 479},
      {&small, 160, 120, true, 320, 240},
      {&small, 319, 239, true, 638, 478},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "window (" << c.wx << ", " << c.wy << ")");
    int fx = -1, fy = -1;
    EXPECT_EQ(WindowToFramebuffer(*c.v, 640, 480, c.wx, c.wy, &fx, &fy), c.inside);
    EXPECT_EQ(fx, c.fx);
    EXPECT_EQ(fy, c.fy);
  }
}

TEST(HostViewport, DefaultScaleIsTheLargestThatFitsTheDesktop) {
  EXPECT_EQ(machine::LargestFittingScale(800, 600, 640, 480), 1);
  EXPECT_EQ(machine::LargestFittingScale(1024, 768, 640, 480), 1);
  EXPECT_EQ(machine::LargestFittingScale(1920, 1080, 640, 480), 2);
  EXPECT_EQ(machine::LargestFittingScale(2560, 1440, 640, 480), 2);
  EXPECT_EQ(machine::LargestFittingScale(3840, 2160, 640, 480), 4);
  EXPECT_EQ(machine::LargestFittingScale(100, 100, 640, 480), 1);
}

}  // namespace
