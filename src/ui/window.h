// Popup windows with save-under, static labels, and the modal message box.
#pragma once
#include <cstdint>
#include "ui/codes.h"

struct Control;
struct MenuBar;

// A static text of a window. x = -1 asks for horizontal centring; the first
// draw replaces it for good by the centred position.
struct WindowLabel {
  int16_t x, y;            // relative to the window
  int16_t colour;
  const char* text;        // may carry "@" marks
  WindowLabel* next;
};

struct ScreenWindow {
  int16_t x, y;            // top-left corner
  int16_t width, height;   // covers (x, y)-(x + width, y + height) inclusive
  int16_t saveUnder;       // 1: background saved, title strip, draggable
  char* title;             // owned copy
  void* background;        // owned BGI image of the covered rectangle (saveUnder only)
  Control* controls;       // not owned
  WindowLabel* labels;     // not owned
  MenuBar* menuBar;        // not owned
};

// x = -1 centres the window (x = 320 - width / 2). Returns null when there is
// no memory (for the background: after printing a message at the text cursor).
ScreenWindow* OpenWindow(int x, int y, int width, int height, int saveUnder, const char* title,
                         Control* controls, WindowLabel* labels, MenuBar* menuBar);
void DrawWindow(ScreenWindow* window);
// Restores the background of a save-under window and frees everything owned.
void CloseWindow(ScreenWindow* window);
// Puts the saved background back; the window stays open. Does not hide the cursor.
void RestoreWindowBackground(ScreenWindow* window);
// Follows a left-button drag of the title strip; returns WINDOW_MOVED.
int DragWindow(ScreenWindow* window);
// Modal alert at height y: 0 for button 1, 1 for button 2, -1 when the box
// could not open. button2 null makes a one-button box.
int ShowMessageBox(int y, const char* title, const char* text, const char* button1,
                   const char* button2);
