// The ISA port bus: devices claim port ranges; an unclaimed port reads 0xFF
// and ignores writes. Each access costs one bus cycle of machine time (1 us
// in headless mode) and ends in an interrupt window.
#pragma once
#include <cstdint>

namespace machine {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t In8(uint16_t port) = 0;
  virtual void Out8(uint16_t port, uint8_t value) = 0;
  // A 16-bit access; by default the two byte ports in order, low byte first.
  virtual uint16_t In16(uint16_t port);
  virtual void Out16(uint16_t port, uint16_t value);
};

class PortBus {
 public:
  void Claim(uint16_t first, unsigned count, PortDevice* device);
  void Release(uint16_t first, unsigned count, PortDevice* device);
  PortDevice* DeviceAt(uint16_t port) const { return table_[port]; }

  uint8_t In8(uint16_t port) { PortDevice* d = table_[port]; return d ? d->In8(port) : 0xFF; }
  void Out8(uint16_t port, uint8_t v) { if (PortDevice* d = table_[port]) d->Out8(port, v); }
  uint16_t In16(uint16_t port) { PortDevice* d = table_[port]; return d ? d->In16(port) : 0xFFFF; }
  void Out16(uint16_t port, uint16_t v) { if (PortDevice* d = table_[port]) d->Out16(port, v); }

 private:
  PortDevice* table_[65536] = {};
};

// The one bus of the machine; inline so that a port access is a table look-up.
extern PortBus bus_instance;
inline PortBus& Bus() { return bus_instance; }

}  // namespace machine
