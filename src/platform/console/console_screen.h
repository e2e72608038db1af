// The text console as the host shows it. Editor's thread only, like the
// console calls themselves.
#pragma once
#include <cstdint>

namespace machine {

// Draws the 80 x 25 screen into a 640 x 480 XRGB picture: each cell 8 pixels
// wide and 16 high (the font's 8 rows doubled), the 640 x 400 text area
// centred with black bands above and below, the cursor as the lines of its
// shape (in 8-line cell units, each two pixels high) when it is shown.
void ConsoleRenderRgb(uint32_t* out_xrgb);

// Bumps on every change of the screen's cells, the cursor's place or its shape.
uint64_t ConsoleGeneration();

// A cell of the screen (0-based column and row): character | attribute << 8.
uint16_t ConsoleCellAt(int col, int row);

// The UTF-8 text of a code page 437 character ("\376" -> "■").
const char* Cp437ToUtf8(unsigned char c);

}  // namespace machine
