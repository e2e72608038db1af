// The loop window: the seam picture and its error, the ends moved by steps,
// typed or found, the crossfade, and the loop heard from just before its end.
// The samples it looks at come from the card a span at a time; nothing of the
// sample passes through main memory whole.
#include "effects/loop_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "card/card.h"
#include "effects/effect_run.h"
#include "effects/loop_seam.h"
#include "platform/graphics.h"
#include "platform/pc.h"
#include "playrec/playback.h"
#include "ui/ui.h"
#include "workspace/screen_objects.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

int32_t MsToSamples(int32_t ms, int32_t rate) {
  const long double n = (long double)ms * (rate > 0 ? rate : 1) / 1000.0L + 0.5L;
  if (n >= 2147483647.0L) return 2147483647;
  return std::max<int32_t>(1, (int32_t)n);
}

void SeamErrorText(double error, double db, char* text, unsigned size) {
  if (std::isinf(db) && db < 0)
    std::snprintf(text, size, "%.1f (-inf dB)", error);
  else if (std::isinf(db))
    std::snprintf(text, size, "%.1f (+inf dB)", error);
  else
    std::snprintf(text, size, "%.1f (%+.1f dB)", error, db);
}

int32_t FindSeamOnCard(bool movingEnd, int32_t s, int32_t e, int32_t radius) {
  const SeamRange r = SeamCandidates(movingEnd, s, e, ws.sampleLength, radius);
  const int32_t from = movingEnd ? e : s;
  if (r.lo > r.hi) return from;
  // The fixed end's span, then the pieces of the moving end's range; the
  // card's transfers reach only conventional memory.
  const int32_t K = kSeamHalfWidth, workBytes = 4 * EFFECT_CHUNK;
  int8_t* block = static_cast<int8_t*>(farmalloc((unsigned long)(2 * K + workBytes)));
  if (!block) return from;
  int8_t* work = block + 2 * K;
  const int32_t fixedAt = movingEnd ? s : e;
  ReadCardSpan(block, fixedAt - K, 2 * K);
  const SampleSpan fixed{block, fixedAt - K, 2 * K, INT32_MAX};
  SeamSearch search{movingEnd, fixedAt, from};
  const int32_t piece = workBytes - 2 * K;
  for (int32_t lo = r.lo; lo <= r.hi; lo += piece) {
    const int32_t hi = std::min<int32_t>(r.hi, lo + piece - 1);
    const int32_t first = lo - K, count = hi - lo + 2 * K;
    ReadCardSpan(work, first, count);
    SearchSeam(&search, fixed, SampleSpan{work, first, count, INT32_MAX}, lo, hi);
  }
  farfree(block);
  return search.best;
}

void ReadCardSpan(int8_t* buffer, int32_t first, int32_t count) {
  std::memset(buffer, 0, (size_t)count);
  const int32_t from = std::max<int32_t>(first, 0);
  const int32_t to = std::min<int32_t>(first + count, ws.sampleLength);
  for (int32_t at = from; at < to;) {
    const int32_t n = std::min<int32_t>(EFFECT_CHUNK, to - at);
    CardMemRead(buffer + (at - first), 0, (CardAddress)at, (int16_t)n);
    at += n;
  }
}

namespace {

enum : int { LW_WIDTH = 420, LW_HEIGHT = 242, LW_Y = 28 };
// The seam picture's box, relative to the window, and its trace's colours:
// what is heard across the jump, and what would follow the end without it.
enum : int {
  PIC_LEFT = 8, PIC_TOP = 14, PIC_RIGHT = 411, PIC_BOTTOM = 112,
  PIC_BACK = 0, HEARD_COLOUR = 6, FOLLOW_COLOUR = 12, JUMP_COLOUR = 4,
};
enum : int { TEXT_COLOUR = 0, READOUT_BACK = 2, ERROR_Y = 154 };

// The window's controls, numbered as the toolkit counts them.
enum : int {
  LW_CANCEL = 1, LW_OK, LW_START_LESS10, LW_START_LESS1, LW_START_MORE1, LW_START_MORE10, LW_START_FIELD,
  LW_FIND_START, LW_END_LESS10, LW_END_LESS1, LW_END_MORE1, LW_END_MORE10, LW_END_FIELD, LW_FIND_END,
  LW_ZOOM_OUT, LW_ZOOM_IN, LW_RANGE, LW_FADE, LW_CURVE, LW_XFADE, LW_PLAY, LW_STOP,
};

// What the step buttons move, and by how much.
struct MoveRow {
  int control;
  bool end;
  int32_t by;
};
constexpr MoveRow kMoves[] = {
    {LW_START_LESS10, false, -10}, {LW_START_LESS1, false, -1}, {LW_START_MORE1, false, 1},
    {LW_START_MORE10, false, 10},  {LW_END_LESS10, true, -10},  {LW_END_LESS1, true, -1},
    {LW_END_MORE1, true, 1},       {LW_END_MORE10, true, 10},
};

// Kept for the run, as the effects' dialogs keep theirs.
int widthIndex = 2;   // W = 64
// Range 1 ... 100 ms, crossfade 1 ... 500 ms: value v stands for v + 1 ms.
ScrollBarData rangeBar = {9, 1, 150, 10, 10, 109, 0, 0, 0, 0};
ScrollBarData fadeBar = {19, 1, 150, 10, 50, 549, 0, 0, 0, 0};
RadioData curveRadio = {0, 2, 92, 1};
FieldData positionField = {8, INPUT_DIGITS};
char startText[12], endText[12];

#define NK NO_HOTKEY
Control controls[] = {
  // x    y    width h  colour kind       text            data           key
  {330, 220, 70, -1, 4, Button, "CANCEL", nullptr, 27, nullptr},            // LW_CANCEL
  {260, 220, 60, -1, 4, Button, " OK ", nullptr, 13, nullptr},              // LW_OK
  {56, 118, 24, -1, 4, Button, "-10", nullptr, NK, nullptr},                // LW_START_LESS10
  {84, 118, 16, -1, 4, Button, "-1", nullptr, NK, nullptr},                 // LW_START_LESS1
  {104, 118, 16, -1, 4, Button, "+1", nullptr, NK, nullptr},                // LW_START_MORE1
  {124, 118, 24, -1, 4, Button, "+10", nullptr, NK, nullptr},               // LW_START_MORE10
  {156, 119, 0, 0, 2, TextField, startText, &positionField, NK, nullptr},   // LW_START_FIELD
  {240, 118, 100, -1, 4, Button, "FIND @START", nullptr, 's', nullptr},     // LW_FIND_START
  {56, 134, 24, -1, 4, Button, "-10", nullptr, NK, nullptr},                // LW_END_LESS10
  {84, 134, 16, -1, 4, Button, "-1", nullptr, NK, nullptr},                 // LW_END_LESS1
  {104, 134, 16, -1, 4, Button, "+1", nullptr, NK, nullptr},                // LW_END_MORE1
  {124, 134, 24, -1, 4, Button, "+10", nullptr, NK, nullptr},               // LW_END_MORE10
  {156, 135, 0, 0, 2, TextField, endText, &positionField, NK, nullptr},     // LW_END_FIELD
  {240, 134, 100, -1, 4, Button, "FIND @END", nullptr, 'e', nullptr},       // LW_FIND_END
  {300, 152, 12, -1, 4, Button, "-", nullptr, NK, nullptr},                 // LW_ZOOM_OUT
  {316, 152, 12, -1, 4, Button, "+", nullptr, NK, nullptr},                 // LW_ZOOM_IN
  {70, 170, 150, 10, 0, ScrollBar, nullptr, &rangeBar, NK, nullptr},        // LW_RANGE
  {70, 186, 150, 10, 0, ScrollBar, nullptr, &fadeBar, NK, nullptr},         // LW_FADE
  {70, 202, 0, 0, 4, RadioGroup, nullptr, &curveRadio, NK, nullptr},        // LW_CURVE
  {8, 220, 56, -1, 4, Button, "@XFADE", nullptr, 'x', nullptr},             // LW_XFADE
  {70, 220, 48, -1, 4, Button, "@PLAY", nullptr, 'p', nullptr},             // LW_PLAY
  {124, 220, 48, -1, 4, Button, "ST@OP", nullptr, 'o', nullptr},            // LW_STOP
};
#undef NK

WindowLabel labels[] = {
  {8, 120, TEXT_COLOUR, "Start", nullptr},
  {8, 136, TEXT_COLOUR, "End", nullptr},
  {8, ERROR_Y, TEXT_COLOUR, "Error:", nullptr},
  {240, ERROR_Y, TEXT_COLOUR, "Width", nullptr},
  {8, 171, TEXT_COLOUR, "Range", nullptr},
  {8, 187, TEXT_COLOUR, "Fade", nullptr},
  {8, 203, TEXT_COLOUR, "Curve", nullptr},
  {83, 203, TEXT_COLOUR, "Linear", nullptr},
  {183, 203, TEXT_COLOUR, "Equal power", nullptr},
};

// The bytes a crossfade wrote over, newest first, so that CANCEL can put
// them back in the order they went.
struct Original {
  Original* older;
  int32_t at, count;
  int8_t bytes[1];
};

struct Session {
  ScreenWindow* window = nullptr;
  int32_t s = 0, e = 0;                  // the loop being worked on
  int32_t openStart = 0, openEnd = 0;    // and as the window found it
  int16_t openLoopOn = 0, openModified = 0;
  Original* originals = nullptr;
};

int32_t Width() { return kSeamWidths[widthIndex]; }
int32_t RangeMs() { return (int32_t)(rangeBar.value + 0.5L) + 1; }
int32_t FadeMs() { return (int32_t)(fadeBar.value + 0.5L) + 1; }

// The window's card buffers, in one block of conventional memory (the card's
// transfers reach no other): the seam's two spans and the picture's three.
struct Buffers {
  int8_t* nearStart;   // 2K bytes
  int8_t* nearEnd;     // 2K bytes
  int8_t* work;
  int32_t workBytes;
};
enum : int32_t { WORK_BYTES = 3 * 512 };   // 3 W at the widest

void Box(const Session& w, int x1, int y1, int x2, int y2, int colour) {
  setfillstyle(SOLID_FILL, colour);
  bar(w.window->x + x1, w.window->y + y1, w.window->x + x2, w.window->y + y2);
}

// The seam picture: the W samples before e, then the W from s as one trace,
// the jump between them marked; over the right half the W samples from e.
void DrawSeam(const Session& w, const Buffers& b) {
  int8_t* scratch = b.work;
  const int32_t W = Width();
  const int X = w.window->x + PIC_LEFT + 1, Y = w.window->y + PIC_TOP + 1;
  const int plotW = PIC_RIGHT - PIC_LEFT - 2, plotH = PIC_BOTTOM - PIC_TOP - 2;
  const int mid = Y + plotH / 2;
  int8_t* heard = scratch;           // 2W: x[e - W, e) then x[s, s + W)
  int8_t* follow = scratch + 2 * W;  // W: x[e, e + W)
  ReadCardSpan(heard, w.e - W, W);
  ReadCardSpan(heard + W, w.s, W);
  ReadCardSpan(follow, w.e, W);
  auto column = [&](int32_t i) { return X + (int)((int64_t)i * (plotW - 1) / (2 * W - 1)); };
  auto row = [&](int v) { return mid - v * (plotH / 2) / 128; };

  MouseHide();
  Box(w, PIC_LEFT + 1, PIC_TOP + 1, PIC_RIGHT - 1, PIC_BOTTOM - 1, PIC_BACK);
  Draw3dFrame(1, w.window->x + PIC_LEFT, w.window->y + PIC_TOP, w.window->x + PIC_RIGHT,
              w.window->y + PIC_BOTTOM);
  setcolor(JUMP_COLOUR);
  const int jump = (column(W - 1) + column(W)) / 2;
  line(jump, Y, jump, Y + plotH - 1);
  setcolor(FOLLOW_COLOUR);
  for (int32_t i = 1; i < W; ++i)
    line(column(W + i - 1), row(follow[i - 1]), column(W + i), row(follow[i]));
  setcolor(HEARD_COLOUR);
  for (int32_t i = 1; i < 2 * W; ++i) line(column(i - 1), row(heard[i - 1]), column(i), row(heard[i]));
  MouseShow();
}

// The seam error of the loop as it stands.
double ErrorOf(const Session& w, const Buffers& buffers, double* db) {
  int8_t* nearStart = buffers.nearStart;
  int8_t* nearEnd = buffers.nearEnd;
  ReadCardSpan(nearStart, w.s - kSeamHalfWidth, 2 * kSeamHalfWidth);
  ReadCardSpan(nearEnd, w.e - kSeamHalfWidth, 2 * kSeamHalfWidth);
  // The spans hold 0 outside the sample already; as spans of a longer sample
  // they read as they are.
  const SampleSpan a{nearStart, w.s - kSeamHalfWidth, 2 * kSeamHalfWidth, INT32_MAX};
  const SampleSpan b{nearEnd, w.e - kSeamHalfWidth, 2 * kSeamHalfWidth, INT32_MAX};
  const double error = SeamError(a, b, w.s, w.e);
  *db = SeamErrorDb(error, b, w.e);
  return error;
}

void Readout(const Session& w, int x, int y, int width, const char* text) {
  MouseHide();
  Box(w, x, y, x + width, y + 8, READOUT_BACK);
  setcolor(TEXT_COLOUR);
  outtextxy(w.window->x + x, w.window->y + y, text);
  MouseShow();
}

void ShowFields(const Session& w) {
  std::snprintf(startText, sizeof startText, "%ld", (long)w.s);
  std::snprintf(endText, sizeof endText, "%ld", (long)w.e);
  DrawControl(w.window, &controls[LW_START_FIELD - 1]);
  DrawControl(w.window, &controls[LW_END_FIELD - 1]);
}

void ShowSliderReadouts(const Session& w) {
  char text[16];
  std::snprintf(text, sizeof text, "%ld ms", (long)RangeMs());
  Readout(w, 260, 171, 64, text);
  std::snprintf(text, sizeof text, "%ld ms", (long)FadeMs());
  Readout(w, 260, 187, 64, text);
}

// Picture, error and positions after every change.
void ShowSeam(const Session& w, const Buffers& b) {
  DrawSeam(w, b);
  double db;
  const double error = ErrorOf(w, b, &db);
  char text[40];
  SeamErrorText(error, db, text, sizeof text);
  Readout(w, 60, ERROR_Y, 170, text);
  std::snprintf(text, sizeof text, "%ld", (long)Width());
  Readout(w, 336, ERROR_Y, 32, text);
  ShowFields(w);
}

// The loop as it now stands goes to the workspace, as a drag of a handle
// would put it; the handles are drawn when the window closes.
void SetLoop(Session* w, int32_t s, int32_t e) {
  const int32_t n = ws.sampleLength;
  e = std::clamp<int32_t>(e, 1, n);
  s = std::clamp<int32_t>(s, 0, e - 1);
  w->s = s;
  w->e = e;
  ws.loopStart = s;
  ws.loopEnd = e;
}

void MoveEnd(Session* w, bool end, int32_t to) {
  if (end) SetLoop(w, w->s, std::clamp<int32_t>(to, w->s + 1, ws.sampleLength));
  else SetLoop(w, std::clamp<int32_t>(to, 0, w->e - 1), w->e);
}

// A typed position: digits only, more than fit read as the largest.
int32_t TypedPosition(const char* text) {
  int64_t v = 0;
  for (const char* c = text; *c >= '0' && *c <= '9'; ++c) v = std::min<int64_t>(v * 10 + (*c - '0'), INT32_MAX);
  return (int32_t)v;
}

void Find(Session* w, bool movingEnd) {
  const int32_t radius = std::min(MsToSamples(RangeMs(), ws.sampleRate), ws.sampleLength);
  MouseSetShape(0, 0, &BusyCursor);
  const int32_t best = FindSeamOnCard(movingEnd, w->s, w->e, radius);
  MouseSetShape(0, 0, &ArrowCursor);
  MoveEnd(w, movingEnd, best);
}

void Refuse(const char* text) { ShowMessageBox(125, "ERROR", text, "OKEY", nullptr); }

// The crossfade over the loop's last N samples. The bytes it writes over are
// kept for CANCEL first; without memory for them nothing is done.
void Crossfade(Session* w) {
  const int32_t longest = LongestCrossfade(w->s, w->e);
  const int32_t n = MsToSamples(FadeMs(), ws.sampleRate);
  if (n > longest) {
    // The slider's least is 1 ms: under that nothing it offers fits.
    const long ms = (long)((int64_t)longest * 1000 / std::max<int32_t>(ws.sampleRate, 1));
    char text[64];
    if (ms < 1)
      std::snprintf(text, sizeof text, " No crossfade fits this loop ");
    else
      std::snprintf(text, sizeof text, " Longest crossfade that fits: %ld ms ", ms);
    Refuse(text);
    return;
  }
  Original* kept = static_cast<Original*>(farmalloc(sizeof(Original) + (unsigned long)n));
  if (!kept) {
    Refuse("  Not enough memory  ");
    return;
  }
  kept->at = w->e - n;
  kept->count = n;
  ReadCardSpan(kept->bytes, kept->at, n);

  EffectRun run;
  if (!run.Open("Crossfading", EffectChunks(n))) {
    farfree(kept);
    return;
  }
  kept->older = w->originals;
  w->originals = kept;
  const FadeCurve curve = curveRadio.selected == 1 ? FadeCurve::kEqualPower : FadeCurve::kLinear;
  for (int32_t done = 0; done < n;) {
    const int32_t step = std::min<int32_t>(EFFECT_CHUNK, n - done);
    ReadCardSpan(run.chunk[0], w->e - n + done, step);
    ReadCardSpan(run.chunk[1], w->s - n + done, step);
    int8_t* tail = run.chunk[0];
    // Keep the input to tell whether the chunk changed.
    int8_t before[256];
    bool changed = false;
    for (int32_t i = 0; i < step; i += (int32_t)sizeof before) {
      const int32_t m = std::min<int32_t>((int32_t)sizeof before, step - i);
      std::memcpy(before, tail + i, (size_t)m);
      CrossfadeSamples(tail + i, run.chunk[1] + i, m, n, done + i, curve);
      changed |= std::memcmp(before, tail + i, (size_t)m) != 0;
    }
    if (changed) {
      // A failed Auto hold writes nothing (what is kept to put back is then the same bytes).
      if (!run.WillChange()) break;
      CardMemWrite(tail, 0, (CardAddress)(w->e - n + done), (int16_t)step);
    }
    run.Step();
    done += step;
  }
  run.Close();   // draws the view: the window goes over it again
}

// Puts back what the crossfades wrote over, newest first.
void PutBackOriginals(Session* w) {
  for (Original* o = w->originals; o;) {
    for (int32_t done = 0; done < o->count;) {
      const int32_t step = std::min<int32_t>(EFFECT_CHUNK, o->count - done);
      CardMemWrite(o->bytes + done, 0, (CardAddress)(o->at + done), (int16_t)step);
      done += step;
    }
    Original* older = o->older;
    farfree(o);
    o = older;
  }
  w->originals = nullptr;
}

void ForgetOriginals(Session* w) {
  while (Original* o = w->originals) {
    w->originals = o->older;
    farfree(o);
  }
}

// The loop from T before its end, T = min(0.5 s, the loop's length), so that
// the seam is heard at once, and round until Stop.
void PlaySeam(const Session& w) {
  const int32_t t = std::min<int32_t>(MsToSamples(500, ws.sampleRate), w.e - w.s);
  PlayLoopFrom(w.e - t);
}

// The sliders' readouts follow a drag as it goes.
Session* openSession = nullptr;
void OnWindowChange(int control) {
  if (openSession && (control == LW_RANGE || control == LW_FADE)) ShowSliderReadouts(*openSession);
}

void Redraw(Session* w, const Buffers& b) {
  DrawWindow(w->window);
  ShowSliderReadouts(*w);
  ShowSeam(*w, b);
}

}  // namespace

void LoopWorkbench() {
  if (ws.sampleLength <= 0) {
    Refuse(" No sample loaded ");
    return;
  }
  StopPlayback();
  Session w;
  w.openStart = ws.loopStart;
  w.openEnd = ws.loopEnd;
  w.openLoopOn = ws.loopOn;
  w.openModified = ws.modified;
  int32_t s = ws.loopStart, e = ws.loopEnd;
  LoopAsShown(&s, &e, ws.sampleLength);
  SetLoop(&w, s, e);

  int8_t* block = static_cast<int8_t*>(farmalloc((unsigned long)(WORK_BYTES + 4 * kSeamHalfWidth)));
  if (!block) {
    Refuse("  Not enough memory  ");
    return;
  }
  Chain(controls);
  Chain(labels);
  w.window = OpenWindow(-1, LW_Y, LW_WIDTH, LW_HEIGHT, 0, "LOOP WORKBENCH", controls, labels, nullptr);
  if (!w.window) {
    farfree(block);
    return;
  }
  const Buffers b = {block, block + 2 * kSeamHalfWidth, block + 4 * kSeamHalfWidth, WORK_BYTES};
  MouseSetRange(w.window->x, w.window->y, w.window->x + w.window->width, w.window->y + w.window->height);
  openSession = &w;
  ShowSliderReadouts(w);
  ShowSeam(w, b);

  int result = 0;
  while (result != LW_OK && result != LW_CANCEL) {
    PollKey();
    result = RunEventLoop(w.window, OnWindowChange);
    if (result == 0) {
      ReleaseTimeSlice();
      continue;
    }
    // Every button but Play ends what Play started.
    if (result != LW_PLAY && result != LW_RANGE && result != LW_FADE && result != LW_CURVE) StopPlayback();
    bool seamChanged = true;
    switch (result) {
      case LW_START_FIELD: MoveEnd(&w, false, TypedPosition(startText)); break;
      case LW_END_FIELD: MoveEnd(&w, true, TypedPosition(endText)); break;
      case LW_FIND_START: Find(&w, false); break;
      case LW_FIND_END: Find(&w, true); break;
      case LW_ZOOM_OUT: widthIndex = std::min(widthIndex + 1, (int)(sizeof kSeamWidths / sizeof *kSeamWidths) - 1); break;
      case LW_ZOOM_IN: widthIndex = std::max(widthIndex - 1, 0); break;
      case LW_XFADE:
        Crossfade(&w);
        Redraw(&w, b);
        break;
      case LW_PLAY:
        PlaySeam(w);
        seamChanged = false;
        break;
      case LW_RANGE:
      case LW_FADE:
        ShowSliderReadouts(w);
        seamChanged = false;
        break;
      case LW_STOP:
      case LW_CURVE:
      case LW_OK:
      case LW_CANCEL:
        seamChanged = false;
        break;
      default:
        seamChanged = false;
        for (const MoveRow& m : kMoves)
          if (m.control == result) {
            MoveEnd(&w, m.end, (m.end ? w.e : w.s) + m.by);
            seamChanged = true;
          }
        break;
    }
    if (seamChanged) ShowSeam(w, b);
  }

  if (result == LW_CANCEL) {
    // The loop and the data as the window found them.
    PutBackOriginals(&w);
    ws.loopStart = w.openStart;
    ws.loopEnd = w.openEnd;
    ws.loopOn = w.openLoopOn;
    ws.modified = w.openModified;
  } else {
    ForgetOriginals(&w);
    // A loop made here is one the user set: Loop goes on with it, and Save
    // writes it.
    ws.loopOn = 1;
    ws.loopSet = 1;
    LoopCheck = 1;
  }
  openSession = nullptr;
  CloseWindow(w.window);
  farfree(block);
  MouseSetRange(0, 0, 640, 394);
  if (ControlWindow) {
    MouseHide();
    DrawControl(ControlWindow, &ControlPanel[CTL_LOOP - 1]);
    MouseShow();
  }
  DrawView();
}
