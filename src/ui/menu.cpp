// The menu bar: layout, pull-downs over a saved background, and the tracking
// that serves press-and-drag, click-and-click and the keyboard alike.
#include "ui/menu.h"

#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "ui/draw.h"
#include "ui/input.h"
#include "ui/internal.h"
#include "ui/window.h"

namespace {

int CountItems(const Menu* menu) {
  int n = 0;
  for (const MenuItem* i = menu->firstItem; i; i = i->next) n++;
  return n;
}

bool IsSeparator(const MenuItem* item) {
  return static_cast<unsigned char>(item->label[0]) == MENU_SEPARATOR;
}

const MenuItem* ItemAt(const Menu* menu, int index) {
  const MenuItem* item = menu->firstItem;
  for (int i = 0; item && i < index; i++) item = item->next;
  return item;
}

Menu* MenuAt(MenuBar* bar, int index) {
  Menu* m = bar->firstMenu;
  for (int i = 0; m && i < index; i++) m = m->next;
  return m;
}

int CountMenus(const MenuBar* bar) {
  int n = 0;
  for (const Menu* m = bar->firstMenu; m; m = m->next) n++;
  return n;
}

}  // namespace

using ui_internal::LowerCase;
using ui_internal::WaitLeftUp;

void LayoutMenuBar(MenuBar* bar) {
  MouseHide();
  setfillstyle(SOLID_FILL, UI_FACE);
  ::bar(0, 0, getmaxx(), bar->height);
  Draw3dFrame(0, 0, 0, getmaxx(), bar->height);
  setcolor(UI_BLACK);
  int x = 4;
  for (Menu* m = bar->firstMenu; m; m = m->next) {
    m->x = static_cast<int16_t>(x);
    // Measured with its "@": the slot is 8 pixels wider than the drawn text,
    // so a click just right of the title still hits it.
    m->titleWidth = static_cast<int16_t>(textwidth(m->title));
    DrawHotkeyText(x, 2, m->title);
    x += m->titleWidth + bar->gap;
    int widest = 0;
    for (MenuItem* i = m->firstItem; i; i = i->next) {
      int w = textwidth(i->label);
      if (w > widest) widest = w;
    }
    m->entryWidth = static_cast<int16_t>(widest);
  }
  MouseShow();
}

void DrawMenuTitle(Menu* menu, int highlighted) {
  if (!menu) return;
  MouseHide();
  setcolor(highlighted ? UI_MESSAGE : UI_BLACK);
  DrawHotkeyText(menu->x, 2, menu->title);
  MouseShow();
}

int OpenPullDown(MenuBar* bar, Menu* menu) {
  int n = CountItems(menu);
  int x1 = menu->x, y1 = bar->height + 1;
  int x2 = menu->x + menu->entryWidth + 4, y2 = bar->height + 9 * n + 3;
  // Sized by the library, like a window's background: a hand-made formula
  // falls short of the image of a short menu.
  unsigned size = imagesize(x1, y1, x2, y2);
  bar->pullDownBackground = size == 0xFFFF ? nullptr : farmalloc(size);
  if (!bar->pullDownBackground) return 0;

  MouseHide();
  getimage(x1, y1, x2, y2, bar->pullDownBackground);
  setfillstyle(SOLID_FILL, UI_FACE);
  ::bar(x1, y1, x2, y2);
  Draw3dFrame(0, x1, y1, x2, y2);
  int i = 0;
  for (MenuItem* item = menu->firstItem; item; item = item->next, i++) {
    int y = bar->height + 9 * i;
    if (IsSeparator(item)) {
      setcolor(UI_DARK);
      line(menu->x + 3, y + 7, menu->x + menu->entryWidth, y + 7);
      setcolor(UI_LIGHT);
      line(menu->x + 3, y + 8, menu->x + menu->entryWidth, y + 8);
    } else {
      setcolor(UI_BLACK);
      DrawHotkeyText(menu->x + 3, y + 3, item->label);
    }
  }
  MouseShow();
  return n;
}

void ClosePullDown(MenuBar* bar, Menu* menu) {
  MouseHide();
  if (bar->pullDownBackground) {
    putimage(menu->x, bar->height + 1, bar->pullDownBackground, COPY_PUT);
    farfree(bar->pullDownBackground);
    bar->pullDownBackground = nullptr;
  }
  setcolor(UI_BLACK);
  DrawHotkeyText(menu->x, 2, menu->title);
  MouseShow();
}

void DrawMenuItem(MenuBar* bar, Menu* menu, int index, int highlighted) {
  MenuItem* item = menu->firstItem;
  for (int i = 0; item && i < index; i++) item = item->next;
  // A separator has no text to light up; its line stays as it is.
  if (!item || IsSeparator(item)) return;
  MouseHide();
  setcolor(highlighted ? UI_WHITE : UI_BLACK);
  DrawHotkeyText(menu->x + 3, bar->height + 9 * index + 3, item->label);
  MouseShow();
}

Menu* FindMenu(MenuBar* bar, int px, int py, int key, int* index) {
  int i = 0;
  for (Menu* m = bar->firstMenu; m; m = m->next, i++) {
    // While a key is given, the pointer is ignored altogether.
    if (key != 0 && m->hotKey == key) {
      *index = i;
      return m;
    }
    if (key == 0 && m->x < px && px < m->x + m->titleWidth && py < bar->height + 1) {
      *index = i;
      return m;
    }
  }
  *index = i;
  return nullptr;
}

int FindMenuItemByKey(const Menu* menu, int key) {
  if (key == 0) return -1;
  int i = 0;
  for (const MenuItem* item = menu->firstItem; item; item = item->next, i++)
    if (item->hotKey == key) return i;
  return -1;
}

int NextMenuItem(const Menu* menu, int from, int step) {
  const int n = CountItems(menu);
  if (n == 0) return -1;
  // From nothing lit, Down starts at the top and Up at the bottom.
  int i = from < 0 ? (step > 0 ? n - 1 : 0) : from;
  for (int tries = 0; tries < n; tries++) {
    i = (i + step + n) % n;
    if (!IsSeparator(ItemAt(menu, i))) return i;
  }
  return -1;
}

int FindMenuItem(MenuBar* bar, Menu* menu, int px, int py, int key) {
  int i = 0;
  for (MenuItem* item = menu->firstItem; item; item = item->next, i++) {
    int top = bar->height + 9 * i + 3;
    // Both comparisons are strict, so a line between rows hits nothing: with bar height 12, entry
    // 0 takes y 16 to 23 and entry 1 takes 25 to 32. Separators are found too.
    if (top < py && py < top + 9 && menu->x + 1 < px && px < menu->x + menu->entryWidth) return i;
    if (key != 0 && item->hotKey == key) return i;
  }
  return -1;
}

void TrackMenus(ScreenWindow* window, int* result) {
  MenuBar* bar = window->menuBar;
  if (!bar) return;
  bool open = false, finished = false, keyboard = false;
  bool held = false, releasedOnBar = false, pressedAgain = false;
  Menu* current = nullptr;
  int currentIndex = -1, highlighted = -1, n = 0;
  int key = lastKey;
  int scan = 0;        // an extended key's scan code (key is then 0)
  int lit = -1;        // the entry the arrow keys lit, -1 for none
  int px, py;
  MousePosition(&px, &py);

  // Lights entry i alone (-1: none); without a saved background nothing was drawn.
  auto light = [&](int i) {
    if (n > 0 && i != lit) {
      if (lit != -1) DrawMenuItem(bar, current, lit, 0);
      if (i != -1) DrawMenuItem(bar, current, i, 1);
    }
    lit = i;
  };

  auto close = [&] {
    ClosePullDown(bar, current);
    open = false;
  };

  while (!finished && (py < bar->height + 1 || open || key != 0)) {
    int left = MouseLeftPressed();   // before the pointer, as in RunEventLoop
    MousePosition(&px, &py);
    int mi;
    Menu* m = FindMenu(bar, px, py, key, &mi);

    if ((left || (key != 0 && !open)) && m && (!open || mi != currentIndex)) {
      DrawMenuTitle(current, 0);
      DrawMenuTitle(m, 1);
      if (open) close();
      current = m;
      currentIndex = mi;
      n = OpenPullDown(bar, m);
      keyboard = key != 0;
      key = 0;
      highlighted = lit = -1;
      held = true;
      releasedOnBar = pressedAgain = false;
      open = true;
    } else if (!open && mi != currentIndex) {
      DrawMenuTitle(current, 0);
      DrawMenuTitle(m, 1);
      current = m;
      currentIndex = mi;
    }

    if (open && scan != 0) {
      // The arrow keys work the open menu as the keyboard would: Up and Down
      // light the entries in turn, Left and Right open the next menu.
      if (!keyboard) {
        if (highlighted != -1 && n > 0) DrawMenuItem(bar, current, highlighted, 0);
        keyboard = true;
        highlighted = -1;
      }
      if (scan == SCAN_UP || scan == SCAN_DOWN) {
        light(NextMenuItem(current, lit, scan == SCAN_DOWN ? 1 : -1));
      } else if (scan == SCAN_LEFT || scan == SCAN_RIGHT) {
        const int count = CountMenus(bar);
        const int next = (currentIndex + (scan == SCAN_RIGHT ? 1 : count - 1)) % count;
        close();
        DrawMenuTitle(current, 0);
        current = MenuAt(bar, next);
        currentIndex = next;
        DrawMenuTitle(current, 1);
        n = OpenPullDown(bar, current);
        highlighted = lit = -1;
        open = true;
      }
      scan = 0;
    }

    if (open) {
      left = MouseLeftPressed();
      bool onBar = py < bar->height + 1;
      if (!keyboard) {
        if (held && !left) {
          releasedOnBar = onBar;
          held = false;
        } else if (!held && left && onBar) {
          held = true;
          releasedOnBar = pressedAgain = false;
        }
        if (!held && releasedOnBar && left) pressedAgain = true;
        int i = FindMenuItem(bar, current, px, py, key);
        // With no background saved nothing was drawn, so nothing is lit.
        if (n > 0) {
          if (i == -1) {
            if (highlighted != -1) DrawMenuItem(bar, current, highlighted, 0);
          } else if (i != highlighted) {
            if (highlighted != -1) DrawMenuItem(bar, current, highlighted, 0);
            DrawMenuItem(bar, current, i, 1);
          }
        }
        highlighted = i;
      } else if (left) {
        close();
        WaitLeftUp();
        finished = true;
      } else {
        // An entry's hot key chooses that entry wherever the pointer rests;
        // Enter the lit one; any other key the one under the pointer, if any.
        const int byKey = FindMenuItemByKey(current, key);
        if (byKey != -1)
          highlighted = byKey;
        else if (key == 13 && lit != -1)
          highlighted = lit;
        else
          highlighted = FindMenuItem(bar, current, px, py, 0);
      }

      if (open) {
        bool choose = false;
        if (!keyboard && !left && (!releasedOnBar || pressedAgain)) {
          int x = current->x;
          if (py > bar->height + 9 * n + 12 || px <= x || px > x + current->entryWidth) {
            close();
            WaitLeftUp();
            finished = true;
          } else if (bar->height + 3 < py && py < bar->height + 9 * n + 12 && x + 1 < px &&
                     px < x + current->entryWidth) {
            choose = true;
          }
        } else if (keyboard && key == 27) {
          close();
          finished = true;
        } else if (keyboard && key != 0) {
          choose = true;
        }
        if (choose) {
          finished = true;
          *result = MENU_CHOSEN;
          close();
          bar->chosenMenu = static_cast<int16_t>(currentIndex);
          bar->chosenItem = static_cast<int16_t>(highlighted);
        }
      }
    }

    // Once finished, a key typed ahead is left for the caller's next poll.
    key = scan = 0;
    if (!finished && kbhit()) {
      const int raw = bioskey(0);
      key = LowerCase(raw & 0xFF);
      if (key == 0) scan = raw >> 8 & 0xFF;
    }
  }
  DrawMenuTitle(current, 0);
}
