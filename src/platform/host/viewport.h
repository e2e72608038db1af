// Where the framebuffer sits in the window, and the one mapping from window
// coordinates to framebuffer pixels. Every pointer position the live host
// hands to the mouse goes through WindowToFramebuffer; drawing places the
// picture with the same Viewport, so the two can never disagree.
#pragma once

namespace machine {

struct Viewport {
  // The picture's rectangle in drawable pixels (the renderer's output).
  int x = 0, y = 0, w = 0, h = 0;
  // Drawable pixels per window coordinate (2 on a HiDPI screen).
  double pixel_ratio_x = 1, pixel_ratio_y = 1;
};

// The largest whole scale of a frame_w x frame_h picture that fits a
// drawable of drawable_w x drawable_h, centred with black bars (letterbox).
// A drawable smaller than the picture shrinks it to fit, keeping its shape.
Viewport FitViewport(int window_w, int window_h, int drawable_w, int drawable_h, int frame_w, int frame_h);

// Window coordinates (as SDL's events give them) to a framebuffer pixel,
// clamped to the picture; returns false when the point lies outside it (on a
// bar or beyond the window, as during a captured drag).
bool WindowToFramebuffer(const Viewport& v, int frame_w, int frame_h, int window_x, int window_y, int* fx,
                         int* fy);

// The largest whole scale at which a frame_w x frame_h window fits a desktop
// area of usable_w x usable_h (room kept for the window's decorations); at least 1.
int LargestFittingScale(int usable_w, int usable_h, int frame_w, int frame_h);

}  // namespace machine
