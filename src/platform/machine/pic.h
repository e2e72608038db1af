// The two cascaded 8259 interrupt controllers (master 0x20/0x21, slave
// 0xA0/0xA1 on master line 2). Lines are edge-triggered: a rising level sets
// the request; an unmasked request not blocked by one in service is delivered
// at the next interrupt window with the flag set; EOI ends it. IRQ n goes to
// vector 8 + n (n < 8) or 0x70 + n - 8.
#pragma once
#include <atomic>
#include <cstdint>
#include "platform/machine/bus.h"

namespace machine {

class Pic : public PortDevice {
 public:
  Pic();
  void Reset();
  // Device side: the level of an IRQ line (0..15). Any thread may call it;
  // a rising edge is picked up by the editor's thread at its next window.
  void SetLineLevel(int line, bool high);
  void Pulse(int line) { SetLineLevel(line, true); SetLineLevel(line, false); }

  // Editor's thread: the vector to deliver now, or -1 (marks it in service).
  int Acknowledge();
  bool MaybePending() const {
    return (irr_ & ~imr_) != 0 || edges_.load(std::memory_order_relaxed) != 0;
  }
  uint16_t Masks() const { return imr_; }
  uint16_t InService() const { return isr_; }
  uint16_t Requests() const { return irr_; }

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;

 private:
  void Collect();
  uint16_t irr_ = 0, isr_ = 0, imr_ = 0;
  bool read_isr_[2] = {false, false};
  std::atomic<uint16_t> levels_{0};
  std::atomic<uint16_t> edges_{0};
};

Pic& Pics();

}  // namespace machine
