// The mouse driver, reached as INT 33h: fill the registers, raise the
// interrupt, read them back. Functions 0 (reset: AX = 0xFFFF and BX = buttons
// when installed), 1 (show), 2 (hide), 3 (BX = buttons, CX = x, DX = y in
// pixels), 7 (x range CX..DX), 8 (y range CX..DX), 9 (graphics cursor:
// BX = hot x, CX = hot y, ES:DX = 64-byte shape: 16 screen-mask words, then
// 16 cursor-mask words, bit 15 the leftmost pixel).
#pragma once

struct MouseRegs {
  unsigned short ax, bx, cx, dx;
  const void* esdx;   // ES:DX for function 9
};
void int33(MouseRegs* regs);
