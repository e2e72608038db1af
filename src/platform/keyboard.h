// The BIOS keyboard service and the run-time library's console input.
// The BIOS buffer holds 15 keys; a key is a scan code and a character code.
// Extended keys (arrows, Home, End, Delete, function keys) have character 0.
#pragma once

int kbhit();            // non-zero when a key is waiting
int getch();            // waits for a key; an extended key gives 0, then its scan code
int bioskey(int cmd);   // 0: wait and read (scan << 8 | char); 1: peek (0 when none); 2: shift state

// Scan codes of the keys the editor names.
enum : int {
  SCAN_ESC = 0x01, SCAN_BACKSPACE = 0x0E, SCAN_TAB = 0x0F, SCAN_ENTER = 0x1C,
  SCAN_HOME = 0x47, SCAN_UP = 0x48, SCAN_LEFT = 0x4B, SCAN_RIGHT = 0x4D,
  SCAN_END = 0x4F, SCAN_DOWN = 0x50, SCAN_DELETE = 0x53,
};
