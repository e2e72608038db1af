// Inside the host: the live backend's entry points, used by HostInit.
#pragma once
#include "platform/machine/machine.h"
#include "platform/machine/options.h"

struct SDL_Window;

namespace machine {

// Opens the SDL window; on failure says why on stderr and ends the program (1).
void LiveHostStart(const MachineOptions& o);
void LiveHostStop();
void LiveHostPoll(PollKind kind);
// Pictures handed to the window since it opened (tests).
uint64_t LivePresentCount();

// Notes the loss of the window system under the window (display_watch.cpp):
// from then on DisplayLost() is true and the display must not be used again.
void WatchDisplay(SDL_Window* window);
bool DisplayLost();
// The display is gone: says so on stderr and ends the program as a forced
// close does (at the next keyboard poll, the rescue file first).
void EndForLostDisplay();

}  // namespace machine
