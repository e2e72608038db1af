// The two halves of the DOS layer's start: files and drives, environment.
#pragma once
#include <string>

#include "platform/machine/options.h"

namespace machine {
void DosFsInit(const MachineOptions& o);
void DosEnvInit(const MachineOptions& o);
// The DOS path ("C:\SUB\SONG~1.FLA") a host file or folder inside C:'s folder
// lists under, for a name given on the host's command line; "" when it is
// outside C: or not there.
std::string DosPathOfHost(const std::string& host_path);
}  // namespace machine
