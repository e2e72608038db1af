// The toolkit's colour scheme and the three primitives every window, control
// and menu is drawn from. Colours after SetUiPalette: 2 faces, 3 and 1 the
// light and dark frame edges, 0 text and field backgrounds, 4 button labels,
// 5 message text and highlighted titles, 14 the right-click marker, 15
// highlighted menu entries.
#pragma once

enum : int {
  UI_BLACK = 0, UI_DARK = 1, UI_FACE = 2, UI_LIGHT = 3, UI_LABEL = 4,
  UI_MESSAGE = 5, UI_MARKER = 14, UI_WHITE = 15,
};

void SetUiPalette();
// The levels (0..63) SetUiPalette gives colour 0..15 on the default palette.
void UiColourRgb(int colour, unsigned char rgb[3]);
// Text with "@" hot-key marks: the marks are not drawn, the marked letters
// are drawn again in the highlight colour (15 on 15, 11 on 4, else 5).
// The current colour is the same afterwards.
void DrawHotkeyText(int x, int y, const char* text);
// Raised (sunken = 0) or sunken outline of (x1, y1)-(x2, y2), corners inclusive.
void Draw3dFrame(int sunken, int x1, int y1, int x2, int y2);
// Text in rows of `columns` cells from (x, y); rows are cleared while
// row * columns < capacity. columns at most 199.
void DrawTextArea(const char* text, int x, int y, int columns, int capacity, int colour);
