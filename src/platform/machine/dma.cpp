/*
 * Copies data between a device's buffer and emulated memory over channels that port writes set up
 * first. Out8 loads page, address, count, mode and mask; Move then advances address and count
 * until the buffer is used up or terminal count comes, which it records in a status bit for In8 to
 * hand out. Address and count ports of one controller share a single flip-flop, so the two bytes
 * of a value must go through back to back.
 */
#include "platform/machine/dma.h"

#include <cstring>

#include "platform/machine/memory.h"

namespace machine {

namespace {

// Page register of each channel.
constexpr uint16_t kPagePort[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};

// Gives -1 for a page port without a channel, such as 0x80: In8 then reads 0xFF and Out8 drops the
// write.
int ChannelOfPage(uint16_t port) {
  for (int ch = 0; ch < 8; ++ch)
    if (kPagePort[ch] == port) return ch;
  return -1;
}

}  // namespace

Dma::Dma() { Reset(); }

void Dma::Reset() {
  for (auto& c : ch_) c = Channel{};
  for (auto& d : done_) d = false;
  flipflop_[0] = flipflop_[1] = false;
  status_[0] = status_[1] = 0;
}

uint32_t Dma::PhysicalAddress(int ch) const {
  const Channel& c = ch_[ch];
  if (ch < 4) return (uint32_t(c.page) << 16) | c.addr;
  // The word address shifted left supplies bit 16 itself, so the page's low bit is dropped: page
  // 0x03 with address 0x8000 gives 0x20000 | 0x10000 = 0x30000.
  return (uint32_t(c.page & 0xFE) << 16) | (uint32_t(c.addr) << 1);
}

// After terminal count the count register holds 0xFFFF, which would pass for 65536 units; done_
// tells the two apart.
uint32_t Dma::UnitsLeft(int ch) const { return done_[ch] ? 0 : uint32_t(ch_[ch].count) + 1; }

size_t Dma::Move(int ch, uint8_t* dev, size_t max_bytes, bool to_memory, bool* tc) {
  if (tc) *tc = false;
  Channel& c = ch_[ch];
  if (c.masked || done_[ch]) return 0;
  const size_t unit = ch < 4 ? 1 : 2;
  const bool down = (c.mode & 0x20) != 0;
  size_t moved = 0;
  while (moved + unit <= max_bytes) {
    uint32_t left = uint32_t(c.count) + 1;
    // A run that neither wraps the address inside its page nor passes terminal count.
    uint32_t run = left;
    if (!down) {
      // With address 0xFFF0 and count 0x1F, 32 units are left but only 16 fit before the wrap; the
      // next pass moves the other 16 from address 0 of the same page.
      const uint32_t to_wrap = 0x10000u - c.addr;
      if (run > to_wrap) run = to_wrap;
    } else {
      // Descending transfers go a unit at a time, since memcpy copies upward only.
      run = 1;
    }
    const uint32_t room = static_cast<uint32_t>((max_bytes - moved) / unit);
    if (run > room) run = room;
    const uint32_t phys = PhysicalAddress(ch);
    const size_t bytes = size_t(run) * unit;
    uint8_t* mem = PhysToHost(phys);
    // Checking the last byte too makes a run that crosses the end of memory count as wholly
    // outside it.
    uint8_t* mem_end = bytes ? PhysToHost(phys + static_cast<uint32_t>(bytes) - 1) : mem;
    if (mem && mem_end) {
      if (to_memory) std::memcpy(mem, dev + moved, bytes);
      else std::memcpy(dev + moved, mem, bytes);
    } else {
      // Outside conventional memory: nothing there to read or write (reads float high).
      if (!to_memory) std::memset(dev + moved, 0xFF, bytes);
    }
    moved += bytes;
    c.addr = static_cast<uint16_t>(down ? c.addr - run : c.addr + run);
    if (run == left) {
      // Terminal count: count wraps to 0xFFFF.
      c.count = 0xFFFF;
      status_[ch >> 2] |= static_cast<uint8_t>(1u << (ch & 3));
      if (tc) *tc = true;
      // Auto-initialise rearms the channel, yet the loop still ends here, so a single call never
      // passes terminal count and the caller must call again for the next round.
      if (c.mode & 0x10) {
        c.addr = c.base_addr;
        c.count = c.base_count;
      } else {
        c.masked = true;
        done_[ch] = true;
      }
      break;
    }
    c.count = static_cast<uint16_t>(c.count - run);
  }
  return moved;
}

size_t Dma::ReadMemory(int ch, uint8_t* device_bytes, size_t max_bytes, bool* tc) {
  return Move(ch, device_bytes, max_bytes, false, tc);
}

size_t Dma::WriteMemory(int ch, const uint8_t* device_bytes, size_t max_bytes, bool* tc) {
  return Move(ch, const_cast<uint8_t*>(device_bytes), max_bytes, true, tc);
}

uint8_t Dma::In8(uint16_t port) {
  if (port >= 0x80 && port <= 0x8F) {
    const int ch = ChannelOfPage(port);
    return ch >= 0 ? ch_[ch].page : 0xFF;
  }
  const bool second = port >= 0xC0;
  const int ctl = second ? 1 : 0;
  // The second controller's registers lie two ports apart: 0xC4 gives register 2, the address of
  // channel 5.
  const unsigned reg = second ? (port - 0xC0) >> 1 : port;  // 0..15 in the 8-bit layout
  if (reg < 8) {
    const int ch = ctl * 4 + int(reg >> 1);
    const uint16_t v = (reg & 1) ? ch_[ch].count : ch_[ch].addr;
    const bool high = flipflop_[ctl];
    flipflop_[ctl] = !flipflop_[ctl];
    return static_cast<uint8_t>(high ? v >> 8 : v);
  }
  if (reg == 8) {  // status: terminal counts (cleared by the read), no requests
    const uint8_t s = status_[ctl];
    status_[ctl] = 0;
    return s;
  }
  return 0xFF;
}

void Dma::Out8(uint16_t port, uint8_t value) {
  if (port >= 0x80 && port <= 0x8F) {
    const int ch = ChannelOfPage(port);
    if (ch >= 0) ch_[ch].page = value;
    return;
  }
  const bool second = port >= 0xC0;
  const int ctl = second ? 1 : 0;
  const unsigned reg = second ? (port - 0xC0) >> 1 : port;
  if (reg < 8) {
    const int ch = ctl * 4 + int(reg >> 1);
    Channel& c = ch_[ch];
    const bool high = flipflop_[ctl];
    flipflop_[ctl] = !flipflop_[ctl];
    uint16_t& base = (reg & 1) ? c.base_count : c.base_addr;
    uint16_t& cur = (reg & 1) ? c.count : c.addr;
    // Each byte replaces half of the base, and the current value follows at once: over 0x1234,
    // writing 0x78 then 0x56 gives 0x1278, then 0x5678.
    base = high ? static_cast<uint16_t>((base & 0x00FF) | (value << 8))
                : static_cast<uint16_t>((base & 0xFF00) | value);
    cur = base;
    done_[ch] = false;
    return;
  }
  switch (reg) {
    case 10: {  // single mask
      const int ch = ctl * 4 + (value & 3);
      ch_[ch].masked = (value & 4) != 0;
      break;
    }
    case 11: {  // mode
      const int ch = ctl * 4 + (value & 3);
      ch_[ch].mode = value;
      break;
    }
    case 12: flipflop_[ctl] = false; break;
    case 13:  // master clear
      flipflop_[ctl] = false;
      status_[ctl] = 0;
      for (int i = 0; i < 4; ++i) ch_[ctl * 4 + i].masked = true;
      break;
    case 14:  // clear all masks
      for (int i = 0; i < 4; ++i) ch_[ctl * 4 + i].masked = false;
      break;
    case 15:  // write all masks
      for (int i = 0; i < 4; ++i) ch_[ctl * 4 + i].masked = (value >> i) & 1;
      break;
    default: break;
  }
}

Dma& Dmas() {
  static Dma dma;
  return dma;
}

}  // namespace machine
