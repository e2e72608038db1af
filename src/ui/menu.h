// The menu bar and its pull-down menus, tracked from RunEventLoop.
// The tables are static; the toolkit writes the computed fields.
#pragma once
#include <cstdint>
#include "ui/codes.h"

struct ScreenWindow;

// A label whose first byte is MENU_SEPARATOR is a separator line.
enum : unsigned char { MENU_SEPARATOR = 0xFF };

struct MenuItem {
  const char* label;       // "@" marks the hot letter; may point at a changing buffer
  int16_t hotKey;          // lower-case character; NO_HOTKEY for separators
  MenuItem* next;
};

struct Menu {
  const char* title;       // "@" marks the hot letter
  MenuItem* firstItem;
  int16_t hotKey;          // lower-case character
  Menu* next;
  int16_t entryWidth;      // computed: the widest entry label, "@" measured
  int16_t x;               // computed: the title's left edge
  int16_t titleWidth;      // computed: textwidth of the title, "@" measured
};

struct MenuBar {
  int16_t height;          // the bar covers y 0 ... height
  int16_t gap;             // pixels between one title's slot and the next
  int16_t chosenMenu;      // written with MENU_CHOSEN: the menu's index
  int16_t chosenItem;      // written with MENU_CHOSEN: the entry's index, or -1
  void* pullDownBackground;  // owned while a pull-down is open
  Menu* firstMenu;
};

void LayoutMenuBar(MenuBar* bar);
void DrawMenuTitle(Menu* menu, int highlighted);
int OpenPullDown(MenuBar* bar, Menu* menu);     // entries shown, 0 without memory
void ClosePullDown(MenuBar* bar, Menu* menu);
void DrawMenuItem(MenuBar* bar, Menu* menu, int index, int highlighted);
// The menu whose hot key is key, or (key 0) whose title slot holds the pointer.
// index gets its position, or the number of menus when none matched.
Menu* FindMenu(MenuBar* bar, int px, int py, int key, int* index);
// The entry under the pointer or with hot key key, or -1.
int FindMenuItem(MenuBar* bar, Menu* menu, int px, int py, int key);
// The entry whose hot key is key, or -1.
int FindMenuItemByKey(const Menu* menu, int key);
// The entry after (step 1) or before (step -1) entry from, over separators and
// round the ends; from -1 starts at the top (or, going up, the bottom). -1 for
// a menu of separators only.
int NextMenuItem(const Menu* menu, int from, int step);
// Sets *result to MENU_CHOSEN when an entry was chosen, else leaves it.
void TrackMenus(ScreenWindow* window, int* result);
