// The ISA port bus: devices claim port ranges; an unclaimed port reads 0xFF
// and ignores writes. Each access costs one bus cycle of machine time (1 us
// in headless mode) and ends in an interrupt window.
#pragma once
#include <cstdint>

struct PortWrite;

namespace machine {

// Write runs repeated over consecutive numbers (see outp_run_fill): run k
// carries first + k in writes[low] (bits 0..15) and writes[high] (bits
// 16..23), its last access writes values[k] (or value when values is null),
// and it starts at first_us + k * period, its accesses one bus cycle apart.
// With numbers, run k carries numbers[k] instead of first + k; with read,
// its last access is a read into read[k].
struct PortFill {
  const PortWrite* writes;
  int count, low, high;
  uint32_t first, times;
  int value;
  const uint8_t* values;
  uint64_t first_us;
  unsigned period;
  const uint32_t* numbers;
  uint8_t* read;
};

}  // namespace machine

namespace machine {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t In8(uint16_t port) = 0;
  virtual void Out8(uint16_t port, uint8_t value) = 0;
  // A 16-bit access; by default the two byte ports in order, low byte first.
  virtual uint16_t In16(uint16_t port);
  virtual void Out16(uint16_t port, uint16_t value);
  // A run of writes and one access of port (value: the byte to write, or -1
  // for a read), served at once as if the accesses had come one by one, the
  // first at the current time and the last at last_us, with nothing else
  // between. Returns the byte read (for a write: anything but -1), or -1
  // having changed nothing when the device cannot: the run is not one it
  // knows, or one of those accesses would have made it do more than the run's
  // own effect. By default it never can.
  virtual int ServeRun(const PortWrite* writes, int count, uint16_t port, int value, uint64_t last_us);
  // Serves as many of the fill's runs, from the first, as it can in one step
  // and returns how many (0: none, nothing changed). By default none.
  virtual uint32_t ServeFill(const PortFill& fill, uint16_t port);
  // Whether reading port has no effect and gives the same value (*value)
  // until the next event or platform call. By default not.
  virtual bool StableRead(uint16_t port, uint8_t* value);
  // Whether nothing of the device's own (a frame due, a transfer) happens
  // before until_us (virtual time; live: now). By default not.
  virtual bool QuietUntil(uint16_t port, uint64_t until_us);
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
  int ServeRun(const PortWrite* writes, int count, uint16_t port, int value, uint64_t last_us) {
    PortDevice* d = table_[port];
    return d ? d->ServeRun(writes, count, port, value, last_us) : -1;
  }
  uint32_t ServeFill(const PortFill& fill, uint16_t port) {
    PortDevice* d = table_[port];
    return d ? d->ServeFill(fill, port) : 0;
  }
  bool QuietUntil(uint16_t port, uint64_t until_us) {
    PortDevice* d = table_[port];
    return d && d->QuietUntil(port, until_us);
  }
  bool StableRead(uint16_t port, uint8_t* value) {
    PortDevice* d = table_[port];
    if (d) return d->StableRead(port, value);
    *value = 0xFF;
    return true;
  }

 private:
  PortDevice* table_[65536] = {};
};

// The one bus of the machine; inline so that a port access is a table look-up.
extern PortBus bus_instance;
inline PortBus& Bus() { return bus_instance; }

}  // namespace machine
