// The wiring of the later folders' commands into the shell. Each entry stays
// null until its folder exists.
#include "app/later.h"

#include "app/settings.h"
#include "edit/block_ops.h"
#include "expr/evaluator.h"
#include "files/file_commands.h"
#include "files/hold.h"
#include "playrec/playback.h"
#include "playrec/sampling.h"

// Builds the shell's table of command pointers once, during static initialisation, and returns it
// by value to fill the global.
static LaterHooks Wire() {
  // Nulls every entry first, so one that is not assigned below, such as RunEffect, reads as null
  // and not as a stray address.
  LaterHooks h = {};
  h.StopPlayback = StopPlayback;
  h.UpdatePlayLine = UpdatePlayLine;
  h.EditLoopMarker = EditLoopMarker;
  h.SampleWindow = SampleWindow;
  h.SetRecordLength = SetRecordLength;
  h.TrimToBlock = TrimToBlock;
  h.EraseBlock = EraseBlock;
  h.CopyBlockToBuffer = CopyBlockToBuffer;
  h.ZeroBlock = ZeroBlock;
  h.MixBuffer = MixBuffer;
  h.PasteBuffer = PasteBuffer;
  h.InsertZero = InsertZero;
  h.LoadFile = LoadFile;
  h.SaveFile = SaveFile;
  h.SaveFileAs = SaveFileAs;
  h.DeleteFile = DeleteFile;
  h.LoadIntoBuffer = LoadIntoBuffer;
  h.SaveBlock = SaveBlock;
  h.Hold = Hold;
  h.Recall = Recall;
  h.LoadSettings = LoadSettings;
  h.SettingsDialog = SettingsDialog;
  h.OpenEvaluatorWindow = OpenEvaluatorWindow;
  h.RunExpressionSlot = RunExpressionSlot;
  h.RegisterEvaluatorFunctions = RegisterEvaluatorFunctions;
  h.InstallFloatErrorHandler = InstallFloatErrorHandler;
  return h;
}

// Filled before main starts, but static initialisers in other source files may run earlier and
// would then still find null entries.
LaterHooks later = Wire();
