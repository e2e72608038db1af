// Mouse and keyboard as the toolkit sees them: thin wrappers over the INT 33h
// driver and the keyboard poll that every modal loop runs before RunEventLoop.
#pragma once
#include <cstdint>

// The key read by the last PollKey, lower-cased, 0 ... 255; 0 when no key
// was waiting and for keys without a character (arrows, function keys).
extern int16_t lastKey;
// The scan code of the key the last PollKey read (0 when none): what tells an
// extended key (an arrow, Home, Delete, ...), whose lastKey is 0.
extern int16_t lastScan;
// The BIOS shift state (bioskey(2)) read together with lastKey: whether
// Shift, Ctrl or Alt were held as the key was taken.
extern int16_t lastShift;
// 1: the left, 2: the right button was down the last time RunEventLoop
// found a button pressed. Dispatch reads it to tell a right click.
extern int16_t lastButton;

// The driver's graphics-cursor format: 16 words of screen mask (row 0 first),
// then 16 words of cursor mask; bit 15 of a word is the row's leftmost pixel.
// Per pixel: screen AND screenMask, then XOR cursorMask.
struct CursorShape {
  uint16_t screenMask[16];
  uint16_t cursorMask[16];
};
static_assert(sizeof(CursorShape) == 64, "the driver reads 64 bytes");

int MouseReset();                       // 1 when a driver is installed
void MouseShow();
void MouseHide();
int MouseLeftPressed();                 // non-zero while the left button is down
int MouseRightPressed();                // non-zero while the right button is down
void MousePosition(int* x, int* y);
void MouseSetRange(int x1, int y1, int x2, int y2);
void MouseSetShape(int hotX, int hotY, const CursorShape* shape);

// Reads one waiting key into lastKey (lower-cased character byte) and drops
// any others typed ahead; lastKey = 0 when none was waiting.
void PollKey();
// The wheel extension of the mouse driver: turned on when the driver has it
// (1), else 0 and the wheel stays silent.
int MouseWheelStart();
// The wheel's notches that every read of the mouse collected and nobody took
// yet (positive towards the user), and the horizontal wheel's (positive to the
// right) in *horizontal. Taking them clears them.
int MouseWheelTake(int* horizontal);
// Drops notches nobody took: a window that opens or closes ends what the wheel did.
void MouseWheelDrop();
// The notches waiting, as MouseWheelTake would give them, without taking them.
int MouseWheelPeek(int* horizontal);
