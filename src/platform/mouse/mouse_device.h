// The mouse as the host drives it, and the driver's state as the display and
// tests read it. Everything runs on the editor's thread.
#pragma once
#include <cstdint>

namespace machine {

// The pointer moved to this framebuffer pixel (may lie outside the screen or
// the range; the driver clamps it).
void MouseHostMove(int x_px, int y_px);
// Buttons now held: bit 0 left, bit 1 right.
void MouseHostButtons(unsigned buttons);
// The wheels turned: `towards_user` notches of the wheel (negative: away),
// `right` notches of a horizontal wheel. Kept until function 3 reports them;
// nothing when the machine's driver has no wheel.
void MouseHostWheel(int towards_user, int right);
// The driver's show/hide counter: -1 after reset, visible at 0.
int MouseShowCounter();

// For the display: the cursor's picture, when it is visible.
struct MouseCursorPicture {
  bool visible;
  int x_px, y_px;          // the pointer, clamped to the range
  int hot_x, hot_y;        // the shape's hot spot
  uint16_t screen_mask[16];
  uint16_t cursor_mask[16];
};
void MouseCursor(MouseCursorPicture* out);
// Bumps whenever the cursor's picture changes (shape, position, visibility).
uint64_t MouseGeneration();

}  // namespace machine
