// Inside the host: the live backend's entry points, used by HostInit.
#pragma once
#include "platform/machine/machine.h"
#include "platform/machine/options.h"

namespace machine {

// Opens the SDL window; on failure says why on stderr and ends the program (1).
void LiveHostStart(const MachineOptions& o);
void LiveHostStop();
void LiveHostPoll(PollKind kind);
// Pictures handed to the window since it opened (tests).
uint64_t LivePresentCount();

}  // namespace machine
