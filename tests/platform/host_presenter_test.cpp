// What reaches the screen: the picture, scaled by a whole factor into its
// letterbox, each framebuffer pixel a solid k x k block, the bars black.
// Drawn with the software renderer onto a plain surface, so no display is needed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/presenter.h"
#include "platform/host/viewport.h"

namespace {

TEST(HostPresenter, PictureLandsScaledInItsLetterboxWithBlackBars) {
  constexpr int kW = 640, kH = 480;
  std::vector<uint32_t> rgb(size_t(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) rgb[size_t(y) * kW + x] = uint32_t(x * 977 + y * 131) & 0xFFFFFF;

  struct Case {
    int out_w, out_h;
  } cases[] = {{640, 480}, {1280, 960}, {1400, 1000}, {1920, 1000}, {2000, 1500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.out_w << "x" << c.out_h);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, c.out_w, c.out_h, 32, SDL_PIXELFORMAT_XRGB8888);
    ASSERT_NE(surface, nullptr);
    SDL_FillRect(surface, nullptr, 0x00FF00FF);  // whatever was there before
    machine::Presenter presenter;
    std::string why;
    ASSERT_TRUE(presenter.OpenOnSurface(surface, &why)) << why;
    const machine::Viewport v = machine::FitViewport(c.out_w, c.out_h, c.out_w, c.out_h, kW, kH);
    presenter.Present(rgb.data(), kW, kH, v);
    presenter.Present(rgb.data(), kW, kH, v);  // the second frame reuses the texture

    auto at = [&](int x, int y) {
      return static_cast<const uint32_t*>(surface->pixels)[size_t(y) * (surface->pitch / 4) + x] & 0xFFFFFF;
    };
    int bad = 0;
    for (int y = 0; y < c.out_h && bad < 5; y += 3) {
      for (int x = 0; x < c.out_w && bad < 5; x += 3) {
        int fx, fy;
        const bool inside = machine::WindowToFramebuffer(v, kW, kH, x, y, &fx, &fy);
        const uint32_t want = inside ? rgb[size_t(fy) * kW + fx] : 0;
        if (at(x, y) != want) {
          ADD_FAILURE() << "output (" << x << ", " << y << "): " << std::hex << at(x, y) << " wanted " << want;
          ++bad;
        }
      }
    }
    presenter.Close();
    SDL_FreeSurface(surface);
  }
}

TEST(HostPresenter, ChangedRectanglesLeaveTheWindowAsTheWholeNewPictureWould) {
  // A picture shown whole, then a new one of which only a column and a box
  // differ, presented as those two rectangles: the window is the same as
  // after presenting the new picture whole, at a whole scale (pieces are
  // copied) and below one (the whole picture is).
  constexpr int kW = 640, kH = 480;
  std::vector<uint32_t> before(size_t(kW) * kH), after;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) before[size_t(y) * kW + x] = uint32_t(x * 977 + y * 131) & 0xFFFFFF;
  after = before;
  const SDL_Rect rects[] = {{300, 26, 1, 259}, {12, 400, 160, 70}};
  for (const SDL_Rect& r : rects)
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) after[size_t(y) * kW + x] ^= 0x804020;

  for (const int out_w : {640, 1280, 1400, 500}) {
    const int out_h = out_w * 3 / 4;
    SCOPED_TRACE(testing::Message() << out_w << "x" << out_h);
    // 0: the old picture whole, 1: the old one then the new one's pieces, 2: the new one whole.
    auto shown = [&](int how) {
      SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, out_w, out_h, 32, SDL_PIXELFORMAT_XRGB8888);
      machine::Presenter presenter;
      std::string why;
      EXPECT_TRUE(presenter.OpenOnSurface(surface, &why)) << why;
      const machine::Viewport v = machine::FitViewport(out_w, out_h, out_w, out_h, kW, kH);
      presenter.Present(how == 2 ? after.data() : before.data(), kW, kH, v);
      if (how == 1) presenter.PresentChanges(after.data(), kW, kH, v, rects, 2);
      std::vector<uint32_t> out(size_t(out_w) * out_h);
      for (int y = 0; y < out_h; ++y)
        for (int x = 0; x < out_w; ++x)
          out[size_t(y) * out_w + x] =
              static_cast<const uint32_t*>(surface->pixels)[size_t(y) * (surface->pitch / 4) + x] & 0xFFFFFF;
      presenter.Close();
      SDL_FreeSurface(surface);
      return out;
    };
    const std::vector<uint32_t> pieces = shown(1);
    EXPECT_TRUE(pieces == shown(2));
    EXPECT_FALSE(pieces == shown(0)) << "the change reached the window";
  }
}

}  // namespace
