// The DOS environment: the host's own, plus ULTRASND as the card's installer
// would have set it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos/dos_internal.h"
#include "platform/machine/layers.h"

namespace machine {

namespace {
// What we put there last time: a later start (tests restart the machine)
// replaces our own value but keeps one that the user set.
std::string ours;
}  // namespace

void DosEnvInit(const MachineOptions& o) {
  if (o.unset_ultrasnd) {
    unsetenv("ULTRASND");
    ours.clear();
    return;
  }
  const char* now = std::getenv("ULTRASND");
  if (now && (ours.empty() || ours != now)) return;
  // Base port, DRAM DMA, ADC DMA, GF1 IRQ, MIDI IRQ: the installer's defaults.
  char value[32];
  std::snprintf(value, sizeof value, "%x,1,1,11,5", static_cast<unsigned>(o.card_port));
  setenv("ULTRASND", value, 1);
  ours = value;
}

void DosInit(const MachineOptions& o) {
  DosFsInit(o);
  DosEnvInit(o);
}

}  // namespace machine
