// Drawing the waveform area and the view commands.
#include "workspace/view.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include "playrec/playback.h"
#include "app/screen.h"
#include "platform/graphics.h"
#include "ui/ui.h"
#include "workspace/workspace.h"

int16_t viewReadoutsOn = 1;

bool InWaveformArea(int x, int y) {
  return x >= 11 && x <= 627 && y >= 26 && y <= 284;
}

long double ViewStep() {
  return (long double)(ws.viewEnd - ws.viewStart) / 617.0L;
}

int32_t PositionAtColumn(int x) {
  return (int32_t)(ws.viewStart + (x - 11) * ViewStep());
}

// double -> 32-bit without the undefined behaviour of an out-of-range cast.
static int32_t Trunc32(long double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0L) return INT32_MAX;
  if (v <= -2147483648.0L) return INT32_MIN;
  return (int32_t)v;
}

int BlockColumn(int32_t p) {
  int32_t width = ws.viewEnd - ws.viewStart;
  if (width == 0) return WAVE_FIRST_COLUMN;   // callers draw a zero-width view by themselves
  double inner = (double)(p - ws.viewStart) * 617.0 / width;
  // The 16-bit cut is deliberate: columns of positions far outside the view
  // wrap, which is why every caller first checks that p lies in the view.
  int16_t cut = (int16_t)(uint16_t)(uint32_t)Trunc32(inner);
  return cut + 12;
}

int LoopColumn(int32_t p) {
  int32_t width = ws.viewEnd - ws.viewStart;
  if (width == 0) return 11;
  return (int)((int64_t)(p - ws.viewStart) * 617 / width + 11);
}

void OutlineBox(int x1, int y1, int x2, int y2) {
  line(x1, y1, x2, y1);
  line(x2, y1 + 1, x2, y2);
  line(x1, y2, x2 - 1, y2);
  line(x1, y1 + 1, x1, y2 - 1);
}

// ---- readouts ---------------------------------------------------------------

void FormatReadout(int32_t value, char* buffer) {
  if (ws.measure == 0) {
    snprintf(buffer, 16, "%07ld", (long)value);
    return;
  }
  long double rate = ws.playRate;
  double seconds = rate != 0 ? (double)(value / rate) : 0.0;
  char text[64];
  snprintf(text, sizeof text, "%5f", seconds);
  if (strlen(text) > 6) text[7] = '\0';
  memcpy(buffer, text, 8);   // at most seven characters and the NUL
}

void DrawReadout(int x, int32_t value) {
  char text[16];
  FormatReadout(value, text);
  setfillstyle(SOLID_FILL, 2);
  bar(x, 16, x + 56, 24);
  setcolor(4);
  outtextxy(x, 16, text);
}

void ShowViewReadouts() {
  MouseHide();
  DrawReadout(399, ws.viewStart);
  DrawReadout(574, ws.viewEnd);
  MouseShow();
}

void ShowLengthReadout() {
  MouseHide();
  DrawReadout(224, ws.sampleLength);
  MouseShow();
}

// ---- drawing ----------------------------------------------------------------

void CorrectViewToSample() {
  if (ws.viewEnd > ws.sampleLength) {
    int32_t e = ws.viewEnd - ws.sampleLength;
    ws.viewStart = ws.viewStart - e < 0 ? 0 : ws.viewStart - e;
    ws.viewEnd = ws.sampleLength;
  }
}

void UpdateViewScroll() {
  int32_t width = ws.viewEnd - ws.viewStart;
  ViewScroll.value = ws.viewStart;
  ViewScroll.visible = width != 0 ? width : 1;
  ViewScroll.total = ws.sampleLength != 0 ? ws.sampleLength : 1;
  if (MainWindow) DrawControl(MainWindow, &MainControls[0]);
}

// The polyline, one sample per column. colourFor(c) gives the colour of the
// segment that ends in column c; a segment is drawn only when draw(c) holds.
template <typename ColourFn, typename DrawFn>
static void DrawPolyline(ColourFn colourFor, DrawFn drawSegment) {
  long double step = ViewStep();
  int startY = ws.viewStart == 0 ? 155 : 155 - SampleAt(ws.viewStart - 1);
  moveto(11, startY);
  long double pos = ws.viewStart;
  for (int c = 12; c <= 627; ++c) {
    // An empty view would read the card byte at 0, which belongs to no sample;
    // it shows as silence.
    int32_t p = (int32_t)pos;
    int y = p < ws.sampleLength ? 155 - SampleAt(p) : 155;
    if (drawSegment(c)) {
      setcolor(colourFor(c));
      lineto(c, y);
    } else {
      moveto(c, y);
    }
    pos += step;
  }
}

void PlainWaveform(int left, int right) {
  int colour = ws.drawMode ? 9 : 6;
  DrawPolyline([&](int) { return colour; }, [&](int c) { return c >= left && c <= right; });
}

static void EraseHandlesHidden() {
  MouseHide();
  EraseLoopMarkers();
  MouseShow();
}

void ForgetPlayLineIn(int left, int right) {
  if (ws.playPosDrawn == 0) return;
  const int x = LoopColumn(ws.playPosDrawn);
  if (left <= x && x <= right) ws.playPosDrawn = 0;
}

// Every redraw of the whole view starts here.
static void StartViewRedraw() {
  CorrectViewToSample();
  ForgetPlayLineIn(11, 628);   // the whole area
}

void RefreshView() {
  MouseHide();
  StartViewRedraw();
  ShowViewReadouts();
  ws.blockMarked = 0;
  setfillstyle(SOLID_FILL, 0);
  bar(11, 26, 628, 283);
  setcolor(4);
  line(11, 155, 627, 155);
  PlainWaveform(12, 627);
  UpdateViewScroll();
  MouseShow();
  if (ws.loopOn) DrawLoopMarkers();
  else EraseHandlesHidden();
}

void DrawView() {
  // An edit may have shortened the sample under a marked block; Previous can
  // then bring back a view past the end, and the block path below would draw
  // it as it is. Correct the view first on every path.
  StartViewRedraw();
  MarkInsideSample();
  int32_t width = ws.viewEnd - ws.viewStart;

  if (ws.blockMarked && ws.blockStart == ws.blockEnd) {
    RefreshView();
    ws.blockMarked = 1;
    setcolor(8);
    MouseHide();
    if (width == 0) {
      line(319, 26, 319, 283);
    } else if (ws.viewStart <= ws.blockStart && ws.blockStart <= ws.viewEnd) {
      int x = BlockColumn(ws.blockStart);
      if (x > 11 && x < 628) line(x, 26, x, 283);
    }
    MouseShow();
    return;
  }
  if (!ws.blockMarked) {
    RefreshView();
    return;
  }

  MouseHide();
  bool startVisible, endVisible;
  int x1, x2;
  if (ws.blockStart <= ws.viewStart && ws.blockEnd >= ws.viewEnd) {
    x1 = 11;
    x2 = 628;
    startVisible = endVisible = true;
  } else {
    startVisible = ws.viewStart <= ws.blockStart && ws.blockStart < ws.viewEnd;
    x1 = startVisible ? BlockColumn(ws.blockStart) : (ws.blockStart < ws.viewStart ? 11 : 628);
    endVisible = ws.viewStart <= ws.blockEnd && ws.blockEnd < ws.viewEnd;
    x2 = endVisible ? BlockColumn(ws.blockEnd) : (ws.blockEnd < ws.viewStart ? 10 : 628);
  }
  x1 = x1 < 11 ? 11 : (x1 > 628 ? 628 : x1);
  x2 = x2 < 11 ? 11 : (x2 > 628 ? 628 : x2);
  ws.blockX1 = (int16_t)x1;
  ws.blockX2 = (int16_t)x2;

  // Background and zero line: outside parts first, then the block.
  setfillstyle(SOLID_FILL, 0);
  if (endVisible) bar(x2, 26, 628, 283);
  if (startVisible) bar(11, 26, x1, 283);
  if (!startVisible && !endVisible) bar(11, 26, 628, 283);
  setfillstyle(SOLID_FILL, 5);
  if (startVisible && endVisible) bar(x1, 26, x2, 283);
  else if (startVisible) bar(x1, 26, 628, 283);
  else if (endVisible) bar(11, 26, x2, 283);

  setcolor(4);
  if (endVisible) line(x2, 155, 628, 155);
  if (startVisible) line(11, 155, x1, 155);
  if (!startVisible && !endVisible) line(11, 155, 628, 155);
  setcolor(1);
  if (startVisible && endVisible) line(x1, 155, x2, 155);
  else if (startVisible) line(x1, 155, 628, 155);
  else if (endVisible) line(11, 155, x2, 155);

  DrawPolyline([&](int c) { return (c > x1 && c <= x2) ? 3 : 6; }, [](int) { return true; });

  UpdateViewScroll();
  if (viewReadoutsOn) ShowViewReadouts();
  MouseShow();
  if (ws.loopOn) DrawLoopMarkers();
  else EraseHandlesHidden();
}

void EraseLoopMarkers() {
  setcolor(2);
  OutlineBox(ws.loopStartX - 5, 285, ws.loopStartX, 289);
  OutlineBox(ws.loopEndX, 285, ws.loopEndX + 5, 289);
}

void LoopAsShown(int32_t* start, int32_t* end, int32_t length) {
  if (*start >= length) *start = 0;
  if (*end > length) *end = length;
  if (*start >= *end) {
    if (*end > 0) {
      *start = *end - 1;
    } else {
      *start = 0;
      *end = 1;
    }
  }
}

void DrawLoopMarkers() {
  MouseHide();
  EraseLoopMarkers();
  if (ws.viewEnd - ws.viewStart == 0) {
    MouseShow();
    return;
  }
  LoopAsShown(&ws.loopStart, &ws.loopEnd, ws.sampleLength);
  if (ws.viewStart <= ws.loopStart && ws.loopStart <= ws.viewEnd) {
    int x = LoopColumn(ws.loopStart);
    setwritemode(XOR_PUT);
    setcolor(12);
    line(x, 26, x, 281);
    setwritemode(COPY_PUT);
    setcolor(0);
    OutlineBox(x - 5, 285, x, 289);
    ws.loopStartX = (int16_t)x;
  }
  if (ws.viewStart <= ws.loopEnd && ws.loopEnd <= ws.viewEnd) {
    int x = LoopColumn(ws.loopEnd);
    // Both ends in one column: keep the two lines apart, or the second XOR
    // would wipe out the first.
    if (x == ws.loopStartX && ws.loopEndX > 11) {
      x = x + 1;
    } else if (x == ws.loopStartX) {
      ws.loopStartX = 11;
      x = 12;
    }
    setwritemode(XOR_PUT);
    setcolor(12);
    line(x, 26, x, 281);
    setwritemode(COPY_PUT);
    setcolor(0);
    OutlineBox(x, 285, x + 5, 289);
    ws.loopEndX = (int16_t)x;
  }
  MouseShow();
}

// ---- view commands ----------------------------------------------------------

static void KeepPreviousView() {
  ws.prevViewStart = ws.viewStart;
  ws.prevViewEnd = ws.viewEnd;
}

void ShowAll() {
  StopPlayback();
  KeepPreviousView();
  ws.viewStart = 0;
  ws.viewEnd = ws.sampleLength;
  DrawView();
}

void ZoomBlock() {
  StopPlayback();
  if (!MarkInsideSample()) {
    ShowMessageBox(125, "ERROR", "   No block marked   ", "OKEY", nullptr);
    return;
  }
  KeepPreviousView();
  ws.viewStart = ws.blockStart;
  ws.viewEnd = ws.blockStart == ws.blockEnd ? ws.blockEnd + 1 : ws.blockEnd;
  DrawView();
}

void PreviousView() {
  StopPlayback();
  ws.viewStart = ws.prevViewStart;
  ws.viewEnd = ws.prevViewEnd;
  DrawView();
}

void ZoomOutRange(int32_t* start, int32_t* end, int32_t length) {
  long double d = (*end - *start) * 0.1L / 2.0L;
  // A view narrower than 20 samples would otherwise never widen from 0.
  if (d < 1) d = 1;
  int32_t s = Trunc32(*start - d);
  int32_t e = Trunc32(*end + d);
  *start = s < 0 ? 0 : s;
  *end = e > length ? length : e;
}

void ZoomInRange(int32_t* start, int32_t* end) {
  long double d = (*end - *start) * 0.1L / 2.0L;
  int32_t s = Trunc32(*start + d);
  int32_t e = Trunc32(*end - d);
  if (e < s) e = s + 1;
  if (s == e) e = e + 1;
  *start = s;
  *end = e;
}

void ZoomAtColumnRange(int32_t* start, int32_t* end, int32_t length, int x, int notches) {
  if (*end - *start <= 0 || notches == 0) return;
  if (x < WAVE_LEFT) x = WAVE_LEFT;
  if (x > WAVE_LEFT + WAVE_COLUMNS) x = WAVE_LEFT + WAVE_COLUMNS;
  // The pointer's place across the view, and the sample it stands for.
  const long double at = (long double)(x - WAVE_LEFT) / (long double)(int)WAVE_COLUMNS;
  const long double anchor = *start + at * (*end - *start);
  for (int i = 0; i < (notches > 0 ? notches : -notches); i++) {
    int32_t s = *start, e = *end;
    if (notches > 0) ZoomInRange(&s, &e); else ZoomOutRange(&s, &e, length);
    const int32_t width = e - s;
    int32_t ns = Trunc32(anchor - at * width + 0.5L);
    if (ns > length - width) ns = length - width;
    if (ns < 0) ns = 0;
    *start = ns;
    *end = ns + width;
  }
}

void ScrollRange(int32_t* start, int32_t* end, int32_t length, long double views) {
  const int32_t width = *end - *start;
  if (width <= 0) return;
  int32_t by = Trunc32(width * views);
  if (by == 0) by = views < 0 ? -1 : 1;
  int64_t ns = (int64_t)*start + by;
  if (ns > length - width) ns = length - width;
  if (ns < 0) ns = 0;
  *start = (int32_t)ns;
  *end = (int32_t)ns + width;
}

// Moves the view to [start, end) as the wheel and the keys do.
static void MoveViewTo(int32_t start, int32_t end) {
  if (start == ws.viewStart && end == ws.viewEnd) return;
  StopPlayback();
  KeepPreviousView();
  ws.viewStart = start;
  ws.viewEnd = end;
  DrawView();
}

void ZoomAtColumn(int x, int notches) {
  int32_t s = ws.viewStart, e = ws.viewEnd;
  ZoomAtColumnRange(&s, &e, ws.sampleLength, x, notches);
  MoveViewTo(s, e);
}

void ScrollViewBy(long double views) {
  int32_t s = ws.viewStart, e = ws.viewEnd;
  ScrollRange(&s, &e, ws.sampleLength, views);
  MoveViewTo(s, e);
}

void ViewToStart() {
  const int32_t width = ws.viewEnd - ws.viewStart;
  if (width > 0) MoveViewTo(0, width);
}

void ViewToEnd() {
  const int32_t width = ws.viewEnd - ws.viewStart;
  if (width > 0 && width <= ws.sampleLength) MoveViewTo(ws.sampleLength - width, ws.sampleLength);
}

void ZoomOut() {
  StopPlayback();
  KeepPreviousView();
  ZoomOutRange(&ws.viewStart, &ws.viewEnd, ws.sampleLength);
  DrawView();
}

void ZoomIn() {
  StopPlayback();
  KeepPreviousView();
  ZoomInRange(&ws.viewStart, &ws.viewEnd);
  DrawView();
}

void ScrollView(int control) {
  if (control == 0) return;
  if (ws.playState != 0) StopPlayback();
  int32_t oldStart = ws.viewStart, oldEnd = ws.viewEnd;
  int32_t width = oldEnd - oldStart;
  ws.viewStart = Trunc32(ViewScroll.value);
  ws.viewEnd = ws.viewStart + width;
  if (ws.viewEnd <= ws.sampleLength && (ws.viewStart != oldStart || ws.viewEnd != oldEnd)) DrawView();
}
