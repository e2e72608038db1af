/*
 * Holds the shared state, checks its block mark on request and passes sample-change notices to one
 * optional hook.
 */
#include "workspace/workspace.h"

Workspace ws;

int MarkInsideSample() {
  // Equal ends pass, even at sampleLength; a failed check clears only the flag, leaving both
  // positions.
  if (ws.blockMarked &&
      !(0 <= ws.blockStart && ws.blockStart <= ws.blockEnd && ws.blockEnd <= ws.sampleLength))
    ws.blockMarked = 0;
  return ws.blockMarked;
}

void (*sampleChangeHook)(int32_t from, int32_t to) = nullptr;

void SampleWillChange() {
  if (sampleChangeHook) sampleChangeHook(-1, -1);
}

void SampleRangeWillChange(int32_t from, int32_t to) {
  if (sampleChangeHook) sampleChangeHook(from, to);
}
