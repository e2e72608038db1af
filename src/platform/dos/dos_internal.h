// The two halves of the DOS layer's start: files and drives, environment.
#pragma once
#include "platform/machine/options.h"

namespace machine {
void DosFsInit(const MachineOptions& o);
void DosEnvInit(const MachineOptions& o);
}  // namespace machine
