// The two halves of the DOS layer's start: files and drives, environment.
#pragma once
#include <string>
#include <vector>

#include "platform/machine/options.h"

namespace machine {
void DosFsInit(const MachineOptions& o);
void DosEnvInit(const MachineOptions& o);
// The DOS path ("C:\SUB\SONG~1.FLA") a host file or folder inside C:'s folder
// lists under, for a name given on the host's command line; "" when it is
// outside C: or not there.
std::string DosPathOfHost(const std::string& host_path);
// The drive a host folder is mapped as ("D:\\"): the drive that has it
// already, else the first free one from D: on. "" when it is no folder.
std::string MapHostFolder(const std::string& host_folder);
// The DOS path of a host file or folder wherever it is: inside C: or a
// drive mapped before, else on a drive its folder is mapped as now
// ("D:\\SONG~1.FLA"). "" when it is not there.
std::string DosPathOfHostFile(const std::string& host_path);
// The host's side of platform/drop.h: files (or folders) dropped on the
// window now wait for the program, replacing a drop it has not taken.
void DropFiles(const std::vector<std::string>& host_paths);
// No drop waits (at power-on).
void DropReset();
}  // namespace machine
