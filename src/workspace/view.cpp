// Drawing the waveform area and the view commands.
#include "workspace/view.h"
#include <cstdio>
#include <cstring>
#include "platform/graphics.h"
#include "ui/ui.h"
#include "workspace/screen_objects.h"
#include "workspace/workspace.h"

// Maps sample positions to screen columns, paints the waveform with its block and loop marks, and
// changes the visible range. Everything rests on ws.viewStart and ws.viewEnd, spread over
// WAVE_COLUMNS columns. A view command sets a new range and calls DrawView, which first fits it to
// the sample and then paints a plain view, an insert line or a block, with the loop markers last.
// The range functions work on values passed to them, so a new view can be computed and compared
// before MoveViewTo applies it. While viewReadoutsOn is 0, a block redraw leaves the readouts
// alone.
int16_t viewReadoutsOn = 1;

bool InWaveformArea(int x, int y) {
  return x >= WAVE_LEFT && x <= WAVE_LAST_COLUMN && y >= WAVE_TOP && y <= 284;
}

// Samples per column: 10 for a view of 6170 samples, about 0.16 for one of 100, and 0 for an empty
// view.
long double ViewStep() {
  return (long double)(ws.viewEnd - ws.viewStart) / (long double)WAVE_COLUMNS;
}

// Nothing is clamped: a column left of the area gives a position before viewStart, possibly a
// negative one, so callers limit x or the result.
int32_t PositionAtColumn(int x) {
  return (int32_t)(ws.viewStart + (x - WAVE_LEFT) * ViewStep());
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
  // With a view of 0 to 6170, position 1000 lies 100 columns after WAVE_FIRST_COLUMN.
  double inner = (double)(p - ws.viewStart) * (double)WAVE_COLUMNS / width;
  // The 16-bit cut is deliberate: columns of positions far outside the view
  // wrap, which is why every caller first checks that p lies in the view.
  int16_t cut = (int16_t)(uint16_t)(uint32_t)Trunc32(inner);
  return cut + WAVE_FIRST_COLUMN;
}

int LoopColumn(int32_t p) {
  int32_t width = ws.viewEnd - ws.viewStart;
  if (width == 0) return WAVE_LEFT;
  // Counts from WAVE_LEFT, unlike BlockColumn. The product needs 64 bits: position 10,000,000
  // times 617 no longer fits in 32.
  return (int)((int64_t)(p - ws.viewStart) * WAVE_COLUMNS / width + WAVE_LEFT);
}

// The four lines share no pixel, so each corner is painted exactly once.
void OutlineBox(int x1, int y1, int x2, int y2) {
  line(x1, y1, x2, y1);
  line(x2, y1 + 1, x2, y2);
  line(x1, y2, x2 - 1, y2);
  line(x1, y1 + 1, x1, y2 - 1);
}

// ---- readouts ---------------------------------------------------------------

void FormatReadout(int32_t value, char* buffer) {
  // The buffer needs 16 bytes. With measure 0 the value is shown as a sample count, otherwise as
  // seconds at playRate.
  if (ws.measure == 0) {
    snprintf(buffer, 16, "%07ld", (long)value);
    return;
  }
  long double rate = ws.playRate;
  double seconds = rate != 0 ? (double)(value / rate) : 0.0;
  char text[64];
  snprintf(text, sizeof text, "%5f", seconds);
  // Six decimals make the text at least eight characters long, so it is cut to seven: 10 seconds
  // reads "10.0000". A rate of 0 shows as zero seconds.
  if (strlen(text) > 6) text[7] = '\0';
  memcpy(buffer, text, 8);   // at most seven characters and the NUL
}

void DrawReadout(int x, int32_t value) {
  char text[16];
  FormatReadout(value, text);
  setfillstyle(SOLID_FILL, UI_FACE);
  bar(x, 16, x + 56, 24);
  setcolor(UI_LABEL);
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
  // An empty view or sample is reported as 1, so the scroll bar is never given a zero size.
  ViewScroll.visible = width != 0 ? width : 1;
  ViewScroll.total = ws.sampleLength != 0 ? ws.sampleLength : 1;
  if (MainWindow) DrawControl(MainWindow, &MainControls[0]);
}

// The polyline, one sample per column. colourFor(c) gives the colour of the
// segment that ends in column c; a segment is drawn only when draw(c) holds.
template <typename ColourFn, typename DrawFn>
static void DrawPolyline(ColourFn colourFor, DrawFn drawSegment) {
  long double step = ViewStep();
  // The line enters from the sample before the view, so the trace doesn't start with a false jump.
  // At position 0 there is no such sample and it starts on the zero line.
  int startY = ws.viewStart == 0 ? WAVE_ZERO_Y : WAVE_ZERO_Y - SampleAt(ws.viewStart - 1);
  moveto(WAVE_LEFT, startY);
  long double pos = ws.viewStart;
  for (int c = WAVE_FIRST_COLUMN; c <= WAVE_LAST_COLUMN; ++c) {
    // An empty view would read the card byte at 0, which belongs to no sample;
    // it shows as silence.
    int32_t p = (int32_t)pos;
    int y = p < ws.sampleLength ? WAVE_ZERO_Y - SampleAt(p) : WAVE_ZERO_Y;
    if (drawSegment(c)) {
      setcolor(colourFor(c));
      lineto(c, y);
    } else {
      // The pen moves along undrawn columns too, so the first drawn segment starts at its true
      // neighbour.
      moveto(c, y);
    }
    // The fraction is kept from column to column: at step 0.25 one sample fills four columns, at
    // step 10 just every tenth sample is read.
    pos += step;
  }
}

void PlainWaveform(int left, int right) {
  int colour = ws.drawMode ? WAVE_DRAW_TRACE : WAVE_TRACE;
  DrawPolyline([&](int) { return colour; }, [&](int c) { return c >= left && c <= right; });
}

// With the loop switched off, this removes handles left from when it was on.
static void EraseHandlesHidden() {
  MouseHide();
  EraseLoopMarkers();
  MouseShow();
}

void ForgetPlayLineIn(int left, int right) {
  // 0 means that no play line is on the screen.
  if (ws.playPosDrawn == 0) return;
  const int x = LoopColumn(ws.playPosDrawn);
  if (left <= x && x <= right) ws.playPosDrawn = 0;
}

// Every redraw of the whole view starts here.
static void StartViewRedraw() {
  CorrectViewToSample();
  ForgetPlayLineIn(WAVE_LEFT, WAVE_RIGHT);   // the whole area
}

void RefreshView() {
  MouseHide();
  StartViewRedraw();
  ShowViewReadouts();
  // A plain redraw drops the mark. DrawView sets it again when it comes here for an insert place.
  ws.blockMarked = 0;
  setfillstyle(SOLID_FILL, WAVE_BACK);
  bar(WAVE_LEFT, WAVE_TOP, WAVE_RIGHT, WAVE_BOTTOM);
  setcolor(WAVE_ZERO_LINE);
  line(WAVE_LEFT, WAVE_ZERO_Y, WAVE_LAST_COLUMN, WAVE_ZERO_Y);
  PlainWaveform(WAVE_FIRST_COLUMN, WAVE_LAST_COLUMN);
  UpdateViewScroll();
  MouseShow();
  // The loop lines are XORed, so they must come after the area has been repainted; over lines
  // still on the screen they would erase them.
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

  // Equal ends mean an insert place, drawn as a single line over the plain view.
  if (ws.blockMarked && ws.blockStart == ws.blockEnd) {
    RefreshView();
    ws.blockMarked = 1;
    setcolor(INSERT_LINE_COLOUR);
    MouseHide();
    if (width == 0) {
      line(319, WAVE_TOP, 319, WAVE_BOTTOM);
    } else if (ws.viewStart <= ws.blockStart && ws.blockStart <= ws.viewEnd) {
      int x = BlockColumn(ws.blockStart);
      if (x > WAVE_LEFT && x < WAVE_RIGHT) line(x, WAVE_TOP, x, WAVE_BOTTOM);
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
  // A block covering the whole view has both edges at or beyond the borders. Treating them as
  // visible makes the fills below paint the full width as block; otherwise it would look the same
  // as a block entirely out of sight.
  if (ws.blockStart <= ws.viewStart && ws.blockEnd >= ws.viewEnd) {
    x1 = WAVE_LEFT;
    x2 = WAVE_RIGHT;
    startVisible = endVisible = true;
  } else {
    // The view's end is exclusive here. A block that reaches exactly viewEnd has no visible end,
    // and its fill runs to WAVE_RIGHT.
    startVisible = ws.viewStart <= ws.blockStart && ws.blockStart < ws.viewEnd;
    x1 = startVisible ? BlockColumn(ws.blockStart) : (ws.blockStart < ws.viewStart ? WAVE_LEFT : WAVE_RIGHT);
    endVisible = ws.viewStart <= ws.blockEnd && ws.blockEnd < ws.viewEnd;
    x2 = endVisible ? BlockColumn(ws.blockEnd) : (ws.blockEnd < ws.viewStart ? 10 : WAVE_RIGHT);
  }
  x1 = x1 < WAVE_LEFT ? WAVE_LEFT : (x1 > WAVE_RIGHT ? WAVE_RIGHT : x1);
  x2 = x2 < WAVE_LEFT ? WAVE_LEFT : (x2 > WAVE_RIGHT ? WAVE_RIGHT : x2);
  ws.blockX1 = (int16_t)x1;
  ws.blockX2 = (int16_t)x2;

  // Background and zero line: outside parts first, then the block.
  setfillstyle(SOLID_FILL, WAVE_BACK);
  // The bars include their border columns, so the outside is painted first and the block then
  // takes x1 and x2 for itself.
  if (endVisible) bar(x2, WAVE_TOP, WAVE_RIGHT, WAVE_BOTTOM);
  if (startVisible) bar(WAVE_LEFT, WAVE_TOP, x1, WAVE_BOTTOM);
  if (!startVisible && !endVisible) bar(WAVE_LEFT, WAVE_TOP, WAVE_RIGHT, WAVE_BOTTOM);
  setfillstyle(SOLID_FILL, WAVE_BLOCK_BACK);
  if (startVisible && endVisible) bar(x1, WAVE_TOP, x2, WAVE_BOTTOM);
  else if (startVisible) bar(x1, WAVE_TOP, WAVE_RIGHT, WAVE_BOTTOM);
  else if (endVisible) bar(WAVE_LEFT, WAVE_TOP, x2, WAVE_BOTTOM);

  setcolor(WAVE_ZERO_LINE);
  if (endVisible) line(x2, WAVE_ZERO_Y, WAVE_RIGHT, WAVE_ZERO_Y);
  if (startVisible) line(WAVE_LEFT, WAVE_ZERO_Y, x1, WAVE_ZERO_Y);
  if (!startVisible && !endVisible) line(WAVE_LEFT, WAVE_ZERO_Y, WAVE_RIGHT, WAVE_ZERO_Y);
  setcolor(WAVE_BLOCK_ZERO_LINE);
  if (startVisible && endVisible) line(x1, WAVE_ZERO_Y, x2, WAVE_ZERO_Y);
  else if (startVisible) line(x1, WAVE_ZERO_Y, WAVE_RIGHT, WAVE_ZERO_Y);
  else if (endVisible) line(WAVE_LEFT, WAVE_ZERO_Y, x2, WAVE_ZERO_Y);

  // A segment is coloured by the column it ends in. The one ending in x1 comes from outside the
  // block and keeps the normal colour.
  DrawPolyline([&](int c) { return (c > x1 && c <= x2) ? WAVE_BLOCK_TRACE : WAVE_TRACE; }, [](int) { return true; });

  UpdateViewScroll();
  if (viewReadoutsOn) ShowViewReadouts();
  MouseShow();
  if (ws.loopOn) DrawLoopMarkers();
  else EraseHandlesHidden();
}

// Uses the columns recorded at the last drawing, not the loop positions, because the view may have
// changed since. It must therefore run before loopStartX and loopEndX are updated.
void EraseLoopMarkers() {
  setcolor(LOOP_STRIP_COLOUR);
  OutlineBox(ws.loopStartX - 5, LOOP_STRIP_TOP, ws.loopStartX, LOOP_STRIP_BOTTOM);
  OutlineBox(ws.loopEndX, LOOP_STRIP_TOP, ws.loopEndX + 5, LOOP_STRIP_BOTTOM);
}

// Leaves a loop of at least one sample. For length 1000, (500, 500) becomes (499, 500) and (1000,
// 1001) becomes (0, 1000); an empty sample gives (0, 1).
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
  // The corrected loop is written back to ws, so drawing can change the loop points themselves.
  LoopAsShown(&ws.loopStart, &ws.loopEnd, ws.sampleLength);
  if (ws.viewStart <= ws.loopStart && ws.loopStart <= ws.viewEnd) {
    int x = LoopColumn(ws.loopStart);
    // Just the line crosses the waveform and needs XOR; the handle sits in its own strip and is
    // painted plainly.
    setwritemode(XOR_PUT);
    setcolor(LOOP_LINE_COLOUR);
    line(x, WAVE_TOP, x, LOOP_LINE_BOTTOM);
    setwritemode(COPY_PUT);
    setcolor(LOOP_HANDLE_COLOUR);
    OutlineBox(x - 5, LOOP_STRIP_TOP, x, LOOP_STRIP_BOTTOM);
    ws.loopStartX = (int16_t)x;
  }
  if (ws.viewStart <= ws.loopEnd && ws.loopEnd <= ws.viewEnd) {
    int x = LoopColumn(ws.loopEnd);
    // Both ends in one column: keep the two lines apart, or the second XOR
    // would wipe out the first.
    if (x == ws.loopStartX && ws.loopEndX > WAVE_LEFT) {
      x = x + 1;
    } else if (x == ws.loopStartX) {
      ws.loopStartX = WAVE_LEFT;
      x = WAVE_FIRST_COLUMN;
    }
    setwritemode(XOR_PUT);
    setcolor(LOOP_LINE_COLOUR);
    line(x, WAVE_TOP, x, LOOP_LINE_BOTTOM);
    setwritemode(COPY_PUT);
    setcolor(LOOP_HANDLE_COLOUR);
    OutlineBox(x, LOOP_STRIP_TOP, x + 5, LOOP_STRIP_BOTTOM);
    // Stored after any shift, so that EraseLoopMarkers finds the handle where it was really drawn.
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
  KeepPreviousView();
  ws.viewStart = 0;
  ws.viewEnd = ws.sampleLength;
  DrawView();
}

void ZoomBlock() {
  if (!MarkInsideSample()) {
    ShowMessageBox(125, "ERROR", "   No block marked   ", "OKEY", nullptr);
    return;
  }
  KeepPreviousView();
  ws.viewStart = ws.blockStart;
  // An insert place is widened to one sample. At the very end of a sample of 1000 this gives 1000
  // to 1001, which DrawView corrects to 999 to 1000.
  ws.viewEnd = ws.blockStart == ws.blockEnd ? ws.blockEnd + 1 : ws.blockEnd;
  DrawView();
}

// Doesn't store the view it leaves, so calling it twice in a row doesn't switch back and forth.
void PreviousView() {
  ws.viewStart = ws.prevViewStart;
  ws.viewEnd = ws.prevViewEnd;
  DrawView();
}

// Adds 5 percent of the width on both sides: 1000 to 2000 becomes 950 to 2050. A side that meets
// the sample's border is cut off there.
void ZoomOutRange(int32_t* start, int32_t* end, int32_t length) {
  long double d = (*end - *start) * 0.1L / 2.0L;
  // A view narrower than 20 samples would otherwise never widen from 0.
  if (d < 1) d = 1;
  int32_t s = Trunc32(*start - d);
  int32_t e = Trunc32(*end + d);
  *start = s < 0 ? 0 : s;
  *end = e > length ? length : e;
}

// Takes 5 percent off both sides: 1000 to 2000 becomes 1050 to 1950.
void ZoomInRange(int32_t* start, int32_t* end) {
  long double d = (*end - *start) * 0.1L / 2.0L;
  int32_t s = Trunc32(*start + d);
  int32_t e = Trunc32(*end - d);
  if (e < s) e = s + 1;
  // Keeps at least one sample in view: 5 to 6 truncates to 5 to 5 and is put back to 5 to 6.
  if (s == e) e = e + 1;
  *start = s;
  *end = e;
}

void ZoomAtColumnRange(int32_t* start, int32_t* end, int32_t length, int x, int notches) {
  if (*end - *start <= 0 || notches == 0) return;
  if (x < WAVE_LEFT) x = WAVE_LEFT;
  if (x > WAVE_LEFT + WAVE_COLUMNS) x = WAVE_LEFT + WAVE_COLUMNS;
  // The pointer's place across the view, and the sample it stands for.
  const long double at = (long double)(x - WAVE_LEFT) / WAVE_COLUMNS;
  // Taken once before the loop, so rounding in one notch doesn't shift the target of the next.
  const long double anchor = *start + at * (*end - *start);
  for (int i = 0; i < (notches > 0 ? notches : -notches); i++) {
    int32_t s = *start, e = *end;
    // Positive notches zoom in, negative ones out. Only the new width is used from here; the start
    // is set so that the anchor stays under the pointer. For 1000 to 2000 with the pointer in the
    // middle, one notch in gives width 900 and a start of 1050.
    if (notches > 0) ZoomInRange(&s, &e); else ZoomOutRange(&s, &e, length);
    const int32_t width = e - s;
    int32_t ns = Trunc32(anchor - at * width + 0.5L);
    if (ns > length - width) ns = length - width;
    // The lower limit comes last, so a view wider than the sample starts at 0 rather than at a
    // negative position.
    if (ns < 0) ns = 0;
    *start = ns;
    *end = ns + width;
  }
}

void ScrollRange(int32_t* start, int32_t* end, int32_t length, long double views) {
  const int32_t width = *end - *start;
  if (width <= 0) return;
  int32_t by = Trunc32(width * views);
  // A small share of a narrow view truncates to 0; the step of one sample keeps it moving.
  if (by == 0) by = views < 0 ? -1 : 1;
  // Summed in 64 bits, since the start plus a large step could overflow 32.
  int64_t ns = (int64_t)*start + by;
  if (ns > length - width) ns = length - width;
  if (ns < 0) ns = 0;
  *start = (int32_t)ns;
  *end = (int32_t)ns + width;
}

bool ViewChanges(ViewRange to) { return to.start != ws.viewStart || to.end != ws.viewEnd; }

void MoveViewTo(ViewRange to) {
  // An unchanged view returns before KeepPreviousView, so the stored range isn't replaced by the
  // current one.
  if (!ViewChanges(to)) return;
  KeepPreviousView();
  ws.viewStart = to.start;
  ws.viewEnd = to.end;
  DrawView();
}

ViewRange ZoomedAtColumn(int x, int notches) {
  // Works on a copy; ws stays as it is until the result goes to MoveViewTo.
  ViewRange v = {ws.viewStart, ws.viewEnd};
  ZoomAtColumnRange(&v.start, &v.end, ws.sampleLength, x, notches);
  return v;
}

ViewRange ScrolledBy(long double views) {
  ViewRange v = {ws.viewStart, ws.viewEnd};
  ScrollRange(&v.start, &v.end, ws.sampleLength, views);
  return v;
}

ViewRange ViewAtStart() {
  const int32_t width = ws.viewEnd - ws.viewStart;
  if (width > 0) return {0, width};
  return {ws.viewStart, ws.viewEnd};
}

ViewRange ViewAtEnd() {
  const int32_t width = ws.viewEnd - ws.viewStart;
  // An empty view, or one wider than the sample, is returned unchanged, as the start would
  // otherwise be negative.
  if (width > 0 && width <= ws.sampleLength) return {ws.sampleLength - width, ws.sampleLength};
  return {ws.viewStart, ws.viewEnd};
}

void ZoomOut() {
  KeepPreviousView();
  ZoomOutRange(&ws.viewStart, &ws.viewEnd, ws.sampleLength);
  DrawView();
}

void ZoomIn() {
  KeepPreviousView();
  ZoomInRange(&ws.viewStart, &ws.viewEnd);
  DrawView();
}

void ScrollView(int control) {
  if (control == 0) return;
  int32_t oldStart = ws.viewStart, oldEnd = ws.viewEnd;
  // The scroll bar supplies just a start, so the width is carried over from the old view.
  int32_t width = oldEnd - oldStart;
  ws.viewStart = Trunc32(ViewScroll.value);
  ws.viewEnd = ws.viewStart + width;
  if (ws.viewEnd <= ws.sampleLength && (ws.viewStart != oldStart || ws.viewEnd != oldEnd)) DrawView();
}
