// Drawing the controls of a panel and the event loop that activates them.
#include "ui/control.h"

#include <cstring>

#include "platform/graphics.h"
#include "platform/pc.h"
#include "ui/draw.h"
#include "ui/input.h"
#include "ui/internal.h"
#include "ui/menu.h"
#include "ui/scrollbar.h"
#include "ui/textedit.h"
#include "ui/window.h"

namespace {

// The drawn width of a label: one "@" mark takes no room.
int LabelWidth(const char* label) {
  // The 8 is the width of one character cell, so "@Ext:" measures as its four visible characters.
  return textwidth(label) - (strchr(label, '@') ? 8 : 0);
}

// Shared by three moments of a button: DrawButton raises it, Activate sinks it, and RunEventLoop
// raises it again after the release. The Enter button (hot key 13) carries a second frame one
// pixel further out, which has to change along with the inner one.
void ButtonFrames(const Control* c, int X, int Y, int sunken) {
  Draw3dFrame(sunken, X, Y, X + c->width + 2, Y + c->height + 1);
  if (c->hotKey == 13) Draw3dFrame(sunken, X - 1, Y - 1, X + c->width + 3, Y + c->height + 2);
}

void DrawButton(Control* c, int X, int Y) {
  const char* label = c->text ? c->text : "";
  // A size of -1 is measured here once and stored in the control. Activate tests clicks against
  // the stored sizes, so a button has to be drawn before it can be hit, and whoever changes its
  // label sets -1 again, as ChooseFile does.
  if (c->height == -1) c->height = static_cast<int16_t>(textheight(label) + 2);
  int offset = 0;
  // A measured width fits the label, so the offset stays 0. A preset width centres it: width 10
  // with the label "*" gives 5 - 4 = 1.
  if (c->width == -1)
    c->width = static_cast<int16_t>(LabelWidth(label));
  else
    offset = c->width / 2 - LabelWidth(label) / 2;
  int w = c->width;
  if (c->data) {
    // Three x, y pairs: a small triangle filling the top right corner.
    int marker[6] = {X + w + 1, Y + 1, X + w + 1, Y + 5, X + w - 3, Y + 1};
    setcolor(UI_MARKER);
    setfillstyle(SOLID_FILL, UI_MARKER);
    fillpoly(3, marker);
  }
  ButtonFrames(c, X, Y, 0);
  setcolor(c->colour);
  DrawHotkeyText(X + offset + 2, Y + 2, label);
}

void Fill(int x1, int y1, int x2, int y2, int colour) {
  setfillstyle(SOLID_FILL, colour);
  bar(x1, y1, x2, y2);
}

// The centre is derived from the same step as the frames in DrawRadioGroup. With spacing 4 the
// step is 12, so button 2 of a row has its centre at X + 29.
void RadioDot(const RadioData* r, int X, int Y, int j, int colour) {
  int step = r->spacing + 8;
  int cx = r->horizontal ? X + j * step + 5 : X + 5;
  int cy = r->horizontal ? Y + 4 : Y + j * step + 4;
  setcolor(colour);
  setfillstyle(SOLID_FILL, colour);
  fillellipse(cx, cy, 3, 2);
}

void DrawRadioGroup(const RadioData* r, int X, int Y) {
  int step = r->spacing + 8;
  for (int j = 0; j < r->count; j++) {
    if (r->horizontal)
      Draw3dFrame(0, X + j * step, Y, X + j * step + 10, Y + 8);
    else
      Draw3dFrame(0, X, Y + j * step, X + 10, Y + j * step + 8);
    RadioDot(r, X, Y, j, j == r->selected ? 0 : 2);
  }
}

void DrawListBox(const Control* c, const ListData* l, int X, int Y) {
  int w = c->width;
  Draw3dFrame(0, X, Y, X + w + 2, Y + 8 * l->rows + 3);
  const ListItem* item = l->firstItem;
  for (int i = 0; i < l->top && item; i++) item = item->next;
  for (int r = 0; r < l->rows; r++) {
    // Rows past the last item are filled too, which wipes the text of a longer list or an earlier
    // scroll position.
    Fill(X + 1, Y + 8 * r + 2, X + w + 1, Y + 8 * r + 10, 2);
    if (item) {
      setcolor(item->colour);
      outtextxy(X + 2, Y + 8 * r + 2, item->text);
      item = item->next;
    }
  }
}

// Step 4 of the event loop for one control: returns 1 when it was activated.
// key is the event loop's key, rightPress whether the right button alone
// started the call.
int Activate(ScreenWindow* w, Control* c, int number, int key, int px, int py, int left,
             int rightPress, ChangeCallback callback, int* byKey) {
  int X = w->x + c->x, Y = w->y + c->y;
  // Key 0 means no key is waiting, so it must not match a hot key.
  bool hot = key != 0 && c->hotKey == key;
  *byKey = 0;
  switch (c->kind) {
    case Button: {
      bool inside = X < px && px <= X + c->width && Y < py && py <= Y + c->height;
      // While a key is waiting the pointer's place is ignored and only the hot key counts.
      if (!((inside && key == 0) || hot)) return 0;
      if (!((rightPress && c->data) || left || key != 0)) return 0;
      MouseHide();
      ButtonFrames(c, X, Y, 1);
      MouseShow();
      *byKey = key != 0;
      return 1;
    }
    case CheckBox: {
      bool inside = X < px && px < X + 10 && Y < py && py < Y + 8;
      if (!((inside && key == 0) || hot)) return 0;
      // The byte must hold 0 or 1: the flip changes only the lowest bit, while the drawing treats
      // any non-zero value as on.
      unsigned char* state = static_cast<unsigned char*>(c->data);
      *state ^= 1;
      MouseHide();
      Fill(X + 2, Y + 2, X + 8, Y + 6, *state ? 0 : 2);
      MouseShow();
      return 1;
    }
    case RadioGroup: {
      if (key != 0) return 0;
      RadioData* r = static_cast<RadioData*>(c->data);
      int step = r->spacing + 8;
      for (int j = 0; j < r->count; j++) {
        bool inside = r->horizontal
                          ? X + j * step < px && px < X + j * step + 10 && Y < py && py < Y + 8
                          : X < px && px < X + 10 && Y + j * step < py && py < Y + j * step + 8;
        if (!inside) continue;
        MouseHide();
        // The old dot is wiped before selected changes, because its place is worked out from that
        // index.
        RadioDot(r, X, Y, r->selected, 2);
        r->selected = static_cast<int16_t>(j);
        RadioDot(r, X, Y, j, 0);
        MouseShow();
        return 1;
      }
      return 0;
    }
    case TextField: {
      const FieldData* f = static_cast<const FieldData*>(c->data);
      bool inside = X < px && px < X + 8 * f->maxLength + 2 && Y < py && py < Y + 10;
      if (!((inside && key == 0) || hot)) return 0;
      // The edit runs to its end inside this call, and its result decides whether the field counts
      // as activated.
      return EditLine(w, c);
    }
    case TextArea: {
      const TextAreaData* a = static_cast<const TextAreaData*>(c->data);
      bool inside = X < px && px < X + 8 * a->columns + 2 && Y < py && py < Y + 8 * a->rows + 2;
      if (!((inside && key == 0) || hot)) return 0;
      return EditArea(w, c, px, py, hot);
    }
    case ListBox: {
      if (key != 0) return 0;
      ListData* l = static_cast<ListData*>(c->data);
      if (!(X + 1 < px && px < X + c->width - 1 && Y + 1 < py && py < Y + 8 * l->rows)) return 0;
      // The row need not hold an item: selected may be count or more.
      l->selected = static_cast<int16_t>((py - Y - 2) / 8 + l->top);
      return 1;
    }
    case ScrollBar:
      return ActivateScrollBar(w, c, number, callback);
  }
  return 0;
}

}  // namespace

void DrawControl(ScreenWindow* w, Control* c) {
  int X = w->x + c->x, Y = w->y + c->y;
  MouseHide();
  switch (c->kind) {
    case Button:
      DrawButton(c, X, Y);
      break;
    case TextField: {
      int n = static_cast<const FieldData*>(c->data)->maxLength;
      // The fill comes before the text so that a shorter text leaves nothing of the old one
      // behind.
      Fill(X + 1, Y + 1, X + 8 * n + 1, Y + 9, 0);
      Draw3dFrame(0, X, Y, X + 8 * n + 2, Y + 10);
      setcolor(c->colour);
      outtextxy(X + 2, Y + 2, c->text ? c->text : "");
      break;
    }
    case ScrollBar:
      DrawScrollBar(w, c);
      break;
    case CheckBox:
      Draw3dFrame(0, X, Y, X + 10, Y + 8);
      Fill(X + 2, Y + 2, X + 8, Y + 6, *static_cast<unsigned char*>(c->data) ? 0 : 2);
      break;
    case RadioGroup:
      DrawRadioGroup(static_cast<const RadioData*>(c->data), X, Y);
      break;
    case ListBox:
      DrawListBox(c, static_cast<const ListData*>(c->data), X, Y);
      break;
    case TextArea: {
      const TextAreaData* a = static_cast<const TextAreaData*>(c->data);
      Fill(X + 1, Y + 1, X + 8 * a->columns + 2, Y + 8 * a->rows + 1, 0);
      Draw3dFrame(0, X, Y, X + 8 * a->columns + 3, Y + 8 * a->rows + 3);
      DrawTextArea(c->text, X + 2, Y + 2, a->columns, a->capacity, c->colour);
      break;
    }
  }
  MouseShow();
}

int RunEventLoop(ScreenWindow* w, ChangeCallback callback) {
  int result = 0;
  // Buttons first, then the pointer: a press that comes with a move between
  // the two reads is then handled where the pointer went, not where it was.
  int left = MouseLeftPressed(), right = MouseRightPressed();
  int px, py;
  MousePosition(&px, &py);
  // The wheel over one of the panel's bars steps it; elsewhere it is left for
  // whoever owns that place.
  int horizontal;
  // Only a look: the movement is taken further down, once a bar has used it.
  const int notches = MouseWheelPeek(&horizontal);
  if ((notches || horizontal) && !left && !right) {
    int number = 1;
    for (Control* c = w->controls; c; c = c->next, number++) {
      if (c->kind != ScrollBar || !WheelScrollBar(w, c, number, px, py, notches, horizontal, callback)) continue;
      MouseWheelTake(nullptr);
      return number;
    }
  }
  if (left || right || lastKey != 0) {
    if (left)
      lastButton = 1;
    else if (right)
      lastButton = 2;
    // lastKey stays set after this call, so the caller has to refresh it before the next one, as
    // ChooseFile does with PollKey, or the same hot key fires again.
    int key = lastKey;
    // With both buttons down the left one counts.
    int rightPress = right && !left;

    // The top strip of a window with saveUnder is its drag handle. It is tested before the
    // controls, so a left click there never reaches one.
    if (left && key == 0 && w->saveUnder && w->x < px && px < w->x + w->width && w->y < py &&
        py < w->y + 10)
      return DragWindow(w);

    Control* activated = nullptr;
    int number = 1, byKey = 0;
    for (Control* c = w->controls; c; c = c->next, number++) {
      // While the right button is down, alone or with the left one, only
      // buttons that carry the marker can be reached.
      if (right && !(c->kind == Button && c->data)) continue;
      // The first control that accepts the input wins, so list order settles overlaps and shared
      // hot keys.
      if (Activate(w, c, number, key, px, py, left, rightPress, callback, &byKey)) {
        activated = c;
        break;
      }
    }

    // An edit that a click elsewhere ended leaves that click to the next
    // call, which hands it to what it hit.
    if (activated && (activated->kind == TextField || activated->kind == TextArea) &&
        ui_internal::TakeEditEndedByClick())
      return number;
    // Waiting for the release makes one press count once. The return above has to come first,
    // since this wait would swallow the click that ended the edit.
    while (MouseLeftPressed() || MouseRightPressed()) {
    }
    MousePosition(&px, &py);

    if (activated) {
      if (activated->kind == Button) {
        int X = w->x + activated->x, Y = w->y + activated->y;
        bool inside = X < px && px <= X + activated->width && Y < py && py <= Y + activated->height;
        // A mouse press counts only if the pointer is still on the button at release; sliding off
        // cancels it and leaves the result 0. A key press has no such test.
        if (inside || byKey) result = number;
        // A key has no held time of its own, so the pause lets the sunken frame be seen.
        if (byKey) delay(100);
        MouseHide();
        ButtonFrames(activated, X, Y, 0);
        MouseShow();
      } else {
        result = number;
      }
    }
    if (rightPress) return result;
  }
  // Reached without any press too, so the menus get their turn on idle calls, and they may replace
  // the result.
  if (w->menuBar) TrackMenus(w, &result);
  return result;
}
