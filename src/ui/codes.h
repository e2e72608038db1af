// The toolkit's result codes and the "no hot key" mark, shared by controls,
// menus and windows.
#pragma once

enum : int {
  NO_HOTKEY = 1000,        // never equals a key
  MENU_CHOSEN = 10000,     // RunEventLoop: an entry was chosen, see MenuBar
  WINDOW_MOVED = 20000,    // RunEventLoop: the window was dragged
};
