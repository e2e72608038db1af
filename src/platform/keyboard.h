// The BIOS keyboard service and the run-time library's console input.
// The BIOS buffer holds 15 keys; a key is a scan code and a character code.
// Extended keys (arrows, Home, End, Delete, function keys) have character 0.
#pragma once

int kbhit();            // non-zero when a key is waiting
int getch();            // waits for a key; an extended key gives 0, then its scan code
int bioskey(int cmd);   // 0: wait and read (scan << 8 | char); 1: peek (0 when none); 2: shift state

// bioskey(2)'s shift state, as the BIOS keeps it at 0040:0017.
enum : int { KB_RIGHT_SHIFT = 0x01, KB_LEFT_SHIFT = 0x02, KB_CTRL = 0x04, KB_ALT = 0x08 };

// Scan codes of the keys the editor names.
enum : int {
  SCAN_ESC = 0x01, SCAN_BACKSPACE = 0x0E, SCAN_TAB = 0x0F, SCAN_ENTER = 0x1C,
  SCAN_HOME = 0x47, SCAN_UP = 0x48, SCAN_LEFT = 0x4B, SCAN_RIGHT = 0x4D,
  SCAN_END = 0x4F, SCAN_DOWN = 0x50, SCAN_DELETE = 0x53,
  SCAN_PGUP = 0x49, SCAN_PGDN = 0x51, SCAN_INSERT = 0x52,
  // With Ctrl held the BIOS gives these keys codes of their own.
  SCAN_CTRL_LEFT = 0x73, SCAN_CTRL_RIGHT = 0x74, SCAN_CTRL_END = 0x75, SCAN_CTRL_PGDN = 0x76,
  SCAN_CTRL_HOME = 0x77, SCAN_CTRL_PGUP = 0x84,
};
