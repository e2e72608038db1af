// Mouse driver wrappers and the keyboard poll.
#include "ui/input.h"

#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "ui/internal.h"

int16_t lastKey = 0;
int16_t lastScan = 0;
int16_t lastShift = 0;
int16_t lastButton = 0;

namespace {

bool wheelOn = false;
int wheelNotches = 0, wheelHorizontal = 0;

MouseRegs CallMouse(unsigned short function, unsigned short bx = 0, unsigned short cx = 0,
                    unsigned short dx = 0, const void* esdx = nullptr) {
  MouseRegs regs{function, bx, cx, dx, esdx};
  // The driver's answers come back in the same registers that carried the request.
  int33(&regs);
  // Every position read also reports the wheels; what it reports is kept
  // until someone takes it.
  if (function == 3 && wheelOn) {
    // The high byte is a signed count: bx 0xFF01 adds -1 notch, and the mask below leaves 1, the
    // left button, for callers that test bits.
    wheelNotches += static_cast<int8_t>(regs.bx >> 8);
    wheelHorizontal += static_cast<int16_t>(regs.ax);
    regs.bx &= 0xFF;
  }
  return regs;
}

}  // namespace

namespace ui_internal {

void WaitLeftUp() {
  // Each poll is a position read, so wheel turns made during the wait are still collected.
  while (MouseLeftPressed()) {
  }
}

void CopyText(char* to, const char* from, unsigned size) {
  // Without this check the terminator would be written into a buffer of no bytes. With size 4,
  // "hello" becomes "hel".
  if (size == 0) return;
  unsigned i = 0;
  for (; i + 1 < size && from[i]; i++) to[i] = from[i];
  to[i] = 0;
}

}  // namespace ui_internal

int MouseReset() {
  // A reset turns the driver's wheel reports off.
  wheelOn = false;
  // Notches from before the reset are dropped; the wheel stays silent until MouseWheelStart runs
  // again.
  wheelNotches = wheelHorizontal = 0;
  return CallMouse(0).ax == 0xFFFF ? 1 : 0;
}

int MouseWheelStart() {
  MouseRegs r = CallMouse(0x11);
  // Both the signature and the wheel bit are required, so a driver that doesn't know the call
  // leaves the wheel off.
  wheelOn = r.ax == kMouseWheelSignature && (r.cx & kMouseHasWheel);
  wheelNotches = wheelHorizontal = 0;
  return wheelOn ? 1 : 0;
}

int MouseWheelTake(int* horizontal) {
  const int n = wheelNotches;
  if (horizontal) *horizontal = wheelHorizontal;
  wheelNotches = wheelHorizontal = 0;
  return n;
}

void MouseWheelDrop() { wheelNotches = wheelHorizontal = 0; }


int MouseWheelPeek(int* horizontal) {
  if (horizontal) *horizontal = wheelHorizontal;
  return wheelNotches;
}
void MouseShow() { CallMouse(1); }
void MouseHide() { CallMouse(2); }
int MouseLeftPressed() { return CallMouse(3).bx & 1; }
// Gives 2, not 1, when pressed, so test it for non-zero.
int MouseRightPressed() { return CallMouse(3).bx & 2; }

void MousePosition(int* x, int* y) {
  MouseRegs regs = CallMouse(3);
  *x = static_cast<int16_t>(regs.cx);
  *y = static_cast<int16_t>(regs.dx);
}

void MouseSetRange(int x1, int y1, int x2, int y2) {
  CallMouse(7, 0, static_cast<unsigned short>(x1), static_cast<unsigned short>(x2));
  CallMouse(8, 0, static_cast<unsigned short>(y1), static_cast<unsigned short>(y2));
}

void MouseSetShape(int hotX, int hotY, const CursorShape* shape) {
  CallMouse(9, static_cast<unsigned short>(hotX), static_cast<unsigned short>(hotY), 0, shape);
}

void PollKey() {
  // bioskey(0) waits for a key, so it is called only when one is there.
  if (!kbhit()) {
    lastKey = 0;
    lastScan = 0;
    lastShift = 0;
    return;
  }
  const int key = bioskey(0);
  // The low byte is the character, the high byte the scan code: 0x1E41 gives 'a' and 30, while
  // 0x4800, the up arrow, gives 0 and 72.
  lastKey = static_cast<int16_t>(ui_internal::LowerCase(key & 0xFF));
  lastScan = static_cast<int16_t>(key >> 8 & 0xFF);
  lastShift = static_cast<int16_t>(bioskey(2));
  // Keys typed ahead while a command ran would otherwise fire one after the
  // other; only the first counts.
  while (kbhit()) bioskey(0);
}
