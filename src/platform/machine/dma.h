// The two 8237 DMA controllers: channels 0-3 move bytes, 4-7 words.
// Controller side: the ports (address, count, page, mask, mode, flip-flop,
// status). Device side: a device moves units through a channel and learns
// of terminal count; auto-initialise reloads the base address and count.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/machine/bus.h"

namespace machine {

class Dma : public PortDevice {
 public:
  Dma();
  void Reset();
  struct Channel {
    uint16_t base_addr = 0, base_count = 0, addr = 0, count = 0;
    uint8_t page = 0, mode = 0;
    bool masked = true;
  };

  // Device side. Ready: unmasked. The Move calls transfer up to max_bytes
  // (whole units; a 16-bit channel moves 2 bytes a unit), stop at terminal
  // count, set *tc when it was reached, and return the bytes moved.
  bool Ready(int ch) const { return !ch_[ch].masked; }
  bool IsWordChannel(int ch) const { return ch >= 4; }
  // Memory -> device (the channel is in "read from memory" mode).
  size_t ReadMemory(int ch, uint8_t* device_bytes, size_t max_bytes, bool* tc);
  // Device -> memory ("write to memory" mode).
  size_t WriteMemory(int ch, const uint8_t* device_bytes, size_t max_bytes, bool* tc);
  // Units left before terminal count (count + 1), 0 after it.
  uint32_t UnitsLeft(int ch) const;
  const Channel& State(int ch) const { return ch_[ch]; }
  uint32_t PhysicalAddress(int ch) const;   // of the next unit

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;

 private:
  size_t Move(int ch, uint8_t* dev, size_t max_bytes, bool to_memory, bool* tc);
  Channel ch_[8];
  bool flipflop_[2] = {false, false};
  uint8_t status_[2] = {0, 0};
  bool done_[8] = {};       // terminal count reached, not auto-initialised
};

Dma& Dmas();

}  // namespace machine
