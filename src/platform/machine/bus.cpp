/*
 * Supplies the fallback behaviour of port devices and the table updates that route a port to its
 * device.
 */
#include "platform/machine/bus.h"

namespace machine {

// Reading 0x34 and then 0x12 gives 0x1234. The cast wraps the second port from 0xFFFF to 0.
uint16_t PortDevice::In16(uint16_t port) {
  const uint8_t lo = In8(port);
  const uint8_t hi = In8(static_cast<uint16_t>(port + 1));
  return static_cast<uint16_t>(lo | (hi << 8));
}

void PortDevice::Out16(uint16_t port, uint16_t value) {
  Out8(port, static_cast<uint8_t>(value));
  Out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

int PortDevice::ServeRun(const PortWrite*, int, uint16_t, int, uint64_t) { return -1; }
uint32_t PortDevice::ServeFill(const PortFill&, uint16_t) { return 0; }
bool PortDevice::StableRead(uint16_t, uint8_t*) { return false; }
bool PortDevice::QuietUntil(uint16_t, uint64_t) { return false; }

// A later claim replaces an earlier one on the same port.
void PortBus::Claim(uint16_t first, unsigned count, PortDevice* device) {
  for (unsigned i = 0; i < count && first + i < 65536u; ++i) table_[first + i] = device;
}

// Ports since claimed by another device keep their new owner.
void PortBus::Release(uint16_t first, unsigned count, PortDevice* device) {
  for (unsigned i = 0; i < count && first + i < 65536u; ++i)
    if (table_[first + i] == device) table_[first + i] = nullptr;
}

PortBus bus_instance;

}  // namespace machine
