// The editors RunEventLoop runs for a TextField or a TextArea. They own the
// keyboard until Enter or Escape and read keys with getch, so case is kept.
#pragma once
#include "ui/control.h"

// Input classes: which typed characters a field takes.
enum : int {
  INPUT_ANY = 0, INPUT_NO_SPACE = 1, INPUT_NO_DOT = 2, INPUT_NAME = 3,
  INPUT_DIGITS = 4, INPUT_NUMBER = 5,   // INPUT_NUMBER: digits and "." (fields only)
};

// Whether class inputClass takes key in a field (area = 0) or a text area.
int InputTakes(int inputClass, int key, int area);

// 1 when the edit ended with Enter, 0 with Escape; the text is kept either way.
int EditLine(ScreenWindow* window, Control* control);
// px, py: the activating click (unused when byKey).
int EditArea(ScreenWindow* window, Control* control, int px, int py, int byKey);
