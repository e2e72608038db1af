// The layers of the machine, started by machine::Start() in this order and
// stopped in reverse. Each lives in its own folder under src/platform/.
#pragma once
#include "platform/machine/options.h"

namespace machine {

void DosInit(const MachineOptions& o);        // dos/: drive C:, current directory, environment (ULTRASND)
void ConsoleInit(const MachineOptions& o);    // console/: the text screen
void KeyboardInit(const MachineOptions& o);   // keyboard/: BIOS buffer, port 0x60
void DisplayInit(const MachineOptions& o);    // bgi/: framebuffer, DAC, port 0x3DA
void MouseInit(const MachineOptions& o);      // mouse/: the INT 33h driver
void CardDeviceInit(const MachineOptions& o); // gf1/ + audio/: the card on the bus, sound out and in
void HostInit(const MachineOptions& o);       // host/: SDL window or headless script

void HostStop();
void CardDeviceStop();                        // flushes the WAV sink

// Asked by the host when the user closes the window: the editor's way to quit.
// The app installs it; with none installed the host ends the program. A
// headless run with a handler takes SIGTERM and SIGINT the same way (in a
// window the display library turns them into a close already).
void SetCloseRequestHandler(void (*handler)());
void RequestClose();
// Called for a second close within 3 s, which ends the program: the app's
// last word (it may exit with its own status); the host then exits with 0.
// The end waits for the program's next keyboard poll (it finishes the
// command it is running first); EndRequested() (pc.h) tells it is due.
void SetForcedEndHandler(void (*handler)());

}  // namespace machine
