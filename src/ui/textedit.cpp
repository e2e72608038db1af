// The line and area editors. They read keys with getch, so typed text keeps
// its case, and own the keyboard until Enter or Escape.
#include "ui/textedit.h"

#include <cstring>

#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "ui/draw.h"
#include "ui/input.h"
#include "ui/internal.h"
#include "ui/window.h"

namespace {

enum : int { KEY_BACKSPACE = 8, KEY_TAB = 9, KEY_ENTER = 13, KEY_ESCAPE = 27 };
// These arrive as the second byte of an extended key: getch gives 0 first and the code on the next
// call, so 75 here is not the letter K.
enum : int { EXT_HOME = 71, EXT_UP = 72, EXT_LEFT = 75, EXT_RIGHT = 77, EXT_END = 79,
             EXT_DOWN = 80, EXT_DELETE = 83 };

bool NeverInserted(int key) {
  return key == 0 || key == KEY_BACKSPACE || key == KEY_TAB || key == KEY_ENTER ||
         key == KEY_ESCAPE;
}

void InsertAt(char* text, int len, int pos, char c) {
  memmove(text + pos + 1, text + pos, len - pos + 1);   // the terminator moves too
  text[pos] = c;
}

// Needs pos < len. With len 5 and pos 1 it moves 4 bytes, the last being the terminator, so the
// text stays closed.
void RemoveAt(char* text, int len, int pos) { memmove(text + pos, text + pos + 1, len - pos); }

void CursorLine(int x, int y, int colour) {
  setcolor(colour);
  line(x, y, x, y + 8);
}

// The text kinds point their text at a writable buffer of the owner's.
char* Buffer(Control* c) { return const_cast<char*>(c->text); }

bool endedByClick = false;

// The edit's next key, as getch gives it. A left press outside the edited box
// (x1, y1) ... (x2, y2) ends the edit as Enter would; the press stays down
// for the event loop, which hands it on to what it hit.
int NextEditKey(int x1, int y1, int x2, int y2) {
  for (;;) {
    if (kbhit()) return getch();
    if (MouseLeftPressed()) {
      int px, py;
      MousePosition(&px, &py);
      if (px < x1 || px > x2 || py < y1 || py > y2) {
        endedByClick = true;
        return KEY_ENTER;
      }
    }
    ReleaseTimeSlice();
  }
}

}  // namespace

bool ui_internal::TakeEditEndedByClick() {
  const bool was = endedByClick;
  endedByClick = false;
  return was;
}

int InputTakes(int inputClass, int key, int area) {
  if (NeverInserted(key)) return 0;
  bool digit = key >= '0' && key <= '9';
  switch (inputClass) {
    case INPUT_NO_SPACE: return key != ' ';
    case INPUT_NO_DOT: return key != '.';
    case INPUT_NAME: return key != ' ' && key != '.';
    case INPUT_DIGITS: return digit;
    // A text area takes any insertable key in this class; a field takes digits and dots, without
    // counting the dots already there.
    case INPUT_NUMBER: return area ? 1 : digit || key == '.';
    default: return 1;
  }
}

int EditLine(ScreenWindow* w, Control* c) {
  const FieldData* f = static_cast<const FieldData*>(c->data);
  int X = w->x + c->x, Y = w->y + c->y, n = f->maxLength;
  char* T = Buffer(c);
  int len = static_cast<int>(strlen(T));
  int col = len;

  auto redrawText = [&] {
    setfillstyle(SOLID_FILL, UI_BLACK);
    bar(X + 1, Y + 1, X + 8 * n + 1, Y + 9);
    setcolor(c->colour);
    outtextxy(X + 2, Y + 2, T);
  };

  setcolor(UI_LIGHT);
  MouseHide();
  ui_internal::WaitLeftUp();
  CursorLine(X + 8 * col + 1, Y + 1, 3);
  // The pointer shows while the line is edited, so that a click elsewhere can aim.
  MouseShow();
  endedByClick = false;

  int key;
  do {
    key = NextEditKey(X, Y, X + 8 * n + 2, Y + 10);
    MouseHide();
    int oldCol = col;
    bool changed = false;
    if (key == 0) {
      int code = getch();
      if (code == EXT_LEFT && col > 0) col--;
      else if (code == EXT_RIGHT && col < len) col++;
      else if (code == EXT_DELETE && col < len) {
        RemoveAt(T, len--, col);
        changed = true;
      }
    } else if (key == KEY_BACKSPACE) {
      if (col > 0) {
        col--;
        RemoveAt(T, len--, col);
        changed = true;
      }
    } else if (InputTakes(f->inputClass, key, 0)) {
      if (len < n) {
        InsertAt(T, len++, col, static_cast<char>(key));
        col++;
        changed = true;
      }
    }
    if (changed) redrawText();
    if (col != oldCol) {
      CursorLine(X + 8 * oldCol + 1, Y + 1, 0);
      CursorLine(X + 8 * col + 1, Y + 1, 3);
    } else if (changed) {
      // The refill wiped the cursor; Delete changes the text without a move.
      CursorLine(X + 8 * col + 1, Y + 1, 3);
    }
    MouseShow();
  } while (key != KEY_ENTER && key != KEY_ESCAPE);

  MouseHide();
  redrawText();
  MouseShow();
  return key == KEY_ENTER;
}

int EditArea(ScreenWindow* w, Control* c, int px, int py, int byKey) {
  const TextAreaData* a = static_cast<const TextAreaData*>(c->data);
  int X = w->x + c->x, Y = w->y + c->y;
  int R = a->rows, N = a->columns, capacity = a->capacity;
  if (N <= 0 || R <= 0) return 0;
  char* T = Buffer(c);
  int len = static_cast<int>(strlen(T));
  int row = 0, column = 0;

  // At a row's end column N stands where column 0 of the next row does; the
  // end of a text that fills whole rows is shown at the end of its last row.
  auto toEnd = [&] {
    row = len / N;
    column = len % N;
    if (column == 0 && row > 0) {
      row--;
      column = N;
    }
  };
  auto pos = [&] { return row * N + column; };
  auto cursorX = [&](int col) { return X + 8 * col + 1; };
  auto cursorY = [&](int r) { return Y + 8 * r + 1; };

  toEnd();
  if (!byKey) {
    column = (px - X) / 8;
    row = (py - Y) / 8;
    if (pos() >= len) toEnd();
  }

  setcolor(UI_LIGHT);
  MouseHide();
  ui_internal::WaitLeftUp();
  CursorLine(cursorX(column), cursorY(row), 3);
  MouseShow();
  endedByClick = false;

  int key;
  do {
    key = NextEditKey(X, Y, X + 8 * N + 3, Y + 8 * R + 3);
    MouseHide();
    int oldRow = row, oldColumn = column;
    bool changed = false;
    if (key == 0) {
      switch (getch()) {
        case EXT_HOME: row = column = 0; break;
        case EXT_UP:
          if (row > 0) row--;
          else column = 0;
          break;
        case EXT_LEFT:
          if (column > 0) column--;
          else if (row > 0) { row--; column = N; }
          break;
        case EXT_RIGHT:
          if (pos() < len && column < N) column++;
          else if (column >= N && row < R - 1 && pos() < len) { row++; column = 0; }
          break;
        case EXT_END: toEnd(); break;
        case EXT_DOWN:
          if (pos() + N >= len) toEnd();
          else if (row < R - 1) row++;
          break;
        case EXT_DELETE:
          if (pos() < len) {
            RemoveAt(T, len--, pos());
            changed = true;
          }
          break;
      }
    } else if (key == KEY_BACKSPACE) {
      if (column > 0 || row > 0) {
        column--;
        RemoveAt(T, len--, pos());
        changed = true;
        if (row > 0 && column < 1) {
          row--;
          column = column == -1 ? N - 1 : N;
        }
      }
    } else if (InputTakes(a->inputClass, key, 1)) {
      if (len < capacity) {
        if (column >= N && row < R - 1) {
          row++;
          column = 0;
        }
        // Only a table whose capacity exceeds rows x columns could leave the
        // cursor past the text here; never write beyond it.
        if (pos() <= len) {
          InsertAt(T, len++, pos(), static_cast<char>(key));
          column++;
          changed = true;
        }
      }
    }
    if (changed) DrawTextArea(T, X + 2, Y + 2, N, capacity, c->colour);
    if (row != oldRow || column != oldColumn) {
      CursorLine(cursorX(oldColumn), cursorY(oldRow), 0);
      CursorLine(cursorX(column), cursorY(row), 3);
    } else if (changed) {
      CursorLine(cursorX(column), cursorY(row), 3);
    }
    MouseShow();
  } while (key != KEY_ENTER && key != KEY_ESCAPE);

  MouseHide();
  setfillstyle(SOLID_FILL, UI_BLACK);
  bar(X + 1, Y + 1, X + 8 * N + 1, Y + 9);
  DrawTextArea(T, X + 2, Y + 2, N, capacity, c->colour);
  MouseShow();
  return key == KEY_ENTER;
}
