// Test fixtures: a fresh headless machine with the VGA screen open, the
// toolkit's palette set and the mouse driver reset — what a test of drawing
// or of the editor's screens starts from.
#pragma once
#include "platform/graphics.h"
#include "platform/machine/machine.h"
#include "ui/ui.h"

inline bool StartHeadlessScreen(MachineOptions o = MachineOptions()) {
  o.headless = true;
  machine::Start(o);
  int driver = VGA, mode = VGAHI;
  initgraph(&driver, &mode, "");
  if (graphresult() != grOk) return false;
  SetUiPalette();
  MouseReset();
  return true;
}
