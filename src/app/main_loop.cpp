// The main loop: one pass at a time, never waiting on its own; each pass
// ends by giving up the rest of its time slice.
#include "app/app.h"
#include "files/undo_journal.h"
#include "playrec/playback.h"
#include "app/screen.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "ui/ui.h"
#include "workspace/mark.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

CursorChoice TrackCursor(bool moved, bool* outside, int x, int y, int drawMode, int playState) {
  if (!moved) return CURSOR_KEEP;
  bool inside = InWaveformArea(x, y);
  // Only a crossing of the area's edge changes the shape; setting it on every
  // pass would make the driver redraw the pointer all the time.
  if (*outside && inside) {
    *outside = false;
    return drawMode ? CURSOR_DRAW : CURSOR_MARK;
  }
  if (!*outside && !inside) {
    *outside = true;
    return playState != 0 ? CURSOR_PLAY : CURSOR_ARROW;
  }
  return CURSOR_KEEP;
}

LoopAction ChooseLoopAction(bool outside, bool left, bool right, int y, bool keyWaiting, int drawMode) {
  if ((outside && (left || right)) || y < 11 || keyWaiting) return ACT_DISPATCH;
  if (!drawMode && !outside && left) return ACT_MARK;
  if (!outside && right) return ACT_RIGHT;
  if (drawMode && !outside && left) return ACT_DRAW;
  return ACT_NONE;
}

int AnimatePlayCursor(int* tick, int* frame) {
  if (++*tick <= 16) return -1;
  int shown = *frame;
  *frame = (*frame + 1) % 3;
  *tick = 0;
  return shown;
}

static void SetCursor(CursorChoice c) {
  switch (c) {
    case CURSOR_ARROW: MouseSetShape(0, 0, &ArrowCursor); break;
    case CURSOR_PLAY: MouseSetShape(7, 0, &PlayCursor[0]); break;
    case CURSOR_MARK: MouseSetShape(7, 8, &MarkCursor); break;
    case CURSOR_DRAW: MouseSetShape(7, 7, &DrawCursor); break;
    case CURSOR_KEEP: break;
  }
}

// The wheel over the waveform zooms around the pointer; with Shift, or a
// horizontal wheel, it scrolls by a tenth of the view a notch (up and right
// towards the end, as the scroll bar under the waveform goes).
static void WheelOverWaveform(int x, int towardsUser, int right) {
  const bool shift = (bioskey(2) & (KB_LEFT_SHIFT | KB_RIGHT_SHIFT)) != 0;
  if (shift) MoveView(ScrolledBy((right - towardsUser) * 0.1L));
  else if (right != 0) MoveView(ScrolledBy(right * 0.1L));
  else MoveView(ZoomedAtColumn(x, -towardsUser));
}

void MainLoop() {
  int running = 1;
  bool outside = true;
  int tick = 0, frame = 0;
  // No pointer is ever at (-1, -1): the first pass counts as a move, so a
  // pointer that starts inside the waveform area gets its shape there and a
  // first press there is not taken for one outside it.
  int x = -1, y = -1;
  do {
    // Buttons and keys first, the position last: a press is then never
    // paired with a position older than itself (a pointer that jumped and
    // pressed between two reads would otherwise act where it came from).
    bool left = MouseLeftPressed() != 0;
    bool right = MouseRightPressed() != 0;
    bool key = kbhit() != 0;
    int lastX = x, lastY = y;
    MousePosition(&x, &y);
    SetCursor(TrackCursor(x != lastX || y != lastY, &outside, x, y, ws.drawMode, ws.playState));

    int horizontal;
    if (const int notches = MouseWheelPeek(&horizontal); (notches || horizontal) && !left && !right) {
      // Over the waveform the view answers; elsewhere a slider or scroll bar
      // under the pointer takes it, and what nobody takes is dropped.
      if (!outside) {
        MouseWheelTake(nullptr);
        if (ws.sampleLength > 0) WheelOverWaveform(x, notches, horizontal);
      } else if (!key && y >= 11) {
        WheelCommand();
      }
      MouseWheelDrop();
    }

    switch (ChooseLoopAction(outside, left, right, y, key, ws.drawMode)) {
      case ACT_DISPATCH: running = DispatchCommand(y); break;
      case ACT_MARK: MarkBlock(x, y); break;
      case ACT_RIGHT: {
        // The right button zooms, or sets the loop point: only that is a step.
        StepScope step(StepPlanFor(SHAPE_LOOP));
        RightClick();
        break;
      }
      case ACT_DRAW: {
        StepScope step(StepPlanFor(SHAPE_STROKE));
        FreehandDraw(x, y);
        break;
      }
      case ACT_NONE: break;
    }

    // A file dropped on the window, since a modal window ended too.
    DispatchDrop();

    if (ws.playState != 0) {
      int shown = AnimatePlayCursor(&tick, &frame);
      if (shown >= 0) MouseSetShape(7, 0, &PlayCursor[shown]);
      UpdatePlayLine();
      if (ws.playEnded) StopPlayback();
    }
    // Until the next retrace nothing drawn now can be seen, and nothing new
    // comes but input: the rest of the pass is the machine's.
    ReleaseTimeSlice();
  } while (running != 0);
}
