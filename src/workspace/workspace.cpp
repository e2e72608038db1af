/*
 * Defines the global state and clears a mark outside the sample.
 */
#include "workspace/workspace.h"

Workspace ws;

int MarkInsideSample() {
  if (ws.blockMarked &&
      !(0 <= ws.blockStart && ws.blockStart <= ws.blockEnd && ws.blockEnd <= ws.sampleLength))
    ws.blockMarked = 0;
  return ws.blockMarked;
}
