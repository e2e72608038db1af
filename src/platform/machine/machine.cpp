// Power-on and power-off of the whole machine.
#include "platform/machine/machine.h"

#include <cstdlib>

#include "platform/machine/bus.h"
#include "platform/machine/cpu_internal.h"
#include "platform/machine/dma.h"
#include "platform/machine/layers.h"
#include "platform/machine/memory.h"
#include "platform/machine/pic.h"

namespace machine {

namespace {
MachineOptions current;
bool started = false;
bool atexit_done = false;

void StopAtExit() { Stop(); }
}  // namespace

const MachineOptions& Options() { return current; }

void Start(const MachineOptions& options) {
  if (started) Stop();
  current = options;
  // Must precede the layers: it empties the event queue and clears the host poll hook, so whatever
  // they had set up there would be lost.
  ClockReset(options.headless);
  CpuReset();
  PortBus& bus = Bus();
  bus.Release(0, 65536, nullptr);  // a fresh bus: every claim starts over
  // With every port back to no device, the claims below and those of the layers start from the
  // same state on a restart.
  for (unsigned p = 0; p < 65536; ++p) bus.Claim(static_cast<uint16_t>(p), 1, nullptr);
  Pics().Reset();
  Dmas().Reset();
  bus.Claim(0x20, 2, &Pics());
  bus.Claim(0xA0, 2, &Pics());
  bus.Claim(0x00, 0x10, &Dmas());
  bus.Claim(0x80, 0x10, &Dmas());
  bus.Claim(0xC0, 0x20, &Dmas());
  MemoryInit(static_cast<unsigned>(options.dos_kb), options.dos_free_bytes);

  DosInit(options);
  ConsoleInit(options);
  KeyboardInit(options);
  DisplayInit(options);
  MouseInit(options);
  CardDeviceInit(options);
  HostInit(options);
  started = true;
  if (!atexit_done) {
    atexit_done = true;
    std::atexit(StopAtExit);
  }
}

void Stop() {
  if (!started) return;
  // Cleared before the layers stop, so a second Stop, such as the one at exit, returns at once.
  started = false;
  HostStop();
  CardDeviceStop();
}

}  // namespace machine
