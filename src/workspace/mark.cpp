// Block marking, the right button, freehand drawing.
#include "workspace/mark.h"
#include "platform/graphics.h"
#include "ui/ui.h"
#include "workspace/card_access.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

// Turns mouse gestures over the waveform into changes of the shared workspace ws: a marked block,
// a zoom, a loop point or drawn samples. MarkBlock and FreehandDraw poll the mouse in a loop until
// the button is up, updating ws and repainting as little as they can on each pass. Screen columns
// become sample positions through PositionAtColumn and go back through BlockColumn and LoopColumn,
// so all of it depends on the current viewStart and viewEnd. Bands and loop lines use XOR, where a
// second drawing restores the pixels beneath.
static int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Casting an out-of-range value to an integer is undefined, so the limits are returned instead.
// The self-comparison fails only for NaN, which becomes 0.
static int32_t Trunc32(long double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0L) return INT32_MAX;
  if (v <= -2147483648.0L) return INT32_MIN;
  return (int32_t)v;
}

// The bar comes first because outtextxy paints only the glyphs; the block and view labels take
// turns in the same two places.
static void WriteLabel(int x, const char* text) {
  setfillstyle(SOLID_FILL, UI_FACE);
  bar(x, 16, x + 136, 24);
  setcolor(UI_LABEL);
  outtextxy(x, 16, text);
}

// Uses the same two places as ShowViewReadouts, so the block's bounds replace the view's until
// those are drawn again.
void ShowBlockReadouts() {
  MouseHide();
  DrawReadout(399, ws.blockStart);
  DrawReadout(574, ws.blockEnd);
  MouseShow();
}

void XorBand(int32_t p, int32_t q) {
  if (ws.viewEnd == ws.viewStart) return;
  int a = ClampInt(BlockColumn(p), WAVE_LEFT, WAVE_RIGHT);
  int b = ClampInt(BlockColumn(q), WAVE_LEFT, WAVE_RIGHT);
  if (a == b) return;
  int lo = a < b ? a : b, hi = a < b ? b : a;
  MouseHide();
  setwritemode(XOR_PUT);
  setcolor(MARK_BAND_COLOUR);
  // Column hi is left out so that neighbouring bands never share a column: 100 to 150 followed by
  // 150 to 180 flips column 150 once, not twice.
  for (int y = WAVE_TOP; y <= WAVE_BOTTOM; ++y) line(lo, y, hi - 1, y);
  setwritemode(COPY_PUT);
  MouseShow();
}

// The anchor stays fixed while the pointer moves: to its left the drag sets blockStart, to its
// right blockEnd, so the block keeps its ends in order.
void MarkBlock(int x, int y) {
  (void)y;
  ws.blockMarked = 1;
  MouseHide();
  WriteLabel(319, "Minblock:");
  WriteLabel(494, "Maxblock:");
  MouseShow();

  long double step = ViewStep();
  int32_t anchor = PositionAtColumn(x);
  ws.blockStart = ws.blockEnd = anchor;
  int32_t cur = anchor, prev = anchor;
  // The block is still empty here, and for that case DrawView goes through RefreshView, which
  // writes the view readouts regardless of viewReadoutsOn. The block readouts therefore have to
  // follow it.
  DrawView();
  ShowBlockReadouts();
  viewReadoutsOn = 0;

  int lastX = x;
  while (MouseLeftPressed()) {
    int py;
    MousePosition(&x, &py);
    if (x < WAVE_LEFT && ws.viewStart != 0) {
      // Holding the pointer beyond the edge scrolls the view and drags the
      // block's edge along with it.
      long double s = 10 * step;
      // One pass scrolls by ten columns' worth of samples, 100 for a view of 6170. The minimum of
      // one sample keeps a deeply zoomed view moving.
      if (!(s > 1)) s = 1;
      int32_t start = Trunc32(ws.viewStart - s);
      ws.viewStart = start < 0 ? 0 : start;
      // step was taken before the loop, so the view is rebuilt from its original width and doesn't
      // shrink pass by pass.
      int32_t end = Trunc32(ws.viewStart + WAVE_COLUMNS * step);
      ws.viewEnd = end > ws.sampleLength ? ws.sampleLength : end;
      if (ws.viewStart < anchor) ws.blockStart = ws.viewStart;
      else ws.blockEnd = ws.viewStart;
      ShowBlockReadouts();
      DrawView();
      // After a scroll the same column stands for another position; cur must follow, or the next
      // move would compare against a stale one.
      cur = PositionAtColumn(x);
    } else if (x > WAVE_RIGHT && ws.viewEnd < ws.sampleLength) {
      long double s = 10 * step;
      if (!(s > 1)) s = 1;
      int32_t end = Trunc32(ws.viewEnd + s);
      ws.viewEnd = end > ws.sampleLength ? ws.sampleLength : end;
      int32_t start = Trunc32(ws.viewEnd - WAVE_COLUMNS * step);
      ws.viewStart = start < 0 ? 0 : start;
      if (ws.viewEnd > anchor) ws.blockEnd = ws.viewEnd;
      else ws.blockStart = ws.viewEnd;
      ShowBlockReadouts();
      DrawView();
      cur = PositionAtColumn(x);
    } else if (x != lastX) {
      prev = cur;
      cur = PositionAtColumn(x);
      // Both halves together mean right of the anchor and not already at blockEnd. Flipping just
      // the strip between old and new edge serves growing and shrinking alike: with blockEnd 1500
      // and cur 1300, the strip 1300 to 1500 is restored.
      if ((cur > ws.blockEnd && cur > anchor) || (cur < ws.blockEnd && cur > anchor)) {
        XorBand(cur, ws.blockEnd);
        ws.blockEnd = cur < ws.sampleLength ? cur : ws.sampleLength;
        ShowBlockReadouts();
      } else if ((cur < ws.blockStart && cur < anchor) || (cur > ws.blockStart && cur < anchor)) {
        XorBand(cur, ws.blockStart);
        ws.blockStart = cur > 0 ? cur : 0;
        ShowBlockReadouts();
      }
      // The pointer crossed the anchor, so the old side must go. With anchor 1000, prev 1200 and
      // cur 900, the branch above has already marked 900 to 1000; this one flips 1000 to 1200 back
      // and returns blockEnd to the anchor.
      if (prev > anchor && cur <= anchor) {
        XorBand(prev, anchor);
        ws.blockEnd = anchor;
        ShowBlockReadouts();
      } else if (prev < anchor && cur >= anchor) {
        XorBand(prev, anchor);
        ws.blockStart = anchor;
        ShowBlockReadouts();
      }
    }
    lastX = x;
  }

  viewReadoutsOn = 1;
  MouseHide();
  WriteLabel(319, "Minview :");
  WriteLabel(494, "Maxview :");
  MouseShow();
  ShowViewReadouts();
}

// Marks what the view shows, which is the whole sample only when the view is.
void BlockAll() {
  ws.blockStart = ws.viewStart;
  ws.blockEnd = ws.viewEnd;
  ws.blockMarked = 1;
  ws.blockX1 = WAVE_LEFT;
  ws.blockX2 = WAVE_RIGHT;
  DrawView();
}

void RightClick() {
  if (ws.blockMarked) {
    bool insertPlace = ws.blockStart == ws.blockEnd;
    // Returning before the previous view is stored keeps PreviousView useful when the click would
    // change nothing.
    if (ws.blockStart == ws.viewStart && ws.blockEnd == ws.viewEnd) return;
    if (insertPlace && ws.viewStart == 0 && ws.viewEnd == ws.sampleLength) return;
    ws.prevViewStart = ws.viewStart;
    ws.prevViewEnd = ws.viewEnd;
    // An insert place has no width to zoom to, so the click shows the whole sample instead.
    if (insertPlace) {
      ws.viewStart = 0;
      ws.viewEnd = ws.sampleLength;
    } else {
      ws.viewStart = ws.blockStart;
      ws.viewEnd = ws.blockEnd;
    }
    DrawView();
    return;
  }
  if (ws.loopOn) SetLoopPoint();
}

void SetLoopPoint() {
  int x, y;
  MousePosition(&x, &y);
  // A zero-width view (an empty sample) has no loop lines to take away, and
  // their column formula would divide by the width.
  if (ws.viewEnd != ws.viewStart) {
    // The old lines must be XORed away before loopStart and loopEnd change, while their columns
    // can still be computed.
    MouseHide();
    setwritemode(XOR_PUT);
    setcolor(LOOP_LINE_COLOUR);
    if (ws.viewStart <= ws.loopStart && ws.loopStart <= ws.viewEnd) {
      int c = LoopColumn(ws.loopStart);
      line(c, WAVE_TOP, c, LOOP_LINE_BOTTOM);
    }
    if (ws.viewStart <= ws.loopEnd && ws.loopEnd <= ws.viewEnd) {
      int c = LoopColumn(ws.loopEnd);
      line(c, WAVE_TOP, c, LOOP_LINE_BOTTOM);
    }
    setwritemode(COPY_PUT);
    MouseShow();
  }
  x = ClampInt(x, WAVE_LEFT, WAVE_RIGHT);
  ws.loopStart = PositionAtColumn(x);   // never below viewStart once x >= 11
  ws.loopEnd = ws.loopStart + 1;
  ws.loopSet = 1;
  DrawLoopMarkers();
  while (MouseRightPressed()) {
  }
}

int FreehandLine(int32_t lastPos, int prevV, int32_t cur, int v, int32_t length,
                 void (*write)(int32_t pos, int value)) {
  int32_t lo = lastPos < cur ? lastPos : cur;
  int32_t hi = lastPos < cur ? cur : lastPos;
  // The screen value at lo and at hi, whichever end the stroke came from.
  double vLo = lastPos <= cur ? prevV : v;
  double vHi = lastPos <= cur ? v : prevV;
  if (lo == hi) vLo = vHi = v;   // a vertical move: the newest value wins
  // The substitute only avoids dividing by zero: with lo equal to hi, q - lo is 0 and the value is
  // vLo.
  double span = hi - lo != 0 ? (double)(hi - lo) : 0.001;
  int written = 0;
  for (int32_t q = lo; q <= hi; ++q) {
    // Column 617 stands one past the view; past the sample's end the copy
    // buffer may begin, so nothing outside the sample is ever written.
    if (q < 0 || q >= length) continue;
    double yv = vLo + (vHi - vLo) * (double)(q - lo) / span;
    // Screen values grow downwards and samples upwards, hence the sign change. From (100, -20) to
    // (104, 20), position 101 has yv -10 and stores 10. A screen value of -128 would give 128 and
    // is held at 127.
    double b = -yv;
    if (b > 127) b = 127;
    if (b < -128) b = -128;
    write(q, (int)b);
    ++written;
  }
  return written;
}

static void PokeSample(int32_t pos, int value);

void FreehandDraw(int x, int y) {
  int lastX = 0, lastY = 0;
  int32_t lastPos = -1, cur = -1;
  int lastCol = 0;
  // 400 lies outside -128 to 127 and so marks that no value exists yet; -1 in lastPos and 0 in
  // lastCol do the same.
  int lastV = 400;
  long double step = ViewStep();
  // An empty view has step 0, which the division below could not take.
  if (step < 0.00001L) step = 0.00001L;
  // Screen columns per sample; a view below one sample per 617 columns cannot
  // occur, so the widest useful value is 617.
  long double ps = 1 / step;
  // Columns covered by one sample: 6 for a view of 100 samples, 0 for one of 6170.
  int perSample = ps > WAVE_COLUMNS ? WAVE_COLUMNS : (int)ps;

  while (MouseLeftPressed()) {
    if (x != lastX || y != lastY) {
      int col = ClampInt(x - WAVE_LEFT, 0, WAVE_COLUMNS);
      int v = ClampInt(y - WAVE_ZERO_Y, -128, 127);
      int prevV = lastV == 400 ? v : lastV;
      lastV = v;
      lastPos = cur;
      // The same position as the clamped step would give: a zero-width view
      // stays at viewStart either way.
      int32_t p = PositionAtColumn(col + WAVE_LEFT);
      cur = p < ws.viewStart ? ws.viewStart : p;
      if (lastPos == -1) lastPos = cur;
      // Announced before any byte is written; the range's end is one past the last position.
      SampleRangeWillChange(lastPos < cur ? lastPos : cur, (lastPos < cur ? cur : lastPos) + 1);
      FreehandLine(lastPos, prevV, cur, v, ws.sampleLength, PokeSample);

      int oldCol = lastCol;
      lastCol = Trunc32((cur - ws.viewStart) / step + WAVE_LEFT);
      if (oldCol == 0) oldCol = lastCol;
      // The repaint spans the old and the new column plus one sample's width on both sides. With
      // perSample 6, a move from column 180 to 200 repaints 174 to 209.
      int l1 = lastCol - perSample < WAVE_LEFT ? WAVE_LEFT : lastCol - perSample;
      int l2 = oldCol - perSample < WAVE_LEFT ? WAVE_LEFT : oldCol - perSample;
      int r1 = lastCol + perSample + 3 > WAVE_RIGHT ? WAVE_RIGHT : lastCol + perSample + 3;
      int r2 = oldCol + perSample + 3 > WAVE_RIGHT ? WAVE_RIGHT : oldCol + perSample + 3;
      RedrawColumns(l1 < l2 ? l1 : l2, r1 > r2 ? r1 : r2);
    }
    lastX = x;
    lastY = y;
    MousePosition(&x, &y);
  }
  ws.modified = 1;
}

void RedrawColumns(int left, int right) {
  MouseHide();
  // The bar below wipes a play line in these columns, so its record has to go too.
  ForgetPlayLineIn(left, right);
  setfillstyle(SOLID_FILL, WAVE_BACK);
  bar(left, WAVE_TOP, right, WAVE_BOTTOM);
  setcolor(WAVE_ZERO_LINE);
  line(left, WAVE_ZERO_Y, right, WAVE_ZERO_Y);
  // Walks the whole view but draws just the segments that end in these columns.
  PlainWaveform(left, right);
  if (ws.loopOn) {
    setcolor(LOOP_LINE_COLOUR);
    const int32_t ends[2] = {ws.loopStart, ws.loopEnd};
    for (int32_t p : ends) {
      if (p >= ws.viewStart && p <= ws.viewEnd) {
        int c = LoopColumn(p);
        line(c, WAVE_TOP, c, LOOP_LINE_BOTTOM);
      }
    }
  }
  setcolor(UI_BLACK);
  MouseShow();
}

static void PokeSample(int32_t pos, int value) { PokeSampleByte(pos, value); }
