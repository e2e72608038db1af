// The wiring of the later folders' commands into the shell. Each entry stays
// null until its folder exists.
#include "app/later.h"

#include "edit/block_ops.h"
#include "playrec/playback.h"

static LaterHooks Wire() {
  LaterHooks h = {};
  h.StopPlayback = StopPlayback;
  h.UpdatePlayLine = UpdatePlayLine;
  h.EditLoopMarker = EditLoopMarker;
  h.TrimToBlock = TrimToBlock;
  h.EraseBlock = EraseBlock;
  h.CopyBlockToBuffer = CopyBlockToBuffer;
  h.ZeroBlock = ZeroBlock;
  h.MixBuffer = MixBuffer;
  h.PasteBuffer = PasteBuffer;
  h.InsertZero = InsertZero;
  return h;
}

LaterHooks later = Wire();
