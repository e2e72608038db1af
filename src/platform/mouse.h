// The mouse driver, reached as INT 33h: fill the registers, raise the
// interrupt, read them back. Functions 0 (reset: AX = 0xFFFF and BX = buttons
// when installed), 1 (show), 2 (hide), 3 (BX = buttons, CX = x, DX = y in
// pixels), 7 (x range CX..DX), 8 (y range CX..DX), 9 (graphics cursor:
// BX = hot x, CX = hot y, ES:DX = 64-byte shape: 16 screen-mask words, then
// 16 cursor-mask words, bit 15 the leftmost pixel).
//
// The wheel extension: function 11h answers AX = 574Dh ("WM") and CX = the
// wheels there are (bit 0 the wheel, bit 1 a horizontal one) when the driver
// has them, and turns on their reports: from then on function 3 also returns
// the wheel's notches since the last call in BH (signed, positive towards the
// user) and the horizontal wheel's in AX (signed, positive to the right). A
// driver without the extension leaves AX as it was (11h).
#pragma once

constexpr unsigned short kMouseWheelSignature = 0x574D;
constexpr unsigned short kMouseHasWheel = 0x0001, kMouseHasHorizontalWheel = 0x0002;

struct MouseRegs {
  unsigned short ax, bx, cx, dx;
  const void* esdx;   // ES:DX for function 9
};
void int33(MouseRegs* regs);
