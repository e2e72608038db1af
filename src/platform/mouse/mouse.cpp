// The INT 33h mouse driver. The host reports an absolute pointer in
// framebuffer pixels; the driver clamps it to the range the program set and
// keeps the graphics cursor's shape and show/hide counter. The cursor is not
// drawn into the picture memory: the display composites it when it shows the
// picture, so the program's pixels (and its getimage saves) never hold it.
#include "platform/mouse.h"

#include <algorithm>
#include <cstring>

#include "platform/machine/layers.h"
#include "platform/machine/machine.h"
#include "platform/mouse/mouse_device.h"

namespace machine {

namespace {

constexpr int kDefaultMaxX = 639, kDefaultMaxY = 479;
constexpr unsigned short kButtonCount = 2;
// How long a kept press stays down after the program's first read of it: the
// read that sees it leads on (the main loop to the panel's event loop), and
// that handler must see the press too. A real mouse reports a tap as a press
// for at least one packet (10 ms at 100 reports a second) in the same way.
constexpr uint64_t kKeptAfterReadUs = 10000;

// The driver's own cursor until the program sets one: a white arrow with a
// black rim, its tip at the hot spot (0, 0). '0' transparent, '1' black, '2' white.
constexpr const char* kDefaultArrow[16] = {
    "1000000000000000", "1100000000000000", "1210000000000000", "1221000000000000",
    "1222100000000000", "1222210000000000", "1222221000000000", "1222222100000000",
    "1222222210000000", "1222221111000000", "1221221000000000", "1210122100000000",
    "1100122100000000", "1000012210000000", "0000012210000000", "0000001100000000",
};

struct Driver {
  bool installed = false;
  bool has_wheel = false;     // the machine's driver has the extension
  bool wheel_on = false;      // the program asked for it (function 11h)
  int wheel = 0, hwheel = 0;  // notches not yet reported
  int counter = -1;
  int host_x = 320, host_y = 240;  // where the host's pointer is, unclamped
  unsigned buttons = 0;             // what the host holds now
  // Presses kept for the program: a press the host has already let go of
  // (a touchpad's tap lasts no time at all) stays down until a read has
  // reported it, and for kKeptAfterReadUs after that read.
  unsigned kept = 0;
  bool kept_read[kButtonCount] = {};
  uint64_t kept_read_us[kButtonCount] = {};
  int min_x = 0, max_x = kDefaultMaxX, min_y = 0, max_y = kDefaultMaxY;
  int hot_x = 0, hot_y = 0;
  uint16_t screen_mask[16] = {};
  uint16_t cursor_mask[16] = {};
  uint64_t generation = 0;
};

Driver drv;

bool Visible() { return drv.installed && drv.counter >= 0; }
int X() { return std::clamp(drv.host_x, drv.min_x, drv.max_x); }
int Y() { return std::clamp(drv.host_y, drv.min_y, drv.max_y); }
// The picture changes only where the cursor shows.
void PictureChanged() {
  if (Visible()) ++drv.generation;
}

void LoadDefaultShape() {
  for (int row = 0; row < 16; ++row) {
    uint16_t screen = 0, cursor = 0;
    for (int col = 0; col < 16; ++col) {
      const uint16_t bit = static_cast<uint16_t>(0x8000 >> col);
      const char p = kDefaultArrow[row][col];
      if (p == '0' || p == '3') screen |= bit;
      if (p == '2' || p == '3') cursor |= bit;
    }
    drv.screen_mask[row] = screen;
    drv.cursor_mask[row] = cursor;
  }
  drv.hot_x = drv.hot_y = 0;
}

// The buttons as function 3 reports them.
unsigned ReadButtons() {
  const uint64_t now = NowUs();
  for (unsigned b = 0; b < kButtonCount; ++b) {
    const unsigned bit = 1u << b;
    if (!(drv.kept & bit)) continue;
    if (!drv.kept_read[b]) {
      drv.kept_read[b] = true;
      drv.kept_read_us[b] = now;
    } else if (!(drv.buttons & bit) && now - drv.kept_read_us[b] >= kKeptAfterReadUs) {
      drv.kept &= ~bit;
    }
  }
  return drv.buttons | drv.kept;
}

void Reset() {
  if (Visible()) ++drv.generation;
  drv.kept = 0;
  drv.wheel_on = false;
  drv.wheel = drv.hwheel = 0;
  drv.counter = -1;
  drv.min_x = 0;
  drv.max_x = kDefaultMaxX;
  drv.min_y = 0;
  drv.max_y = kDefaultMaxY;
  LoadDefaultShape();
}

// What function 3 reports of a wheel: the notches since the last report, as
// far as a signed byte goes (the rest waits for the next call).
int TakeNotches(int* count) {
  const int n = std::clamp(*count, -128, 127);
  *count -= n;
  return n;
}

// Functions 7 and 8 take the limits in either order.
void SetRange(int* lo, int* hi, unsigned short a, unsigned short b) {
  const int x = static_cast<short>(a), y = static_cast<short>(b);
  *lo = std::min(x, y);
  *hi = std::max(x, y);
  PictureChanged();
}

}  // namespace

void MouseInit(const MachineOptions& o) {
  const uint64_t generation = drv.generation;
  drv = Driver{};
  drv.generation = generation + 1;
  drv.installed = o.mouse;
  drv.has_wheel = o.mouse && o.mouse_wheel;
  LoadDefaultShape();
}

void MouseHostMove(int x_px, int y_px) {
  const int old_x = X(), old_y = Y();
  drv.host_x = x_px;
  drv.host_y = y_px;
  if (X() != old_x || Y() != old_y) PictureChanged();
}

void MouseHostButtons(unsigned buttons) {
  buttons &= 3;
  const unsigned pressed = buttons & ~drv.buttons;
  for (unsigned b = 0; b < kButtonCount; ++b)
    if (pressed & (1u << b)) drv.kept_read[b] = false;
  drv.kept |= pressed;
  drv.buttons = buttons;
}

void MouseHostWheel(int towards_user, int right) {
  if (!drv.has_wheel) return;
  // Turned before the program asked, the notches are nobody's.
  if (!drv.wheel_on) return;
  drv.wheel = std::clamp(drv.wheel + towards_user, -32768, 32767);
  drv.hwheel = std::clamp(drv.hwheel + right, -32768, 32767);
}

int MouseShowCounter() { return drv.counter; }

void MouseCursor(MouseCursorPicture* out) {
  out->visible = Visible();
  out->x_px = X();
  out->y_px = Y();
  out->hot_x = drv.hot_x;
  out->hot_y = drv.hot_y;
  std::memcpy(out->screen_mask, drv.screen_mask, sizeof out->screen_mask);
  std::memcpy(out->cursor_mask, drv.cursor_mask, sizeof out->cursor_mask);
}

uint64_t MouseGeneration() { return drv.generation; }

}  // namespace machine

void int33(MouseRegs* r) {
  using namespace machine;
  HostPoll(PollKind::Mouse);
  if (!drv.installed) {
    // No driver: the vector leads nowhere and the registers come back as
    // they went in, so a reset's AX stays 0, "not installed".
    return;
  }
  switch (r->ax) {
    case 0:
      Reset();
      r->ax = 0xFFFF;
      r->bx = kButtonCount;
      break;
    case 1:
      if (drv.counter < 0 && ++drv.counter == 0) ++drv.generation;
      break;
    case 2:
      if (drv.counter == 0) ++drv.generation;
      if (drv.counter > -32768) --drv.counter;
      break;
    case 3:
      r->bx = static_cast<unsigned short>(ReadButtons());
      r->cx = static_cast<unsigned short>(X());
      r->dx = static_cast<unsigned short>(Y());
      if (drv.wheel_on) {
        r->bx = static_cast<unsigned short>(r->bx | (TakeNotches(&drv.wheel) & 0xFF) << 8);
        r->ax = static_cast<unsigned short>(TakeNotches(&drv.hwheel));
      }
      break;
    case 7: SetRange(&drv.min_x, &drv.max_x, r->cx, r->dx); break;
    case 8: SetRange(&drv.min_y, &drv.max_y, r->cx, r->dx); break;
    case 9:
      if (!r->esdx) break;
      {
        // 16 screen-mask words, then 16 cursor-mask words, little-endian.
        const uint8_t* s = static_cast<const uint8_t*>(r->esdx);
        for (int i = 0; i < 16; ++i) {
          drv.screen_mask[i] = static_cast<uint16_t>(s[2 * i] | s[2 * i + 1] << 8);
          drv.cursor_mask[i] = static_cast<uint16_t>(s[32 + 2 * i] | s[33 + 2 * i] << 8);
        }
        drv.hot_x = static_cast<short>(r->bx);
        drv.hot_y = static_cast<short>(r->cx);
        PictureChanged();
      }
      break;
    case 0x11:
      if (!drv.has_wheel) break;
      drv.wheel_on = true;
      drv.wheel = drv.hwheel = 0;
      r->ax = kMouseWheelSignature;
      r->cx = kMouseHasWheel | kMouseHasHorizontalWheel;
      break;
    default: break;  // functions the editor never calls
  }
}
