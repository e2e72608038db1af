// The mouse cursor shapes, drawn as text pictures and turned into the driver's
// mask words at start, and the scope's table of screen rows.
#include "app/screen.h"

// Turns 16 x 16 text pictures into pairs of mask words for the mouse cursor, and tabulates a
// screen row for each signed 8-bit value. BuildCursors must run before one of these shapes is
// shown, and FillScopeTable before ScopeTable is read, since both start without their data.
// MarkCursor alone is ready from the start.
CursorShape ArrowCursor, BusyCursor, DrawCursor;
CursorShape PlayCursor[3];
// Kept ready-made: a one-pixel inverted bar in column 7 of every row, so the
// pointer marks a sample column without hiding the waveform under it.
CursorShape MarkCursor = {
  {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
   0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
  {0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100,
   0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100},
};
// Indexed by the signed value plus 128: -128 is entry 0, silence entry 128, and 127 entry 255.
int16_t ScopeTable[256];

// '0' transparent, '1' black, '2' white, '3' inverted.
static const char* const arrowPicture[16] = {
  "1100000000000000", "1211000000000000", "0122110000000000", "0122221100000000",
  "0012222211000000", "0012222222110000", "0001222221000000", "0001222222100000",
  "0000121122210000", "0000110012221000", "0000000001222100", "0000000000122210",
  "0000000000012100", "0000000000001000", "0000000000000000", "0000000000000000",
};
// In column 8 the black dots inside the arrow sit on rows 2, 5, 8 here, on 1, 4, 7 in the next
// picture and on 3, 6, 9 in the third. Shown in that order and repeated, they climb one row per
// frame.
static const char* const playPicture1[16] = {
  "0000000010000000", "0000000121000000", "0000001212100000", "0000012222210000",
  "0000122222221000", "0000111212111000", "0000001222100000", "0000001222100000",
  "0000001212100000", "0000001222100000", "0000001111100000", "0000000000000000",
  "0000000000000000", "0000000000000000", "0000000000000000", "0000000000000000",
};
static const char* const playPicture2[16] = {
  "0000000010000000", "0000000111000000", "0000001222100000", "0000012222210000",
  "0000122212221000", "0000111222111000", "0000001222100000", "0000001212100000",
  "0000001222100000", "0000001222100000", "0000001111100000", "0000000000000000",
  "0000000000000000", "0000000000000000", "0000000000000000", "0000000000000000",
};
static const char* const playPicture3[16] = {
  "0000000010000000", "0000000121000000", "0000001222100000", "0000012212210000",
  "0000122222221000", "0000111222111000", "0000001212100000", "0000001222100000",
  "0000001222100000", "0000001212100000", "0000001111100000", "0000000000000000",
  "0000000000000000", "0000000000000000", "0000000000000000", "0000000000000000",
};
static const char* const busyPicture[16] = {
  "0000000000000000", "0001111111111100", "0001222222222100", "0001222222222100",
  "0000122121221000", "0000011212110000", "0000001121100000", "0000000111000000",
  "0000000121000000", "0000001222100000", "0000012222210000", "0000121212221000",
  "0001212121212100", "0001121212121100", "0001111111111100", "0000000000000000",
};
static const char* const drawPicture[16] = {
  "0000000000000000", "0000000200000000", "0000000200000000", "0000000200000000",
  "0000000200000000", "0000000200000000", "0000000200000000", "0222222022222200",
  "0000000200000000", "0000000200000000", "0000000200000000", "0000000200000000",
  "0000000200000000", "0000000200000000", "0000000000000000", "0000000000000000",
};

// Returns 1 when all 16 rows convert, 0 at the first bad one; rows before it have already been
// written to the shape.
int CursorFromPicture(const char* const rows[16], CursorShape* shape) {
  for (int r = 0; r < 16; ++r) {
    uint16_t screen = 0, cursor = 0;
    for (int i = 0; i < 16; ++i) {
      char c = rows[r][i];
      // Also catches a short row: its terminating zero is below '0', so the loop stops before
      // reading past the string.
      if (c < '0' || c > '3') return 0;
      int code = c - '0';
      // (screen, cursor): 0 -> (1, 0), 1 -> (0, 0), 2 -> (0, 1), 3 -> (1, 1)
      uint16_t bit = (uint16_t)(0x8000u >> i);
      // The driver ANDs the screen with the first mask, then XORs the second. The arrow's row
      // "1211000000000000" gives screen 0x0FFF and cursor 0x4000: black, white, two black, the
      // rest transparent.
      if (code == 0 || code == 3) screen |= bit;
      if (code == 2 || code == 3) cursor |= bit;
    }
    // A row longer than 16 characters is refused, not cut.
    if (rows[r][16] != '\0') return 0;
    shape->screenMask[r] = screen;
    shape->cursorMask[r] = cursor;
  }
  return 1;
}

// The results are not looked at, so a picture that breaks the 16-character or '0' to '3' rule goes
// unreported.
void BuildCursors() {
  CursorFromPicture(arrowPicture, &ArrowCursor);
  CursorFromPicture(playPicture1, &PlayCursor[0]);
  CursorFromPicture(playPicture2, &PlayCursor[1]);
  CursorFromPicture(playPicture3, &PlayCursor[2]);
  CursorFromPicture(busyPicture, &BusyCursor);
  CursorFromPicture(drawPicture, &DrawCursor);
}

void FillScopeTable() {
  // C++ division truncates towards zero, as the scope's rows need (423 ... 459).
  for (int v = -128; v <= 127; ++v) ScopeTable[v + 128] = (int16_t)(441 + v / 7);
}
