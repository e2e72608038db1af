// Control panels: the Control record with its kind data, how each kind is
// drawn, and RunEventLoop, the one place where the mouse and the keys become
// activations. RunEventLoop does not wait for input: it looks once, follows a
// held button or runs an edit to its end, and returns.
#pragma once
#include <cstdint>
#include "ui/codes.h"

struct ScreenWindow;

enum ControlKind : int16_t {
  Button = 1, TextField = 2, ScrollBar = 3, CheckBox = 4, RadioGroup = 5,
  ListBox = 6, TextArea = 7,
};

// A static table entry; controls are numbered from 1 in list order.
struct Control {
  int16_t x, y;            // relative to the window (a ScrollBar shifts its own once)
  int16_t width;           // Button: -1 = the label's width, computed at first draw; ListBox: row width
  int16_t height;          // Button: -1 = font height + 2, computed at first draw
  int16_t colour;          // label or edited text
  int16_t kind;            // ControlKind
  // Button: the label. TextField, TextArea: the edited buffer, which must be
  // writable (maxLength or capacity + 1 bytes); the editors write through it.
  const char* text;
  // Kind data; for a Button any non-null value is the right-click marker.
  void* data;
  int16_t hotKey;          // lower-case character, 13, 27, or NO_HOTKEY
  Control* next;
};

struct FieldData {         // TextField; may be shared by several fields
  int16_t maxLength;
  int16_t inputClass;
};

struct TextAreaData {
  int16_t capacity;
  int16_t inputClass;
  int16_t rows;
  int16_t columns;
};

// CheckBox data: one unsigned char, 0 off, 1 on.

struct RadioData {
  int16_t selected;
  int16_t count;
  int16_t spacing;         // consecutive buttons are spacing + 8 pixels apart
  unsigned char horizontal;  // 1: a row, 0: a column
};

struct ListItem {
  const char* text;
  int16_t colour;
  ListItem* next;
};

struct ListData {
  int16_t selected;        // the last clicked row, counted from the first item (may be >= count)
  int16_t top;             // the first shown item
  int16_t rows;
  int16_t count;
  ListItem* firstItem;
};

// Called by scroll bars with their control number while their value changes.
typedef void (*ChangeCallback)(int control);

void DrawControl(ScreenWindow* window, Control* control);
// 0: nothing activated; n >= 1: control n; MENU_CHOSEN; WINDOW_MOVED.
// Reads lastKey and never clears it.
int RunEventLoop(ScreenWindow* window, ChangeCallback changeCallback);
