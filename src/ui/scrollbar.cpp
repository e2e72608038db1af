// Scroll bars and sliders: a track with a thumb, an arrow button at each end.
// Everything is computed in long double and truncated to pixels, so a bar's
// geometry may be fractional (the main view's track is 589.2 pixels long).
#include "ui/scrollbar.h"

#include "platform/graphics.h"
#include "platform/pc.h"
#include "ui/draw.h"
#include "ui/input.h"
#include "ui/window.h"

namespace {

// Truncation towards zero. An owner that leaves visible at 0 gets infinite or
// undefined spans; those end at the edge of the 16-bit range instead of in an
// undefined conversion.
int Trunc(long double v) {
  if (!(v > -32768.0L && v < 32768.0L)) return v > 0 ? 32767 : -32768;
  return static_cast<int>(v);
}

long double Min(long double a, long double b) { return a < b ? a : b; }

// An arrow's size from the bar's thickness. In long double: 1.2 as a double
// is a little below 1.2, and a 10-pixel bar would get 11-pixel arrows.
constexpr long double kArrowPerHeight = 1.2L;   // horizontal bars
constexpr long double kArrowPerWidth = 0.85L;   // vertical bars

struct Geometry {
  int X, Y;            // screen position of the track
  long double w, h;    // track extent
  int a;               // arrow size
};

Geometry Measure(const ScreenWindow* win, const Control* c, const ScrollBarData* s) {
  Geometry g;
  g.X = win->x + c->x;
  g.Y = win->y + c->y;
  g.w = s->width;
  g.h = s->height;
  g.a = s->horizontal ? Trunc(s->height * kArrowPerHeight) : Trunc(s->width * kArrowPerWidth);
  return g;
}

// The along-the-axis extent of the track.
long double Span(const ScrollBarData* s, const Geometry& g) { return s->horizontal ? g.w : g.h; }

void Triangle(int x1, int y1, int x2, int y2, int x3, int y3) {
  int points[6] = {x1, y1, x2, y2, x3, y3};
  setcolor(UI_BLACK);
  setfillstyle(SOLID_FILL, UI_BLACK);
  fillpoly(3, points);
}

void DecArrowFrame(const ScrollBarData* s, const Geometry& g, int sunken) {
  if (s->horizontal)
    Draw3dFrame(sunken, g.X - g.a - 1, g.Y, g.X - 2, Trunc(g.Y + g.h));
  else
    Draw3dFrame(sunken, g.X, g.Y - g.a - 1, Trunc(g.X + g.w + 1), g.Y - 2);
}

void IncArrowFrame(const ScrollBarData* s, const Geometry& g, int sunken) {
  if (s->horizontal)
    Draw3dFrame(sunken, Trunc(g.X + g.w + 3), g.Y, Trunc(g.X + g.w + 2 + g.a), Trunc(g.Y + g.h));
  else
    Draw3dFrame(sunken, g.X, Trunc(g.Y + g.h + 2), Trunc(g.X + g.w + 1), Trunc(g.Y + g.h + 1 + g.a));
}

void DrawArrows(const ScrollBarData* s, const Geometry& g) {
  int X = g.X, Y = g.Y, a = g.a;
  long double w = g.w, h = g.h;
  DecArrowFrame(s, g, 0);
  IncArrowFrame(s, g, 0);
  if (s->horizontal) {
    Triangle(X - a + 2, Trunc(Y + h / 2), X - 5, Y + 3, X - 5, Trunc(Y + h - 3));
    Triangle(Trunc(X + w + a - 1), Trunc(Y + h / 2), Trunc(X + w + 6), Y + 3, Trunc(X + w + 6),
             Trunc(Y + h - 3));
  } else {
    Triangle(X + a / 2 + 1, Y - a + 1, X + 3, Y - 4, X + a - 1, Y - 4);
    Triangle(X + a / 2 + 1, Trunc(Y + h + a - 1), X + 3, Trunc(Y + h + 4), X + a - 1,
             Trunc(Y + h + 4));
  }
}

// The thumb's frame rectangle at its clamped place; thumbPos keeps the
// unclamped value, so a thumb at the far end stops 4 pixels before the end.
void ThumbRect(const ScrollBarData* s, const Geometry& g, int r[4]) {
  if (s->horizontal) {
    long double p = Min(s->thumbPos, g.w - 4);
    r[0] = Trunc(g.X + 1 + p);
    r[1] = g.Y + 1;
    r[2] = Trunc(g.X + p + s->thumbLength);
    r[3] = Trunc(g.Y + g.h - 1);
  } else {
    long double p = Min(s->thumbPos, g.h - 4);
    r[0] = g.X + 1;
    r[1] = Trunc(g.Y + 1 + p);
    r[2] = Trunc(g.X + g.w);
    r[3] = Trunc(g.Y + p + s->thumbLength - 1);
  }
}

void PaintThumb(const ScrollBarData* s, const Geometry& g) {
  int r[4];
  ThumbRect(s, g, r);
  Draw3dFrame(0, r[0], r[1], r[2], r[3]);
}

void EraseThumb(const ScrollBarData* s, const Geometry& g) {
  int r[4];
  ThumbRect(s, g, r);
  setcolor(UI_FACE);
  rectangle(r[0], r[1], r[2], r[3]);
}

void ComputeThumbPos(ScrollBarData* s, const Geometry& g) {
  s->thumbPos = Span(s, g) * s->value / s->ratio / s->visible;
}

void DrawThumb(ScrollBarData* s, const Geometry& g) {
  ComputeThumbPos(s, g);
  PaintThumb(s, g);
}

// How long an arrow held down waits before its next step, in 10 ms polls.
constexpr int kArrowRepeatPolls = 10;

// Waits out the arrow's repeat delay; false when the button came up meanwhile,
// so that the click ends there and the next click is a step of its own.
bool HeldThroughRepeatDelay() {
  for (int i = 0; i < kArrowRepeatPolls; i++) {
    if (!MouseLeftPressed()) return false;
    delay(10);
  }
  return true;
}

// One arrow: a step for each click, and steps while the button is held on it.
// Returns 1 when it acted.
int FollowArrow(ScrollBarData* s, const Geometry& g, int dec, int number, ChangeCallback cb) {
  int acted = 0;
  for (;;) {
    if (!MouseLeftPressed() || !(s->visible < s->total)) break;
    int px, py;
    MousePosition(&px, &py);
    bool inside;
    if (s->horizontal)
      inside = dec ? (g.X - g.a - 1 < px && px < g.X - 2 && g.Y < py && py < g.Y + g.h)
                   : (g.X + g.w + 3 < px && px < g.X + g.w + 2 + g.a && g.Y < py && py < g.Y + g.h);
    else
      inside = dec ? (g.X < px && px < g.X + g.w + 1 && g.Y - g.a - 1 < py && py < g.Y - 2)
                   : (g.X < px && px < g.X + g.w + 1 && g.Y + g.h + 2 < py &&
                      py < g.Y + g.h + 1 + g.a);
    if (!inside) break;

    MouseHide();
    int old = Trunc(s->value);
    if (dec) DecArrowFrame(s, g, 1); else IncArrowFrame(s, g, 1);
    EraseThumb(s, g);
    if (dec) {
      s->value = s->value - 1;
      if (s->value < 0) s->value = 0;
    } else {
      s->value = s->value + 1;
      if (s->value > s->total - s->visible) s->value = s->total - s->visible;
    }
    DrawThumb(s, g);
    MouseShow();
    if (cb && s->value != old) cb(number);
    const bool held = HeldThroughRepeatDelay();
    MouseHide();
    if (dec) DecArrowFrame(s, g, 0); else IncArrowFrame(s, g, 0);
    MouseShow();
    acted = 1;
    if (!held) break;
  }
  return acted;
}

}  // namespace

void DrawScrollBar(ScreenWindow* win, Control* c) {
  ScrollBarData* s = static_cast<ScrollBarData*>(c->data);
  if (!s->initialised) {
    // Room for the arrows is taken out of the table's track once, for good.
    if (s->horizontal) {
      s->width = s->width - s->height * kArrowPerHeight * 2;
      c->x = static_cast<int16_t>(Trunc(c->x + s->height * kArrowPerHeight));
    } else {
      s->height = s->height - (s->width * kArrowPerWidth * 2 + 1);
      c->y = static_cast<int16_t>(Trunc(c->y + s->width * kArrowPerWidth + 1));
    }
  }
  Geometry g = Measure(win, c, s);
  long double span = Span(s, g);
  s->ratio = s->total / s->visible;
  s->thumbLength = span / s->ratio;
  if (s->thumbLength > span) s->thumbLength = span;
  if (s->thumbLength < 4) s->thumbLength = 4;
  ComputeThumbPos(s, g);

  MouseHide();
  Draw3dFrame(1, g.X, g.Y, Trunc(g.X + g.w + 1), Trunc(g.Y + g.h));
  DrawArrows(s, g);
  setfillstyle(SOLID_FILL, UI_FACE);
  bar(g.X + 1, g.Y + 1, Trunc(g.X + g.w), Trunc(g.Y + g.h - 1));
  PaintThumb(s, g);
  MouseShow();
  s->initialised = 1;
}

int WheelScrollBar(ScreenWindow* win, Control* c, int number, int px, int py, int towardsUser, int right,
                   ChangeCallback cb) {
  ScrollBarData* s = static_cast<ScrollBarData*>(c->data);
  Geometry g = Measure(win, c, s);
  // The track with both arrows.
  const bool over = s->horizontal ? g.X - g.a - 1 < px && px < g.X + g.w + 2 + g.a && g.Y < py && py < g.Y + g.h
                                  : g.X < px && px < g.X + g.w + 1 && g.Y - g.a - 1 < py &&
                                        py < g.Y + g.h + 1 + g.a;
  if (!over) return 0;
  const int steps = s->horizontal ? right - towardsUser : towardsUser;
  if (steps == 0 || !(s->visible < s->total)) return 1;
  const int old = Trunc(s->value);
  MouseHide();
  EraseThumb(s, g);
  s->value = s->value + steps;
  if (s->value < 0) s->value = 0;
  if (s->value > s->total - s->visible) s->value = s->total - s->visible;
  DrawThumb(s, g);
  MouseShow();
  if (cb && s->value != old) cb(number);
  return 1;
}

int ActivateScrollBar(ScreenWindow* win, Control* c, int number, ChangeCallback cb) {
  ScrollBarData* s = static_cast<ScrollBarData*>(c->data);
  Geometry g = Measure(win, c, s);
  int X = g.X, Y = g.Y;
  long double w = g.w, h = g.h;

  if (FollowArrow(s, g, 1, number, cb)) return 1;
  if (FollowArrow(s, g, 0, number, cb)) return 1;

  int px, py;
  MousePosition(&px, &py);
  bool onThumb =
      s->horizontal
          ? Min(X + 1 + s->thumbPos, X + w - s->thumbLength) < px &&
                px < Min(X + s->thumbPos + s->thumbLength, X + w) && Y + 1 < py && py < Y + h - 1
          : X + 1 < px && px < X + w && Y + 1 + s->thumbPos < py &&
                py < Y + s->thumbPos + s->thumbLength - 1;
  if (onThumb) {
    int along = s->horizontal ? px : py;
    int origin = s->horizontal ? c->x : c->y;   // the window offset cancels out
    int grab = Trunc((along - origin) - s->thumbPos);
    long double span = Span(s, g);
    while (MouseLeftPressed()) {
      MousePosition(&px, &py);
      int now = s->horizontal ? px : py;
      if (now == along) continue;
      along = now;
      MouseHide();
      if (s->visible < s->total) {
        EraseThumb(s, g);
        s->thumbPos = (now - origin) - grab;
        if (Trunc(s->thumbPos) < 0) s->thumbPos = 0;
        long double limit = span - span / s->ratio;
        if (s->thumbPos > limit) s->thumbPos = limit;
        int old = Trunc(s->value);
        s->value = s->ratio * s->visible * s->thumbPos / span;
        PaintThumb(s, g);
        if (cb && s->value != old) cb(number);
      }
      MouseShow();
    }
    return 1;
  }

  bool before = s->horizontal
                    ? X + 1 < px && px < X + s->thumbPos && Y + 1 < py && py < Y + h - 1
                    : X + 1 < px && px < X + w && Y + 1 < py && py < Y + s->thumbPos;
  bool after = s->horizontal ? X + 1 + s->thumbPos + s->thumbLength < px && px < X + w &&
                                   Y + 1 < py && py < Y + h - 1
                             : X + 1 < px && px < X + w &&
                                   Y + 1 + s->thumbPos + s->thumbLength < py && py < Y + h - 1;
  if (!before && !after) return 0;
  MouseHide();
  setcolor(UI_FACE);
  if (s->visible < s->total) {
    EraseThumb(s, g);
    if (before) {
      s->value = s->value - s->visible;
      if (s->value < 0) s->value = 0;
    } else {
      s->value = s->value + s->visible;
      if (s->value > s->total - s->visible) s->value = s->total - s->visible;
    }
    DrawThumb(s, g);
  }
  MouseShow();
  return 1;
}
