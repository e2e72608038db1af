// The machine's 8 x 8 character font, shared by the graphics library and the
// text console. Code page 437 numbering: printable ASCII plus the line-drawing,
// arrow and symbol characters the editor prints. Characters without a glyph
// of their own draw as a blank cell.
#pragma once
#include <cstdint>

namespace machine {

// 8 row bytes, top row first; bit 7 is the leftmost pixel of a row.
const uint8_t* FontGlyph(unsigned char c);

}  // namespace machine
