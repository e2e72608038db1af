// Scroll bars and sliders (control kind ScrollBar). All arithmetic is in
// long double; pixel positions are truncated towards zero.
#pragma once
#include <cstdint>
#include "ui/control.h"

struct ScrollBarData {
  long double value;       // 0 ... total - visible by arrows and paging; a drag sets it freely
  int16_t horizontal;      // 1 horizontal, 0 vertical
  long double width;       // track extent (a horizontal bar's is shortened at first draw)
  long double height;      // track extent (a vertical bar's is shortened at first draw)
  long double visible;     // one page; the thumb's share of the track
  long double total;
  long double thumbLength; // computed at each draw
  long double thumbPos;    // computed: offset from the track's start, unclamped
  long double ratio;       // computed at each draw: total / visible
  int16_t initialised;     // 0 until the first draw
};

void DrawScrollBar(ScreenWindow* window, Control* control);
// The arrows, the thumb drag and paging, as run from RunEventLoop; the left
// button or a key started the call. Returns 1 when the bar acted.
int ActivateScrollBar(ScreenWindow* window, Control* control, int number,
                      ChangeCallback changeCallback);
// The wheel over the bar (its track or an arrow): a step of the arrows for each
// notch. `towardsUser` notches of the wheel move a vertical bar down and a
// horizontal one left (away from the user: up and right, as a desktop's
// sliders go); `right` notches of a horizontal wheel move a horizontal bar
// right. Returns 1 when the pointer (px, py) is over the bar.
int WheelScrollBar(ScreenWindow* window, Control* control, int number, int px, int py, int towardsUser,
                   int right, ChangeCallback changeCallback);
