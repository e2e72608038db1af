// Popup windows with save-under, the title drag and the message box.
#include "ui/window.h"

#include <cstring>

#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/pc.h"
#include "ui/control.h"
#include "ui/draw.h"
#include "ui/input.h"
#include "ui/menu.h"

namespace {

// The one description every message box shares; ShowMessageBox fills in the
// texts, the places and the chaining before each opening.
Control boxButton2 = {0, 40, 60, -1, 4, Button, nullptr, nullptr, 27, nullptr};
Control boxButton1 = {20, 40, 60, -1, 4, Button, nullptr, nullptr, 13, nullptr};
// The first draw replaces x = -1 for good, yet later boxes still centre: the box is 40 pixels
// wider than its text, so width / 2 - textwidth / 2 comes to 20 for any text.
WindowLabel boxLabel = {-1, 20, 5, nullptr, nullptr};

// getimage and putimage work on the whole covered rectangle, frame included.
bool HasBackground(const ScreenWindow* w) { return w->saveUnder == 1 && w->background; }

}  // namespace

// Ownership builds up in steps: the structure, the title copy, then the background. A failed step
// frees what the earlier ones took and returns null before anything is drawn. The control, label
// and menu chains are only pointed to, so they must outlive the window.
ScreenWindow* OpenWindow(int x, int y, int width, int height, int saveUnder, const char* title,
                         Control* controls, WindowLabel* labels, MenuBar* menuBar) {
  // What the wheel did before the window opened was meant for what it covers.
  MouseWheelDrop();
  ScreenWindow* w = static_cast<ScreenWindow*>(farmalloc(sizeof(ScreenWindow)));
  if (!w) return nullptr;
  if (!title) title = "";
  w->title = static_cast<char*>(farmalloc(strlen(title) + 1));
  if (!w->title) {
    farfree(w);
    return nullptr;
  }
  strcpy(w->title, title);
  if (x == -1) x = 320 - width / 2;
  w->x = static_cast<int16_t>(x);
  w->y = static_cast<int16_t>(y);
  w->width = static_cast<int16_t>(width);
  w->height = static_cast<int16_t>(height);
  w->saveUnder = static_cast<int16_t>(saveUnder);
  w->background = nullptr;
  w->controls = controls;
  w->labels = labels;
  w->menuBar = menuBar;

  if (saveUnder) {
    // imagesize answers 0xFFFF for a rectangle over the library's 64 KB
    // limit; getimage would then write past any buffer we could get.
    unsigned size = imagesize(0, 0, width, height);
    // An oversized rectangle leaves background null and so shares the failure path of a refused
    // farmalloc.
    if (size != 0xFFFF) w->background = farmalloc(size);
    if (!w->background) {
      farfree(w->title);
      farfree(w);
      cputs("NOT ENOUGH MEMORY FOR NEW WINDOW!!");
      return nullptr;
    }
  }
  DrawWindow(w);
  return w;
}

// With saveUnder 1 this first saves the pixels now on screen, then paints over them. Calling it
// again on a window still showing would save the window's own image as its background, so
// RestoreWindowBackground has to come first, as in DragWindow.
void DrawWindow(ScreenWindow* w) {
  if (w->menuBar) LayoutMenuBar(w->menuBar);
  MouseHide();
  int x2 = w->x + w->width, y2 = w->y + w->height;
  if (HasBackground(w)) getimage(w->x, w->y, x2, y2, w->background);
  setfillstyle(SOLID_FILL, UI_FACE);
  bar(w->x, w->y, x2, y2);
  Draw3dFrame(0, w->x, w->y, x2, y2);
  if (w->saveUnder == 1) {
    setcolor(UI_LIGHT);
    line(w->x, w->y + 10, x2 - 1, w->y + 10);
    setcolor(UI_DARK);
    line(w->x + 1, w->y + 11, x2, w->y + 11);
  }
  setcolor(UI_BLACK);
  outtextxy(w->x + w->width / 2 - textwidth(w->title) / 2, w->y + 2, w->title);

  for (Control* c = w->controls; c; c = c->next) DrawControl(w, c);

  for (WindowLabel* l = w->labels; l; l = l->next) {
    const char* text = l->text ? l->text : "";
    // The computed place is written back into the label, so a label reused in a window of another
    // width needs x set to -1 again.
    if (l->x == -1) l->x = static_cast<int16_t>(w->width / 2 - textwidth(text) / 2);
    setcolor(l->colour);
    DrawHotkeyText(w->x + l->x, w->y + l->y, text);
  }
  MouseShow();
}

// Puts back the pixels saved at the last DrawWindow, so overlapping windows must be closed in the
// reverse order of their opening.
void CloseWindow(ScreenWindow* w) {
  if (!w) return;
  // Notches turned in a window end with it.
  MouseWheelDrop();
  if (w->saveUnder == 1 && w->background) {
    MouseHide();
    putimage(w->x, w->y, w->background, COPY_PUT);
    MouseShow();
  }
  if (w->background) farfree(w->background);
  farfree(w->title);
  farfree(w);
}

void RestoreWindowBackground(ScreenWindow* w) {
  if (HasBackground(w)) putimage(w->x, w->y, w->background, COPY_PUT);
}

int DragWindow(ScreenWindow* w) {
  int maxX = getmaxx(), maxY = getmaxy();
  MouseHide();
  RestoreWindowBackground(w);
  setcolor(UI_FACE);
  // In XOR mode drawing the same rectangle twice restores the screen, so the outline needs no
  // saved pixels. Each rectangle call must therefore be paired with a second one at unchanged
  // coordinates.
  setwritemode(XOR_PUT);
  rectangle(w->x, w->y, w->x + w->width, w->y + w->height);
  MouseShow();

  int oldX, oldY;
  MousePosition(&oldX, &oldY);
  while (MouseLeftPressed()) {
    int px, py;
    MousePosition(&px, &py);
    if (px == oldX && py == oldY) continue;
    MouseHide();
    rectangle(w->x, w->y, w->x + w->width, w->y + w->height);
    // Movement is taken from the previous pointer position, not from the start of the drag.
    int x = w->x + px - oldX, y = w->y + py - oldY;
    if (x < 0) x = 0;
    if (y < 11) y = 11;   // just under the menu bar
    if (x + w->width > maxX) x = maxX - w->width;
    if (y + w->height > maxY) y = maxY - w->height;
    w->x = static_cast<int16_t>(x);
    w->y = static_cast<int16_t>(y);
    oldX = px;
    oldY = py;
    rectangle(w->x, w->y, w->x + w->width, w->y + w->height);
    MouseShow();
  }

  MouseHide();
  rectangle(w->x, w->y, w->x + w->width, w->y + w->height);
  // The outline has to be gone and the write mode back to COPY_PUT before DrawWindow, which saves
  // a new background here and draws its lines normally.
  setwritemode(COPY_PUT);
  DrawWindow(w);
  MouseShow();
  return WINDOW_MOVED;
}

// RunEventLoop's result counts from 1, so subtracting 1 gives the button's index; a box that
// failed to open leaves result at 0 and yields -1.
int ShowMessageBox(int y, const char* title, const char* text, const char* button1,
                   const char* button2) {
  MouseSetRange(0, 0, 640, 350);
  int width = textwidth(text) + 40;
  boxButton1.text = button1;
  if (button2) {
    boxButton2.text = button2;
    boxButton1.x = 20;
    boxButton2.x = static_cast<int16_t>(width - 80);
    boxButton1.next = &boxButton2;
  } else {
    boxButton1.x = static_cast<int16_t>(width / 2 - 30);
    boxButton1.next = nullptr;
  }
  boxLabel.text = text;

  int result = 0;
  ScreenWindow* w = OpenWindow(-1, y, width, 60, 1, title, &boxButton1, &boxLabel, nullptr);
  if (w) {
    do {
      PollKey();
      result = RunEventLoop(w, nullptr);
    } while (result == 0 || result == WINDOW_MOVED);
    CloseWindow(w);
  }
  MouseSetRange(0, 0, 640, 394);
  return result - 1;
}
