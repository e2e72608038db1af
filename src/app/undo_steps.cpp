// The undo steps of the main screen's commands: the plan of each shape, and
// the undo and redo commands.
#include "app/app.h"
#include "files/undo_journal.h"
#include "platform/keyboard.h"
#include "playrec/playback.h"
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
    default: return none;
  }
}

KeyStep KeyStepFor(int key, int shift) {
  if (key == 26) return (shift & (KB_LEFT_SHIFT | KB_RIGHT_SHIFT)) ? KEY_REDO : KEY_UNDO;   // Ctrl+Z
  if (key == 25) return KEY_REDO;                                                             // Ctrl+Y
  return KEY_NO_STEP;
}

void UndoCommand() {
  StopPlayback();
  Undo();
}

void RedoCommand() {
  StopPlayback();
  Redo();
}
