// The wiring of the later folders' commands into the shell. Each entry stays
// null until its folder exists.
#include "app/later.h"

#include "playrec/playback.h"

static LaterHooks Wire() {
  LaterHooks h = {};
  h.StopPlayback = StopPlayback;
  h.UpdatePlayLine = UpdatePlayLine;
  h.EditLoopMarker = EditLoopMarker;
  return h;
}

LaterHooks later = Wire();
