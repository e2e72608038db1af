// Mouse editing in the waveform area: block marking with XOR bands, the right
// button (zoom to the mark, or set the loop point), freehand drawing, and the
// Block All command. Each pointer operation runs until its button is released.
#pragma once
#include <cstdint>

void MarkBlock(int x, int y);
void RightClick();
void FreehandDraw(int x, int y);
void BlockAll();

void SetLoopPoint();
void XorBand(int32_t p, int32_t q);
void ShowBlockReadouts();
void RedrawColumns(int left, int right);

// The bytes one freehand step writes: positions lo ... hi (inclusive) on the
// straight line from (lastPos, prevV) to (cur, v), screen values positive
// below the zero line. Writes only inside [0, length); returns the count.
int FreehandLine(int32_t lastPos, int prevV, int32_t cur, int v, int32_t length,
                 void (*write)(int32_t pos, int value));
