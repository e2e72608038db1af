// Commands and services of the folders that join the editor after the shell:
// playback, sampling, block editing, files, hold, settings and the
// evaluator. The shell calls them only through this table, so it builds and
// runs before they exist; an entry left null does nothing (a command that
// returns a value then counts as not done). later.cpp fills the table.
#pragma once

struct LaterHooks {
  // Playback (play-position line, stop with fade-out, loop-marker drag)
  void (*StopPlayback)();
  void (*UpdatePlayLine)();
  void (*EditLoopMarker)();
  // Sampling window
  void (*SampleWindow)();
  void (*SetRecordLength)(long double bytes);
  // Block operations
  void (*TrimToBlock)();
  void (*EraseBlock)();
  int (*CopyBlockToBuffer)();        // 1 copied, 0 not
  void (*ZeroBlock)();
  void (*MixBuffer)();
  void (*PasteBuffer)();
  void (*InsertZero)();
  // File commands and the hold snapshot
  void (*LoadFile)();
  void (*SaveFile)();
  void (*SaveFileAs)();
  void (*DeleteFile)();
  void (*LoadIntoBuffer)();
  void (*SaveBlock)();
  void (*Hold)();
  void (*Recall)();
  // Settings
  int (*LoadSettings)();             // 1 found and read
  void (*SettingsDialog)();
  // Evaluator
  void (*OpenEvaluatorWindow)();
  void (*RunExpressionSlot)(int slot);
  void (*RegisterEvaluatorFunctions)();   // "s", "m", "c", in this order
  void (*InstallFloatErrorHandler)();
  // Effects menu entries 0 ... 20
  void (*RunEffect)(int entry);
};

extern LaterHooks later;

// Safe calls: nothing (or 0) while the entry is missing.
inline void CallStopPlayback() { if (later.StopPlayback) later.StopPlayback(); }
inline void CallHook(void (*fn)()) { if (fn) fn(); }
