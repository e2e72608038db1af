// The waveform area: drawing the sample from card memory, the block and
// insert-place highlight, the loop markers, the position readouts and the
// view commands. Every drawing step hides the mouse cursor around itself.
#pragma once
#include <cstdint>
#include "workspace/card_access.h"

// The waveform area's geometry (screen pixels). Plain ints rather than an
// enum: the column mapping multiplies them with long doubles.
constexpr int WAVE_LEFT = 11, WAVE_RIGHT = 628;        // cleared columns
constexpr int WAVE_TOP = 26, WAVE_BOTTOM = 283;        // cleared rows
constexpr int WAVE_FIRST_COLUMN = 12, WAVE_LAST_COLUMN = 627;
constexpr int WAVE_ZERO_Y = 155;
constexpr int WAVE_COLUMNS = 617;                      // columns per view width
constexpr int LOOP_LINE_BOTTOM = 281;
constexpr int LOOP_STRIP_TOP = 285, LOOP_STRIP_BOTTOM = 289;

// The waveform area's colours (the toolkit's palette, ui/draw.h).
enum : int {
  WAVE_BACK = 0, WAVE_BLOCK_BACK = 5,             // the background, outside and inside the block
  WAVE_ZERO_LINE = 4, WAVE_BLOCK_ZERO_LINE = 1,   // the zero line likewise
  WAVE_TRACE = 6, WAVE_BLOCK_TRACE = 3,           // the waveform likewise
  WAVE_DRAW_TRACE = 9,                            // the waveform while freehand drawing is on
  INSERT_LINE_COLOUR = 8,
  MARK_BAND_COLOUR = 5,                           // the XOR band of a block being marked
  LOOP_LINE_COLOUR = 12,                          // the loop lines, drawn with XOR
  LOOP_HANDLE_COLOUR = 0, LOOP_STRIP_COLOUR = 2,  // the handles in the strip below, and the strip
};

// Inside the area for the main loop's cursor tracking and dispatch.
bool InWaveformArea(int x, int y);

// ---- the one mapping between screen columns and sample positions ----------
// Samples per column of the current view.
long double ViewStep();
// The position a pointer column x stands for: trunc(viewStart + (x - 11) * step).
int32_t PositionAtColumn(int x);
// Column of p for the block highlight, the insert line and the XOR bands:
// trunc(trunc((p - viewStart) * 617.0 / width) + 12), the inner value cut to
// 16 bits. Only meaningful for a view of non-zero width.
int BlockColumn(int32_t p);
// Column of p for the loop lines and handles (and the play line), in 32-bit
// integers: (p - viewStart) * 617 / width + 11.
int LoopColumn(int32_t p);


extern int16_t viewReadoutsOn;   // 0 while block marking shows the block instead

void RefreshView();
void DrawView();
void DrawLoopMarkers();
void EraseLoopMarkers();
void ShowViewReadouts();
void ShowLengthReadout();
// A readout value as the view readouts write it (samples, or seconds with
// `measure` on). buffer holds at least 16 bytes.
void FormatReadout(int32_t value, char* buffer);
// Draws one readout: clears its bar and writes the value at (x, 16).
void DrawReadout(int x, int32_t value);
// An outline box drawn as four separate lines, so the corners are not doubled
// in XOR mode.
void OutlineBox(int x1, int y1, int x2, int y2);
// The loop the handles show for [*start, *end) on a sample of length: the
// ends kept on the sample and the loop at least one sample long.
void LoopAsShown(int32_t* start, int32_t* end, int32_t length);
// Moves a view that reaches past the sample's end back inside it, keeping its width.
void CorrectViewToSample();
// The plain polyline (colour 9 in drawing mode, else 6), drawing only the
// segments that end in columns left ... right.
void PlainWaveform(int left, int right);
// The columns left ... right of the waveform area were painted anew, so a
// play line drawn there is gone: the next update must only draw the line, not
// XOR its old place (which would put a line back there for good). Every
// redraw of the waveform calls this.
void ForgetPlayLineIn(int left, int right);
// Mirrors the view into the scroll bar under the waveform and redraws it.
void UpdateViewScroll();

// View commands. Each leaves stopping playback to its caller, which stops it
// first (ScrollView's caller at each move of the thumb while playing).
void ZoomBlock();
void PreviousView();
void ShowAll();
void ZoomOut();
void ZoomIn();
void ScrollView(int control);
// The arithmetic of the zoom buttons on [start, end) of a sample of length.
void ZoomOutRange(int32_t* start, int32_t* end, int32_t length);
void ZoomInRange(int32_t* start, int32_t* end);

// The wheel and the keys that move the view: each gives the view [start, end)
// it moves to (the view as it is where there is nowhere to go). When that
// changes the view (ViewChanges) the caller stops playback, as for the zoom
// buttons, and MoveViewTo keeps the previous view for "u" and draws it.
struct ViewRange {
  int32_t start, end;
};
bool ViewChanges(ViewRange to);
void MoveViewTo(ViewRange to);   // nothing when the view does not change
// notches > 0 zoom in by the step of "+", < 0 out by that of "-", each notch a
// step, around the sample under pointer column x (it stays under the pointer).
ViewRange ZoomedAtColumn(int x, int notches);
// The view moved by `views` of its width (negative: towards the start), at
// least a sample, its width kept inside the sample.
ViewRange ScrolledBy(long double views);
// The view at the sample's start or end, its width kept.
ViewRange ViewAtStart();
ViewRange ViewAtEnd();
// The arithmetic of the two: on [start, end) of a sample of length.
void ZoomAtColumnRange(int32_t* start, int32_t* end, int32_t length, int x, int notches);
void ScrollRange(int32_t* start, int32_t* end, int32_t length, long double views);
