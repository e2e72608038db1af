/*
 * Shows and controls what voice 0 plays: a position line XORed over the waveform, a looped start
 * that fades in, a stop that fades out, and the dragging of the loop markers. The shared state is
 * in ws: playPosDrawn holds where the line stands (0: none drawn), so that the next update or the
 * stop can erase it by drawing it again, and playState is non-zero while something plays.
 * PlayLoopFrom calls StopPlayback first, because the stop resets that state. EditLoopMarker moves
 * loopStart and loopEnd, and passes them to the card once the button is up.
 */
#include "playrec/playback.h"

#include "card/card.h"
#include "platform/graphics.h"
#include "platform/pc.h"
#include "playrec/scope.h"
#include "ui/draw.h"
#include "ui/input.h"
#include "workspace/card_access.h"
#include "workspace/screen_objects.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

namespace {

// A handle is erased by drawing its box again in the strip's own colour.
enum : int { PLAY_LINE_COLOUR = 5, HANDLE_COLOUR = LOOP_HANDLE_COLOUR, HANDLE_ERASE = LOOP_STRIP_COLOUR };

// The caller sets the colour and XOR mode; a second call with the same position, view and colour
// removes the line.
void XorPlayLine(int32_t p) {
  const int x = LoopColumn(p);
  line(x, WAVE_TOP, x, WAVE_BOTTOM);
}

// The handle box of a marker: the start handle hangs left of its column, the
// end handle right of it.
void DrawHandle(bool start, int x, int colour) {
  setcolor(colour);
  if (start) OutlineBox(x - 5, LOOP_STRIP_TOP, x, LOOP_STRIP_BOTTOM);
  else OutlineBox(x, LOOP_STRIP_TOP, x + 5, LOOP_STRIP_BOTTOM);
}

void XorLoopLine(int x) {
  setcolor(LOOP_LINE_COLOUR);
  setwritemode(XOR_PUT);
  line(x, WAVE_TOP, x, LOOP_LINE_BOTTOM);
  setwritemode(COPY_PUT);
}

// The sample is widened to int before the sign changes, so -128 gives 128 and does not overflow.
int Magnitude(int32_t pos) {
  const int v = SampleAt(pos);
  return v < 0 ? -v : v;
}

// Called with the pointer hidden: the show and hide here balance, so the caller's own MouseShow
// still brings the show counter back to where it was.
int32_t Snap(int32_t p, int32_t low, int32_t high) {
  MouseShow();
  MouseSetShape(0, 0, &BusyCursor);
  const int32_t q = FindQuietPoint(p, low, high);
  MouseSetShape(0, 0, &ArrowCursor);
  MouseHide();
  return q;
}

}  // namespace

// Both edges are excluded: a view of 0 to 1000 draws positions 1 to 998. Position 0 is therefore
// not drawn, which lets playPosDrawn use 0 for no line.
bool PlayLineInView(int32_t p) { return ws.viewStart < p && p < ws.viewEnd - 1; }

void UpdatePlayLine() {
  const int32_t p = (int32_t)CardVoicePosition(0);
  setcolor(PLAY_LINE_COLOUR);
  // Erase and draw in one go: the card's interrupt service must not run
  // between them and find a half-drawn screen.
  const unsigned flags = SaveAndDisable();
  setwritemode(XOR_PUT);
  MouseHide();
  // The old position is tested against the present view, the same test that decided whether it was
  // drawn.
  if (ws.playPosDrawn != 0 && PlayLineInView(ws.playPosDrawn)) XorPlayLine(ws.playPosDrawn);
  if (PlayLineInView(p)) XorPlayLine(p);
  MouseShow();
  setwritemode(COPY_PUT);
  RestoreInterrupts(flags);
  ws.playPosDrawn = p;
  if (p < ws.sampleLength - 160) ShowScope(p);
}

void StopPlayback() {
  MouseHide();
  if (ws.playState != 0 && ws.playPosDrawn != 0 && PlayLineInView(ws.playPosDrawn)) {
    setcolor(PLAY_LINE_COLOUR);
    setwritemode(XOR_PUT);
    XorPlayLine(ws.playPosDrawn);
    setwritemode(COPY_PUT);
  }
  ws.playState = 0;
  // The voice is stopped only after its volume has ramped down to 0, since cutting it at full
  // level would click. The wait needs cpu_pause, which lets time pass and interrupts in.
  CardRampToStep(0, 0, FADE_RATE, 0);
  while (!CardRampIsStopped(0)) cpu_pause();
  CardVoiceStopNow(0);
  setfillstyle(SOLID_FILL, UI_BLACK);
  bar(SCOPE_LEFT, SCOPE_TOP, SCOPE_RIGHT, SCOPE_BOTTOM);
  MouseShow();
  MouseSetRange(0, 0, 640, 394);
  MouseSetShape(0, 0, &ArrowCursor);
  ws.playEnded = 0;
}

int32_t FindQuietPoint(int32_t p, int32_t low, int32_t high) {
  // The bound is tested before the read: high may be cardMemory itself, one
  // past the last byte of the card.
  int32_t e = p;
  while (e < high && Magnitude(e) > 2) ++e;
  // With p = 100 and quiet samples at 95 and 103, the distances are 5 and 3, so 103 is returned. A
  // quiet p leaves both distances at 0 and returns p itself.
  int32_t b = p;
  while (b > low && Magnitude(b) > 2) --b;
  if (e - p < p - b) return e >= high ? high : e;
  return b <= 0 ? 0 : b;
}

// A volume of 50 gives 511, and 25 gives 255 after truncation.
int PlayVolumeStep() { return (int)(511 * ws.volume * 2 / 100); }

void PlayLoopFrom(int32_t from) {
  if (ws.playState != 0) StopPlayback();
  // The voice starts silent and the ramp below raises it; playPosDrawn is cleared so that the
  // first update does not XOR a line that was never drawn.
  CardVoiceSetVolumeStep(0, 0);
  ws.playPosDrawn = 0;
  const uint32_t m = ws.cardMemory - 1;
  // The loop's end is held to the last address of card memory, as loopEnd may equal cardMemory.
  const uint32_t end = (uint32_t)ws.loopEnd < m ? (uint32_t)ws.loopEnd : m;
  CardVoicePlay(0, (uint32_t)from, (uint32_t)ws.loopStart, end, 0x08, (uint32_t)ws.playRate);
  ws.playState = 3;
  ws.playButton = 1;
  CardRampToStep(0, PlayVolumeStep(), FADE_RATE, 0);
}

void EditLoopMarker() {
  int x, y;
  MousePosition(&x, &y);
  int last = x;
  const long double scale = (long double)(ws.viewEnd - ws.viewStart) / (long double)WAVE_COLUMNS;
  bool start;
  int grab;
  if (ws.viewStart <= ws.loopStart && ws.loopStart <= ws.viewEnd && ws.loopStartX - 5 <= x &&
      x <= ws.loopStartX) {
    start = true;
    // Where in the handle the press landed, so the marker does not jump to the pointer. A start
    // marker at column 100 pressed at 97 gives 2; moving to 107 turns the offset x - 5 - grab from
    // 90 into 100, the same 10 columns.
    grab = x - ws.loopStartX + 5;
  } else if (ws.viewStart <= ws.loopEnd && ws.loopEnd <= ws.viewEnd && ws.loopEndX <= x &&
             x <= ws.loopEndX + 5) {
    start = false;
    grab = x - ws.loopEndX + 5;
  } else {
    return;
  }

  while (MouseLeftPressed()) {
    MousePosition(&x, &y);
    if (x != last && 4 < x - grab && x - grab < 624) {
      MouseHide();
      // A reference, so the erasing below uses the old column and the drawing at the end of the
      // pass uses the new one.
      int16_t& column = start ? ws.loopStartX : ws.loopEndX;
      DrawHandle(start, column, HANDLE_ERASE);
      XorLoopLine(column);
      int32_t p = (int32_t)(ws.viewStart + (long double)(x - 5 - grab) * scale);
      // The end handle can reach one scale step past the view's end; keep the
      // marker on the sample so that a restarted voice never loops over
      // memory beyond it.
      if (p < 0) p = 0;
      if (p > ws.sampleLength) p = ws.sampleLength;
      ws.loopSet = 1;
      if (start) {
        ws.loopStart = p;
        if (ws.findzero) ws.loopStart = Snap(ws.loopStart, 0, ws.loopEnd);
        // The loop keeps at least one sample, even when the drag or the snap reaches the other
        // marker.
        if (ws.loopStart >= ws.loopEnd) ws.loopStart = ws.loopEnd - 1;
        ws.loopStartX = (int16_t)LoopColumn(ws.loopStart);
        // Different positions can share a column in a wide view; the markers are then kept one
        // column apart so that both handles can be grabbed.
        if (ws.viewStart < ws.loopEnd && ws.loopEnd < ws.viewEnd && ws.loopStartX >= ws.loopEndX)
          ws.loopStartX = (int16_t)(ws.loopEndX - 1);
      } else {
        ws.loopEnd = p;
        if (ws.findzero) ws.loopEnd = Snap(ws.loopEnd, ws.loopStart, ws.sampleLength);
        if (ws.loopEnd <= ws.loopStart) ws.loopEnd = ws.loopStart + 1;
        ws.loopEndX = (int16_t)LoopColumn(ws.loopEnd);
        if (ws.viewStart < ws.loopStart && ws.loopStart < ws.viewEnd && ws.loopEndX <= ws.loopStartX)
          ws.loopEndX = (int16_t)(ws.loopStartX + 1);
      }
      XorLoopLine(column);
      DrawHandle(start, column, HANDLE_COLOUR);
      MouseShow();
    }
    last = x;
  }

  if (ws.playState != 0) {
    const uint32_t f = (uint32_t)ws.playRate;
    // With playButton at 2 the voice starts at the loop's end and takes the two bounds in reverse.
    // The floors keep them apart: a loop from 0 to 1 is passed as 2 and 1.
    if (ws.playButton == 2) {
      const uint32_t e = ws.loopEnd > 2 ? (uint32_t)ws.loopEnd : 2;
      const uint32_t s = ws.loopStart > 1 ? (uint32_t)ws.loopStart : 1;
      CardVoicePlay(0, e, e, s, 0x48, f);
    } else {
      CardVoicePlay(0, (uint32_t)ws.loopStart, (uint32_t)ws.loopStart, (uint32_t)ws.loopEnd, 0x08, f);
    }
  }
}
