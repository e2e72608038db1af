// Raw port access to the emulated GF1 for the card's own tests: the register
// protocol and the 8237 programming written out by hand, with no driver.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gf1/gf1_device.h"
#include "platform/machine/machine.h"
#include "platform/machine/options.h"
#include "platform/pc.h"

namespace gf1test {

constexpr unsigned kBase = 0x220;

inline void Select(int voice) { outp(kBase + 0x102, voice); }
inline void W8(int reg, int v) {
  outp(kBase + 0x103, reg);
  outp(kBase + 0x105, v);
}
inline void W16(int reg, int v) {
  outp(kBase + 0x103, reg);
  outpw(kBase + 0x104, static_cast<unsigned>(v));
}
inline int R8(int reg) {
  outp(kBase + 0x103, reg);
  return inp(kBase + 0x105);
}
inline unsigned R16(int reg) {
  outp(kBase + 0x103, reg);
  return inpw(kBase + 0x104);
}

// Voice address registers: high = bits 19-7, low = bits 6-0 above a 9-bit fraction.
inline void WAddr(int reg_high, uint32_t a) {
  W16(reg_high, static_cast<int>((a >> 7) & 0x1FFF));
  W16(reg_high + 1, static_cast<int>((a & 0x7F) << 9));
}
inline uint32_t Position() { return ((R16(0x8A) & 0x1FFF) << 7) | ((R16(0x8B) >> 9) & 0x7F); }

inline void Poke(uint32_t a, uint8_t v) {
  W16(0x43, static_cast<int>(a & 0xFFFF));
  W8(0x44, static_cast<int>(a >> 16));
  outp(kBase + 0x107, v);
}
inline uint8_t Peek(uint32_t a) {
  W16(0x43, static_cast<int>(a & 0xFFFF));
  W8(0x44, static_cast<int>(a >> 16));
  return static_cast<uint8_t>(inp(kBase + 0x107));
}

// Reset with the given voice count, DAC and voice IRQs on.
inline void ResetCard(int voices = 14) {
  W8(0x4C, 0);
  W8(0x4C, 1);
  W8(0x0E, 0xC0 | (voices - 1));
  W8(0x4C, 7);
}

// Latches: DRAM DMA on channel dram_ch, sampling on adc_ch, GF1 IRQ on line 11.
inline int DmaCode(int ch) {
  switch (ch) {
    case 1: return 1;
    case 3: return 2;
    case 5: return 3;
    case 6: return 4;
    case 7: return 5;
    default: return 0;
  }
}
inline void SetLatches(int dram_ch, int adc_ch) {
  const int dma = dram_ch == adc_ch ? DmaCode(dram_ch) | 0x40 : DmaCode(dram_ch) | DmaCode(adc_ch) << 3;
  outp(kBase, 0x0B);
  outp(kBase + 0x0B, dma);
  outp(kBase, 0x4B);
  outp(kBase + 0x0B, 5);  // IRQ 11
  outp(kBase, 0x0B);      // line in off, output off, latches on: set the mix after this
}
inline void Mix(int v) { outp(kBase, v); }

// A voice set up from scratch: addresses, pitch, full volume, middle pan.
struct VoiceSetup {
  uint32_t start = 0, end = 0, pos = 0;
  int fc = 1024;
  int ctrl = 0;       // register 00 (0 = forward once, run)
  int ramp_ctrl = 3;  // register 0D (stopped; bit 2 = rollover)
  int vol = 0xFFF;
  int pan = 7;
};
inline void StartVoice(int v, const VoiceSetup& s) {
  Select(v);
  W8(0x00, 3);
  W8(0x0D, s.ramp_ctrl | 3);
  W16(0x01, s.fc);
  WAddr(0x02, s.start);
  WAddr(0x04, s.end);
  WAddr(0x0A, s.pos);
  W16(0x09, s.vol << 4);
  W8(0x0C, s.pan);
  W8(0x0D, s.ramp_ctrl);
  W8(0x00, s.ctrl);
}

// The 8237, programmed as a DOS program would: single mode, one block.
struct DmaPorts {
  int addr, count, page, mask, mode, flip;
};
inline DmaPorts PortsOf(int ch) {
  static const int pages[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
  if (ch < 4) return {2 * ch, 2 * ch + 1, pages[ch], 0x0A, 0x0B, 0x0C};
  return {0xC0 + 4 * (ch - 4), 0xC2 + 4 * (ch - 4), pages[ch], 0xD4, 0xD6, 0xD8};
}
// to_memory: device -> memory (0x44 | ch), else memory -> device (0x48 | ch).
inline void ProgramDma(int ch, const void* buffer, unsigned bytes, bool to_memory) {
  const DmaPorts p = PortsOf(ch);
  const uint32_t phys = FP_SEG(buffer) * 16u + FP_OFF(buffer);
  const bool words = ch >= 4;
  const uint32_t addr = words ? (phys >> 1) & 0xFFFF : phys & 0xFFFF;
  const unsigned units = words ? bytes / 2 : bytes;
  outp(p.mask, 4 | (ch & 3));
  outp(p.mode, (to_memory ? 0x44 : 0x48) | (ch & 3));
  outp(p.flip, 0);
  outp(p.addr, addr & 0xFF);
  outp(p.addr, addr >> 8);
  outp(p.page, static_cast<int>(phys >> 16));
  outp(p.flip, 0);
  outp(p.count, (units - 1) & 0xFF);
  outp(p.count, (units - 1) >> 8);
  outp(p.mask, ch & 3);
}

inline MachineOptions Headless() {
  MachineOptions o;
  o.headless = true;
  o.mouse = true;
  return o;
}

}  // namespace gf1test
