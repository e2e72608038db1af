// The undo steps of the main screen's commands: the plan of each shape, and
// the undo and redo commands.
#include "app/app.h"
#include "app/screen.h"
#include "effects/effect_run.h"
#include "files/undo_journal.h"
#include "platform/keyboard.h"
#include "playrec/playback.h"
#include "ui/input.h"
#include "workspace/workspace.h"

StepPlan StepPlanFor(StepShape shape) {
  const StepPlan none = {STEP_NONE, 0, 0, 0};
  const bool marked = shape >= SHAPE_BLOCK && shape <= SHAPE_CALCULATE;
  // A command whose mark is missing refuses; it changes nothing to keep.
  if (marked && !MarkInsideSample()) return none;
  switch (shape) {
    case SHAPE_BLOCK: return {STEP_RANGE, ws.blockStart, ws.blockEnd, 0};
    case SHAPE_INSERT: return {STEP_RANGE, ws.blockStart, ws.blockStart, 0};
    case SHAPE_MIX: {
      // The buffer's length of the sample from the insert place, as far as
      // the sample goes; the rest of the mix is growth.
      const int64_t end = (int64_t)ws.blockStart + (int64_t)(ws.cardMemory - ws.bufferStart);
      return {STEP_RANGE, ws.blockStart, end < ws.sampleLength ? (int32_t)end : ws.sampleLength, 0};
    }
    case SHAPE_TRIM: return {STEP_TRIM, ws.blockStart, ws.blockEnd, 0};
    case SHAPE_CALCULATE: return {STEP_RANGE, ws.blockStart, ws.blockEnd, 1};
    case SHAPE_WHOLE: return {STEP_RANGE, 0, ws.sampleLength, 1};
    case SHAPE_LOOP: return {STEP_LOOP, 0, 0, 0};
    case SHAPE_STROKE: return {STEP_STROKE, 0, 0, 1};
    case SHAPE_EFFECT:
    case SHAPE_REVERSE: {
      if (ws.sampleLength <= 0) return none;   // refused: " No sample loaded "
      const EffectRange b = CurrentEffectRange();
      return {shape == SHAPE_REVERSE ? STEP_REVERSE : STEP_RANGE, b.start, b.end, 1};
    }
    default: return none;
  }
}

void UndoCommand() {
  StopPlayback();
  Undo();
}

void RedoCommand() {
  StopPlayback();
  Redo();
}

void CtrlZCommand() {
  if (lastShift & (KB_LEFT_SHIFT | KB_RIGHT_SHIFT)) RedoCommand();
  else UndoCommand();
}
