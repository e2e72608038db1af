#include "workspace/card_access.h"
#include "platform/pc.h"
#include "workspace/workspace.h"

// Register 43 takes the low 16 address bits, 44 the high byte; the DRAM data
// port then reads or writes the byte there.
static void SelectAddress(unsigned base, uint32_t address) {
  unsigned saved = SaveAndDisable();
  outp(base + 0x103, 0x43);
  outpw(base + 0x104, address & 0xFFFF);
  outp(base + 0x103, 0x44);
  outp(base + 0x105, (address >> 16) & 0xFF);
  RestoreInterrupts(saved);
}

int SampleAt(int32_t pos) {
  unsigned base = (unsigned)ws.cardConfig.basePort;
  unsigned saved = SaveAndDisable();
  SelectAddress(base, (uint32_t)pos);
  int v = (int8_t)inp(base + 0x107);
  RestoreInterrupts(saved);
  return v;
}

void PokeSampleByte(int32_t pos, int value) {
  unsigned base = (unsigned)ws.cardConfig.basePort;
  unsigned saved = SaveAndDisable();
  SelectAddress(base, (uint32_t)pos);
  outp(base + 0x107, value & 0xFF);
  RestoreInterrupts(saved);
}
