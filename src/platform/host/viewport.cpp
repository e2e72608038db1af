/*
 * Computes the picture's rectangle in the drawable and maps window points back through that same
 * rectangle, so pointer and picture agree.
 */
#include "platform/host/viewport.h"

#include <cmath>

namespace machine {

Viewport FitViewport(int window_w, int window_h, int drawable_w, int drawable_h, int frame_w, int frame_h) {
  Viewport v;
  if (window_w > 0 && window_h > 0) {
    v.pixel_ratio_x = double(drawable_w) / window_w;
    v.pixel_ratio_y = double(drawable_h) / window_h;
  }
  if (drawable_w <= 0 || drawable_h <= 0 || frame_w <= 0 || frame_h <= 0) return v;
  // The tighter side decides: a 1300 x 1000 drawable and a 640 x 480 frame give 2 both ways, so
  // the picture is 1280 x 960 at (10, 20).
  const int scale = drawable_w / frame_w < drawable_h / frame_h ? drawable_w / frame_w : drawable_h / frame_h;
  if (scale >= 1) {
    v.w = frame_w * scale;
    // At scale 0 the cross products find the limiting side without rounding: for 320 x 400, 153600
    // <= 256000, so the width fills and the height becomes 240.
    v.h = frame_h * scale;
  } else if (long(drawable_w) * frame_h <= long(drawable_h) * frame_w) {
    v.w = drawable_w;
    v.h = static_cast<int>(long(drawable_w) * frame_h / frame_w);
  } else {
    v.h = drawable_h;
    v.w = static_cast<int>(long(drawable_h) * frame_w / frame_h);
  }
  if (v.w < 1) v.w = 1;
  if (v.h < 1) v.h = 1;
  v.x = (drawable_w - v.w) / 2;
  v.y = (drawable_h - v.h) / 2;
  return v;
}

bool WindowToFramebuffer(const Viewport& v, int frame_w, int frame_h, int window_x, int window_y, int* fx,
                         int* fy) {
  if (v.w <= 0 || v.h <= 0) {
    *fx = *fy = 0;
    return false;
  }
  // Through drawable pixels: the window coordinate's left edge, then floor,
  // so that every framebuffer pixel owns exactly scale x scale drawable pixels.
  const double px = window_x * v.pixel_ratio_x - v.x;
  const double py = window_y * v.pixel_ratio_y - v.y;
  // floor, not a plain cast, which would round -0.5 up to 0 and count a point on the left bar as
  // inside.
  long x = static_cast<long>(std::floor(px * frame_w / v.w));
  long y = static_cast<long>(std::floor(py * frame_h / v.h));
  const bool inside = x >= 0 && y >= 0 && x < frame_w && y < frame_h;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (x >= frame_w) x = frame_w - 1;
  if (y >= frame_h) y = frame_h - 1;
  *fx = static_cast<int>(x);
  *fy = static_cast<int>(y);
  return inside;
}

int LargestFittingScale(int usable_w, int usable_h, int frame_w, int frame_h) {
  // Title bar and borders: leave a little room so the whole window shows.
  const int room_w = usable_w - 16, room_h = usable_h - 48;
  // For 1920 x 1080 and a 640 x 480 frame the room is 1904 x 1032: scale 2 fits, 3 would need
  // 1920, so the result is 2.
  int s = 1;
  while (frame_w * (s + 1) <= room_w && frame_h * (s + 1) <= room_h) ++s;
  return s;
}

}  // namespace machine
