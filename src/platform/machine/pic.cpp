#include "platform/machine/pic.h"

namespace machine {

namespace {
// The ISA bus's IRQ 2 pin is wired to IRQ 9 on an AT (master line 2 carries
// the slave).
inline int BusLine(int line) { return line == 2 ? 9 : line; }
}  // namespace

// After the BIOS: timer, keyboard and the cascade open on the master; IRQ 9 open
// on the slave so that the old IRQ 2 still arrives; everything else masked.
Pic::Pic() : imr_(0xFDF8) {}

void Pic::Reset() {
  irr_ = isr_ = 0;
  imr_ = 0xFDF8;
  read_isr_[0] = read_isr_[1] = false;
  levels_ = 0;
  edges_ = 0;
}

void Pic::SetLineLevel(int line, bool high) {
  if (line < 0 || line > 15) return;
  const uint16_t bit = static_cast<uint16_t>(1u << BusLine(line));
  if (high) {
    const uint16_t old = levels_.fetch_or(bit);
    if (!(old & bit)) edges_.fetch_or(bit);
  } else {
    levels_.fetch_and(static_cast<uint16_t>(~bit));
  }
}

void Pic::Collect() {
  if (edges_.load(std::memory_order_relaxed)) irr_ |= edges_.exchange(0);
}

int Pic::Acknowledge() {
  Collect();
  // The slave's best request, if nothing in service on the slave blocks it.
  int slave_line = -1;
  const uint8_t s_req = static_cast<uint8_t>((irr_ >> 8) & ~(imr_ >> 8));
  const uint8_t s_isr = static_cast<uint8_t>(isr_ >> 8);
  for (int l = 0; l < 8; ++l) {
    if (s_isr & (1 << l)) break;
    if (s_req & (1 << l)) { slave_line = l; break; }
  }
  uint8_t m_req = static_cast<uint8_t>(irr_ & ~0x04);
  if (slave_line >= 0) m_req |= 0x04;
  m_req &= static_cast<uint8_t>(~imr_);
  const uint8_t m_isr = static_cast<uint8_t>(isr_);
  for (int l = 0; l < 8; ++l) {
    if (m_isr & (1 << l)) return -1;  // in service: blocks this level and all below it
    if (!(m_req & (1 << l))) continue;
    if (l == 2) {
      isr_ |= static_cast<uint16_t>(0x04 | (1u << (8 + slave_line)));
      irr_ &= static_cast<uint16_t>(~(1u << (8 + slave_line)));
      return 0x70 + slave_line;
    }
    isr_ |= static_cast<uint16_t>(1u << l);
    irr_ &= static_cast<uint16_t>(~(1u << l));
    return 0x08 + l;
  }
  return -1;
}

uint8_t Pic::In8(uint16_t port) {
  const int c = (port & 0x80) ? 1 : 0;
  const int shift = c * 8;
  if (port & 1) return static_cast<uint8_t>(imr_ >> shift);
  Collect();
  return static_cast<uint8_t>((read_isr_[c] ? isr_ : irr_) >> shift);
}

void Pic::Out8(uint16_t port, uint8_t value) {
  const int c = (port & 0x80) ? 1 : 0;
  const int shift = c * 8;
  if (port & 1) {  // OCW1: the mask
    imr_ = static_cast<uint16_t>((imr_ & ~(0xFF << shift)) | (value << shift));
    return;
  }
  if (value & 0x10) return;  // ICW1: the BIOS's programming stands; nothing re-initialises it
  if (value & 0x08) {        // OCW3
    if ((value & 0x02)) read_isr_[c] = (value & 0x01) != 0;
    return;
  }
  // OCW2: end of interrupt.
  const int cmd = value >> 5;
  if (cmd == 1) {  // non-specific: the highest-priority line in service
    for (int l = 0; l < 8; ++l) {
      const uint16_t bit = static_cast<uint16_t>(1u << (l + shift));
      if (isr_ & bit) { isr_ &= static_cast<uint16_t>(~bit); break; }
    }
  } else if (cmd == 3) {  // specific
    isr_ &= static_cast<uint16_t>(~(1u << ((value & 7) + shift)));
  }
}

Pic& Pics() {
  static Pic pic;
  return pic;
}

}  // namespace machine
