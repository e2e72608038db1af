// The card on the bus: its ports and registers, reset, the IRQ and DMA
// routing of its latches, DRAM DMA, the sampling ADC and its clock. The
// mixer is gf1_mix.cpp.
#include "platform/gf1/gf1_card.h"
#include "platform/gf1/gf1_card_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/machine/dma.h"
#include "platform/machine/machine.h"
#include "platform/machine/pic.h"
#include "platform/pc.h"

namespace machine::gf1 {

namespace {

// Latch codes to the PC's lines and channels. IRQ code 1 is the ISA bus's IRQ
// 2 pin, which an AT wires to line 9 (the BIOS hands it on to INT 0Ah).
constexpr int kIrqOfCode[8] = {-1, 9, 5, 3, 7, 11, 12, 15};
constexpr int kDmaOfCode[8] = {-1, 1, 3, 5, 6, 7, -1, -1};

bool IsVoiceRegister(uint8_t index) { return (index & 0x7F) <= 0x0D; }

}  // namespace

// A DRAM byte access served in one step leaves exactly what its five
// accesses leave: register 44 selected, the data latch empty, the address
// set, the byte moved. That holds only while the Sync() of each access would
// do nothing: no DRAM DMA or sampling running, and in virtual time no frame
// due up to the last access. Live, a catch-up at the first access is what
// five accesses in quick succession would have seen; the lock is then taken
// once for the whole access, which only hides states the audio thread never
// looks at. The virtual-time case stays a leaf: it is the one the editor's
// long loops of pokes run on.
inline bool Gf1Card::IsDramRun(const PortWrite* w, int count) const {
  const uint16_t select = static_cast<uint16_t>(base_ + 0x103);
  return count == 4 && w[0].port == select && w[0].value == 0x43 && w[0].bytes == 1 && w[1].port == select + 1 &&
         w[1].bytes == 2 && w[2].port == select && w[2].value == 0x44 && w[2].bytes == 1 && w[3].port == select + 2 &&
         w[3].bytes == 1;
}

inline int Gf1Card::ServeDramRun(const PortWrite* w, int count, int value, uint64_t last_us) {
  if (!IsDramRun(w, count)) return -1;
  const uint32_t addr = w[1].value | (static_cast<uint32_t>(w[3].value & 0x0F) << 16);
  if (threaded_ || !virtual_clock) return ServeDramRunLive(addr, value);
  if (((reg49_ | reg41_) & 1) || last_us >= next_due_us_) return -1;
  return DramRunEffect(addr, value);
}

inline int Gf1Card::DramRunEffect(uint32_t addr, int value) {
  reg_sel_ = 0x44;
  data_low_ = 0;
  dram_addr_ = addr;
  if (value < 0) return addr < dram_bytes_ ? dram_[addr] : 0;
  if (addr < dram_bytes_) dram_[addr] = static_cast<uint8_t>(value);
  return value;
}

// A fill is that access over consecutive addresses. In virtual time it stops
// short of the first run whose accesses reach a frame due; live, the whole
// fill is served under one lock after one catch-up.
uint32_t Gf1Card::ServeDramFill(const PortFill& f) {
  if (f.low != 1 || f.high != 3 || !IsDramRun(f.writes, f.count)) return 0;
  if (!f.numbers && (f.first >= kMaxDramBytes || f.times > kMaxDramBytes - f.first)) return 0;  // it would wrap
  uint32_t times = f.times;
  Guard g(this);
  if ((reg49_ | reg41_) & 1) return 0;
  if (threaded_ || !virtual_clock) {
    Sync();
  } else if (next_due_us_ != UINT64_MAX) {
    // Run k's last access comes at first_us + k * period + 4.
    const uint64_t last = static_cast<uint64_t>(f.count);
    if (f.first_us + last >= next_due_us_) return 0;
    times = static_cast<uint32_t>(std::min<uint64_t>(times, (next_due_us_ - f.first_us - last - 1) / f.period + 1));
  }
  reg_sel_ = 0x44;
  data_low_ = 0;
  if (f.numbers || f.read) {
    // Each address as the address registers take it: 16 bits and 4.
    uint32_t a = 0;
    for (uint32_t k = 0; k < times; ++k) {
      a = (f.numbers ? f.numbers[k] : f.first + k) & 0xFFFFF;
      if (f.read) f.read[k] = a < dram_bytes_ ? dram_[a] : 0;
      else if (a < dram_bytes_) dram_[a] = f.values ? f.values[k] : static_cast<uint8_t>(f.value);
    }
    dram_addr_ = a;
    return times;
  }
  const uint32_t end = std::min(f.first + times, dram_bytes_);
  if (f.first < end) {
    if (f.values) std::memcpy(&dram_[f.first], f.values, end - f.first);
    else std::memset(&dram_[f.first], f.value, end - f.first);
  }
  dram_addr_ = f.first + times - 1;
  return times;
}

bool Gf1Card::DramQuietUntil(uint64_t until_us) {
  Guard g(this);
  if ((reg49_ | reg41_) & 1) return false;
  return threaded_ || !virtual_clock || next_due_us_ >= until_us;
}

int Gf1Card::ServeDramRunLive(uint32_t addr, int value) {
  Guard g(this);
  if ((reg49_ | reg41_) & 1) return -1;
  Sync();
  return DramRunEffect(addr, value);
}

// A port of the card that DRAM peeks, pokes and register writes pound on,
// claimed on the bus by itself so that its accesses go straight to their
// handlers. The bus calls it only for its own port; other widths than the
// hot one take the card's general path, which decodes the same port alike.
template <int kOffset>
class Gf1Card::HotPort final : public PortDevice {
 public:
  explicit HotPort(Gf1Card* card) : card_(card) {}
  uint8_t In8(uint16_t port) override {
    if constexpr (kOffset == 0x107) return card_->InDram();
    return card_->In8(port);
  }
  void Out8(uint16_t port, uint8_t v) override {
    if constexpr (kOffset == 0x103) card_->OutSelect(v);
    else if constexpr (kOffset == 0x105) card_->OutDataHigh(v);
    else if constexpr (kOffset == 0x107) card_->OutDram(v);
    else card_->Out8(port, v);
  }
  uint16_t In16(uint16_t port) override { return card_->In16(port); }
  void Out16(uint16_t port, uint16_t v) override {
    if constexpr (kOffset == 0x104) card_->OutDataWord(v);
    else card_->Out16(port, v);
  }
  int ServeRun(const PortWrite* writes, int count, uint16_t port, int value, uint64_t last_us) override {
    (void)port;  // the bus calls this device only for its own port
    if constexpr (kOffset == 0x107) return card_->ServeDramRun(writes, count, value, last_us);
    return -1;
  }
  bool QuietUntil(uint16_t, uint64_t until_us) override {
    if constexpr (kOffset == 0x107) return card_->DramQuietUntil(until_us);
    return false;
  }
  uint32_t ServeFill(const PortFill& fill, uint16_t) override {
    if constexpr (kOffset == 0x107) return card_->ServeDramFill(fill);
    return 0;
  }

 private:
  Gf1Card* card_;
};

Gf1Card::Gf1Card(const MachineOptions& o)
    : base_(o.card_port),
      dram_bytes_(static_cast<uint32_t>(std::clamp(o.card_kb, 256, 1024)) * 1024u),
      dram_(kMaxDramBytes, 0) {
  // The hardware's law: (256 + m) * 2^(e - 24), exponent in bits 11-8 and
  // mantissa in bits 7-0 of the 12-bit volume; 0 is silence.
  gain_[0] = 0;
  for (int v = 1; v < 4096; ++v) gain_[v] = static_cast<float>(std::ldexp(256.0 + (v & 0xFF), (v >> 8) - 24));
  ResetChip();
  resampler_.Reset(MixRateHz(), kDeviceRateHz);
  clock_us_ = NowUs();
  next_due_us_ = clock_us_;
  Bus().Claim(base_, 0x10, this);
  Bus().Claim(static_cast<uint16_t>(base_ + 0x100), 0x08, this);
  hot_[0] = std::make_unique<HotPort<0x103>>(this);
  hot_[1] = std::make_unique<HotPort<0x104>>(this);
  hot_[2] = std::make_unique<HotPort<0x105>>(this);
  hot_[3] = std::make_unique<HotPort<0x107>>(this);
  constexpr uint16_t kHotOffsets[4] = {0x103, 0x104, 0x105, 0x107};
  for (int i = 0; i < 4; ++i) Bus().Claim(static_cast<uint16_t>(base_ + kHotOffsets[i]), 1, hot_[i].get());
}

Gf1Card::~Gf1Card() {
  if (irq_line_ >= 0 && irq_high_) Pics().SetLineLevel(irq_line_, false);
  Bus().Release(base_, 0x10, this);
  Bus().Release(static_cast<uint16_t>(base_ + 0x100), 0x08, this);
  constexpr uint16_t kHotOffsets[4] = {0x103, 0x104, 0x105, 0x107};
  for (int i = 0; i < 4; ++i) Bus().Release(static_cast<uint16_t>(base_ + kHotOffsets[i]), 1, hot_[i].get());
}

void Gf1Card::SetDeviceRate(uint32_t hz) {
  device_rate_ = hz;
  resampler_.Reset(MixRateHz(), device_rate_);
  if (!sink_ring_.empty()) sink_ring_.assign(device_rate_ * 2 * 2, 0);
}

void Gf1Card::SetClockMode(ClockMode mode) {
  mode_ = mode;
  threaded_ = mode == ClockMode::AudioCallback;
  idle_ = false;
  next_due_us_ = threaded_ || clock_held_ ? UINT64_MAX : NowUs();
  clock_us_ = NowUs();
  acc_ = 0;
  if (threaded_ && sink_ && sink_ring_.empty()) sink_ring_.assign(device_rate_ * 2 * 2, 0);
}

void Gf1Card::LoadImage(const std::vector<uint8_t>& bytes) {
  const size_t n = std::min<size_t>(bytes.size(), dram_bytes_);
  std::memcpy(dram_.data(), bytes.data(), n);
}

void Gf1Card::SetSink(audio::WavWriter* sink) {
  Wake();
  sink_ = sink;
  if (threaded_ && sink_ && sink_ring_.empty()) sink_ring_.assign(device_rate_ * 2 * 2, 0);
}

// ---- ports ---------------------------------------------------------------

uint8_t Gf1Card::In8(uint16_t port) {
  Guard g(this);
  Sync();
  switch (port - base_) {
    case 0x006: {  // IRQ status
      uint8_t s = 0;
      const uint32_t active_mask = active_ >= 32 ? 0xFFFFFFFFu : (1u << active_) - 1;
      if (wave_pending_ & active_mask) s |= 0x20;
      if (ramp_pending_ & active_mask) s |= 0x40;
      if (dram_tc_ || adc_tc_) s |= 0x80;
      return s;
    }
    case 0x008: case 0x009: case 0x00A: return 0;   // timers: idle
    case 0x100: case 0x101: return 0;               // MIDI: idle
    case 0x102: return voice_sel_;
    case 0x103: return reg_sel_;
    case 0x104: return static_cast<uint8_t>(ReadReg(reg_sel_, false));
    case 0x105: return static_cast<uint8_t>(ReadReg(reg_sel_, true) >> 8);
    case 0x107: return dram_addr_ < dram_bytes_ ? dram_[dram_addr_] : 0;
    default: return 0xFF;
  }
}

uint16_t Gf1Card::In16(uint16_t port) {
  if (port - base_ != 0x104) return PortDevice::In16(port);
  Guard g(this);
  Sync();
  return ReadReg(reg_sel_, true);
}

void Gf1Card::Out8(uint16_t port, uint8_t v) {
  Guard g(this);
  Sync();
  switch (port - base_) {
    case 0x000:
      mix_ = v;
      UpdateLine();
      break;
    case 0x00B:
      // Bit 6 of the last mix-control write chooses which latch this reaches.
      if (mix_ & 0x40) irq_latch_ = v; else dma_latch_ = v;
      UpdateLine();
      break;
    case 0x102: voice_sel_ = v & 0x1F; break;
    case 0x103: reg_sel_ = v; data_low_ = 0; break;
    case 0x104: data_low_ = v; break;
    case 0x105: WriteReg(reg_sel_, static_cast<uint16_t>(v << 8 | data_low_)); break;
    case 0x107:
      if (dram_addr_ < dram_bytes_) dram_[dram_addr_] = v;
      break;
    default: break;  // timers, MIDI, register control: nothing behind them
  }
}

void Gf1Card::Out16(uint16_t port, uint16_t v) {
  if (port - base_ != 0x104) {
    PortDevice::Out16(port, v);
    return;
  }
  Guard g(this);
  Sync();
  WriteReg(reg_sel_, v);
}

// The hot ports' handlers do what In8/Out8/Out16 do for their port; the
// DRAM address registers, written twice for every peek or poke, are set
// here without going through WriteReg's decode.
void Gf1Card::OutSelect(uint8_t v) {
  Guard g(this);
  Sync();
  reg_sel_ = v;
  data_low_ = 0;
}

void Gf1Card::OutDataWord(uint16_t v) {
  Guard g(this);
  Sync();
  if (reg_sel_ == 0x43) dram_addr_ = (dram_addr_ & 0xF0000) | v;
  else WriteReg(reg_sel_, v);
}

void Gf1Card::OutDataHigh(uint8_t v) {
  Guard g(this);
  Sync();
  if (reg_sel_ == 0x44) dram_addr_ = (dram_addr_ & 0xFFFF) | (static_cast<uint32_t>(v & 0x0F) << 16);
  else WriteReg(reg_sel_, static_cast<uint16_t>(v << 8 | data_low_));
}

void Gf1Card::OutDram(uint8_t v) {
  Guard g(this);
  Sync();
  if (dram_addr_ < dram_bytes_) dram_[dram_addr_] = v;
}

uint8_t Gf1Card::InDram() {
  Guard g(this);
  Sync();
  return dram_addr_ < dram_bytes_ ? dram_[dram_addr_] : 0;
}

// ---- registers -----------------------------------------------------------

uint16_t Gf1Card::ReadReg(uint8_t index, bool side_effects) {
  const Voice& v = voice_[voice_sel_];
  const uint32_t bit = 1u << voice_sel_;
  switch (index) {
    case 0x80: return static_cast<uint16_t>((v.ctrl | ((wave_pending_ & bit) ? 0x80 : 0)) << 8);
    case 0x81: return v.fc;
    case 0x82: return static_cast<uint16_t>((v.start >> 16) & 0x1FFF);
    case 0x83: return static_cast<uint16_t>(v.start);
    case 0x84: return static_cast<uint16_t>((v.end >> 16) & 0x1FFF);
    case 0x85: return static_cast<uint16_t>(v.end);
    case 0x86: return static_cast<uint16_t>(v.ramp_rate << 8);
    case 0x87: return static_cast<uint16_t>(v.ramp_start << 8);
    case 0x88: return static_cast<uint16_t>(v.ramp_end << 8);
    case 0x89: return static_cast<uint16_t>(v.vol << 4);
    case 0x8A: return static_cast<uint16_t>((v.pos >> 16) & 0x1FFF);
    case 0x8B: return static_cast<uint16_t>(v.pos);
    case 0x8C: return static_cast<uint16_t>(v.pan << 8);
    case 0x8D: return static_cast<uint16_t>((v.ramp_ctrl | ((ramp_pending_ & bit) ? 0x80 : 0)) << 8);
    case 0x8E: return static_cast<uint16_t>((0xC0 | (active_ - 1)) << 8);
    case 0x8F: {
      // Lowest voice first; the read clears both of its flags.
      const uint32_t active_mask = active_ >= 32 ? 0xFFFFFFFFu : (1u << active_) - 1;
      const uint32_t any = (wave_pending_ | ramp_pending_) & active_mask;
      if (!any) return 0xE0 << 8;
      const int n = __builtin_ctz(any);
      const uint32_t b = 1u << n;
      uint8_t r = static_cast<uint8_t>(n | 0x20);
      if (!(wave_pending_ & b)) r |= 0x80;
      if (!(ramp_pending_ & b)) r |= 0x40;
      if (side_effects) {
        wave_pending_ &= ~b;
        ramp_pending_ &= ~b;
        UpdateLine();
      }
      return static_cast<uint16_t>(r << 8);
    }
    case 0x41: {
      const uint8_t r = static_cast<uint8_t>((reg41_ & ~0x40) | (dram_tc_ ? 0x40 : 0));
      if (side_effects && dram_tc_) {
        dram_tc_ = false;
        UpdateLine();
      }
      return static_cast<uint16_t>(r << 8);
    }
    case 0x42: return reg42_;
    case 0x43: return static_cast<uint16_t>(dram_addr_);
    case 0x44: return static_cast<uint16_t>((dram_addr_ >> 16) << 8);
    case 0x45: return static_cast<uint16_t>(reg45_ << 8);
    case 0x46: return static_cast<uint16_t>(reg46_ << 8);
    case 0x47: return static_cast<uint16_t>(reg47_ << 8);
    case 0x48: return static_cast<uint16_t>(reg48_ << 8);
    case 0x49: {
      const uint8_t r = static_cast<uint8_t>((reg49_ & ~0x40) | (adc_tc_ ? 0x40 : 0));
      if (side_effects && adc_tc_) {
        adc_tc_ = false;
        UpdateLine();
      }
      return static_cast<uint16_t>(r << 8);
    }
    case 0x4C: return static_cast<uint16_t>(reg4c_ << 8);
    default: return 0;
  }
}

void Gf1Card::Wake() {
  if (!idle_) return;
  idle_ = false;
  clock_us_ = next_due_us_ = NowUs();
  acc_ = 0;
}

void Gf1Card::WriteReg(uint8_t index, uint16_t value) {
  // Only these can set a voice or a ramp going (or change the rate it runs at).
  if (index == 0x00 || index == 0x0D || index == 0x0E || index == 0x4C) Wake();
  const uint8_t b = static_cast<uint8_t>(value >> 8);  // 8-bit registers sit in the high byte
  if (IsVoiceRegister(index) && index < 0x80) {
    Voice& v = voice_[voice_sel_];
    const uint32_t bit = 1u << voice_sel_;
    switch (index) {
      case 0x00:
        v.ctrl = b & 0x7F;
        // Bit 7 written 0 clears the pending flag; bits 7 and 5 together force it.
        if ((b & 0xA0) == 0xA0) wave_pending_ |= bit; else wave_pending_ &= ~bit;
        UpdateLine();
        break;
      case 0x01: v.fc = value; break;
      case 0x02: v.start = (v.start & 0xFFFF) | (static_cast<uint32_t>(value & 0x1FFF) << 16); break;
      case 0x03: v.start = (v.start & ~0xFFFFu) | (value & 0xFFE0); break;
      case 0x04: v.end = (v.end & 0xFFFF) | (static_cast<uint32_t>(value & 0x1FFF) << 16); break;
      case 0x05: v.end = (v.end & ~0xFFFFu) | (value & 0xFFE0); break;
      case 0x06: v.ramp_rate = b; break;
      case 0x07: v.ramp_start = b; break;
      case 0x08: v.ramp_end = b; break;
      case 0x09: v.vol = static_cast<uint16_t>(value >> 4); break;
      case 0x0A: v.pos = (v.pos & 0xFFFF) | (static_cast<uint32_t>(value & 0x1FFF) << 16); break;
      case 0x0B: v.pos = (v.pos & ~0xFFFFu) | value; break;
      case 0x0C: v.pan = b & 0x0F; break;
      case 0x0D: {
        const bool was_running = !(v.ramp_ctrl & 3);
        v.ramp_ctrl = b & 0x7F;
        if (!was_running && !(v.ramp_ctrl & 3)) v.ramp_count = 0;
        if ((b & 0xA0) == 0xA0) ramp_pending_ |= bit; else ramp_pending_ &= ~bit;
        UpdateLine();
        break;
      }
    }
    return;
  }
  switch (index) {
    case 0x0E: SetActiveVoices((b & 0x1F) + 1); break;
    case 0x41:
      reg41_ = b;
      if (b & 1) TryDramDma();
      break;
    case 0x42:
      reg42_ = value;
      dma_addr_ = static_cast<uint32_t>(value) << 4;  // the sub-16-byte offset starts over
      break;
    case 0x43: dram_addr_ = (dram_addr_ & 0xF0000) | value; break;
    case 0x44: dram_addr_ = (dram_addr_ & 0xFFFF) | (static_cast<uint32_t>(b & 0x0F) << 16); break;
    case 0x45: reg45_ = b; break;
    case 0x46: reg46_ = b; break;
    case 0x47: reg47_ = b; break;
    case 0x48: reg48_ = b; break;
    case 0x49: {
      const bool was = reg49_ & 1;
      reg49_ = b & ~0x40;
      if ((b & 1) && !was) StartAdc(NowUs());
      if (!(b & 1)) adc_have_ = 0;
      break;
    }
    case 0x4C: WriteReset(b); break;
    default: break;
  }
}

void Gf1Card::WriteReset(uint8_t v) {
  // Writing bit 0 = 0 holds the chip in reset; the write that leaves reset
  // runs it with the DAC and the voice IRQs still off, so drivers write 1 then 7.
  if (!(v & 1)) {
    ResetChip();
    reg4c_ = 0;
  } else if (!(reg4c_ & 1)) {
    reg4c_ = 1;
  } else {
    reg4c_ = v & 0x07;
  }
  UpdateLine();
}

void Gf1Card::ResetChip() {
  for (Voice& v : voice_) {
    v.ctrl = 3;
    v.ramp_ctrl = 3;
    v.vol = 0;
    v.pan = 7;
    v.ramp_count = 0;
  }
  wave_pending_ = ramp_pending_ = 0;
  reg41_ = reg45_ = reg46_ = reg47_ = reg49_ = 0;
  dram_tc_ = adc_tc_ = false;
  adc_have_ = 0;
  SetActiveVoices(14);
}

void Gf1Card::SetActiveVoices(int n) {
  // Counts below 14 run as 14: the mix rate never goes above 44.1 kHz.
  active_ = std::clamp(n, 14, 32);
  if (mode_ == ClockMode::MachineTime && !clock_held_) next_due_us_ = clock_us_;  // recompute at the next sync
  resampler_.SetInputRate(kMasterHz / active_);
  UpdateLine();
}

uint32_t Gf1Card::MixRateHz() { return kMasterHz / active_; }

int Gf1Card::ActiveVoices() { return active_; }

// ---- IRQ and DMA routing -------------------------------------------------

int Gf1Card::IrqLine() const {
  if (!(mix_ & 0x08)) return -1;  // latches not enabled: nothing reaches the bus
  return kIrqOfCode[irq_latch_ & 7];
}

int Gf1Card::DramChannel() const {
  if (!(mix_ & 0x08)) return -1;
  return kDmaOfCode[dma_latch_ & 7];
}

int Gf1Card::AdcChannel() const {
  if (!(mix_ & 0x08)) return -1;
  if (dma_latch_ & 0x40) return kDmaOfCode[dma_latch_ & 7];  // both on the first channel
  return kDmaOfCode[(dma_latch_ >> 3) & 7];
}

void Gf1Card::UpdateLine() {
  const int line = IrqLine();
  const uint32_t active_mask = active_ >= 32 ? 0xFFFFFFFFu : (1u << active_) - 1;
  const bool voices = (reg4c_ & 0x04) && ((wave_pending_ | ramp_pending_) & active_mask);
  const bool want = line >= 0 && (voices || dram_tc_ || adc_tc_);
  if (line != irq_line_) {
    if (irq_line_ >= 0 && irq_high_) Pics().SetLineLevel(irq_line_, false);
    irq_line_ = line;
    irq_high_ = false;
  }
  // The PIC sees edges: the line stays up while anything is pending and
  // drops only when everything is cleared, so the next event is a new edge.
  if (irq_line_ >= 0 && want != irq_high_) {
    Pics().SetLineLevel(irq_line_, want);
    irq_high_ = want;
  }
}

void Gf1Card::TryDramDma() {
  if (!(reg41_ & 1)) return;
  const int ch = DramChannel();
  if (ch < 0) return;
  Dma& dma = Dmas();
  if (!dma.Ready(ch)) return;
  const bool to_pc = reg41_ & 0x02;
  // 16-bit channels address the DRAM in words within a 256 KB bank.
  const bool word_addr = (reg41_ & 0x04) && dma.IsWordChannel(ch);
  const bool data16 = reg41_ & 0x40;
  const bool invert = reg41_ & 0x80;
  const uint32_t unit = dma.IsWordChannel(ch) ? 2 : 1;
  uint8_t buf[4096];
  bool tc = false;
  while (!tc) {
    const uint32_t left = dma.UnitsLeft(ch) * unit;
    if (left == 0) break;
    // The chunk's DRAM bytes are contiguous up to a wrap: the top of memory
    // for byte addressing, the end of the 256 KB bank for word addressing.
    uint32_t at, wrap_end;
    if (word_addr) {
      at = (dma_addr_ & 0xC0000) | ((dma_addr_ & 0x1FFFF) << 1);
      wrap_end = (at & 0xC0000) + 0x40000;
    } else {
      at = dma_addr_ & (kMaxDramBytes - 1);
      wrap_end = kMaxDramBytes;
    }
    size_t want = std::min<size_t>(left, sizeof buf);
    want = std::min<size_t>(want, wrap_end - at);  // the next chunk starts past the wrap
    // Inversion flips the sign bit of each byte, or of each word's high byte
    // (odd addresses) with 16-bit data.
    auto invert_run = [&](uint8_t* p, size_t n, uint32_t first) {
      if (!invert) return;
      if (!data16) {
        for (size_t j = 0; j < n; ++j) p[j] ^= 0x80;
      } else {
        for (size_t j = (first & 1) ? 0 : 1; j < n; j += 2) p[j] ^= 0x80;
      }
    };
    const size_t present = at < dram_bytes_ ? std::min<size_t>(want, dram_bytes_ - at) : 0;
    size_t got;
    if (to_pc) {
      std::memcpy(buf, dram_.data() + at, present);
      std::memset(buf + present, 0, want - present);  // absent DRAM reads 0
      invert_run(buf, want, at);
      got = dma.WriteMemory(ch, buf, want, &tc);
    } else {
      got = dma.ReadMemory(ch, buf, want, &tc);
      invert_run(buf, got, at);
      std::memcpy(dram_.data() + at, buf, std::min(got, present));  // absent DRAM drops writes
    }
    if (word_addr)
      dma_addr_ = (dma_addr_ & 0xC0000) | (((dma_addr_ & 0x1FFFF) + static_cast<uint32_t>(got / 2)) & 0x1FFFF);
    else
      dma_addr_ = (dma_addr_ + static_cast<uint32_t>(got)) & (kMaxDramBytes - 1);
    if (got == 0) break;
  }
  if (tc) {
    reg41_ &= ~0x01;
    if (reg41_ & 0x20) dram_tc_ = true;  // TC counts only with its IRQ enabled
    UpdateLine();
  }
}

// ---- sampling ------------------------------------------------------------

void Gf1Card::StartAdc(uint64_t now_us) {
  const uint64_t now_tick = now_us * kMasterHz / 1000000;
  // A restart right after terminal count keeps the sampling clock's phase, so
  // a ring recorded in pieces has no gaps.
  adc_next_tick_ = std::max(adc_next_tick_, now_tick + reg48_ + 2);
  adc_have_ = 0;
  if (!rolling_) {
    rolling_ = true;
    if (line_.Connected()) line_.Start(&adc_line_);
    if (mic_.Connected()) mic_.Start(&adc_mic_);
  }
}

audio::StereoF Gf1Card::AdcInput(double rate_hz) {
  // Every connected input moves on with each sample, switched on or not, as a
  // tape keeps playing whether or not the mixer lets it through.
  audio::StereoF line{}, mic{};
  if (line_.Connected()) {
    if (!adc_line_.started) line_.Start(&adc_line_);
    line = line_.Next(&adc_line_, rate_hz);
  }
  if (mic_.Connected()) {
    if (!adc_mic_.started) mic_.Start(&adc_mic_);
    mic = mic_.Next(&adc_mic_, rate_hz);
  }
  const bool line_on = !(mix_ & 0x01);
  bool mic_on = mix_ & 0x04;
  if (line_on && mic_on && mic_.SameSignalAs(line_)) mic_on = false;  // one signal, heard once
  audio::StereoF v{};
  if (line_on) v = line;
  if (mic_on) {
    v.l += mic.l;
    v.r += mic.r;
  }
  return v;
}

void Gf1Card::RunAdc(uint64_t now_us) {
  const uint64_t now_tick = now_us * kMasterHz / 1000000;
  const uint32_t period = reg48_ + 2u;
  // A thread that stalled for long does not get a flood of stale samples.
  if (now_tick > adc_next_tick_ + kMasterHz) adc_next_tick_ = now_tick - kMasterHz / 4;
  const int ch = AdcChannel();
  Dma& dma = Dmas();
  const double rate_hz = static_cast<double>(kMasterHz) / period;
  while (adc_next_tick_ <= now_tick && (reg49_ & 1)) {
    adc_next_tick_ += period;
    const audio::StereoF in = AdcInput(rate_hz);
    auto to_byte = [&](float x) {
      long s = std::lrint(x * 128.0f);
      s = std::clamp(s, -128L, 127L);
      uint8_t b = static_cast<uint8_t>(static_cast<int8_t>(s));
      if (reg49_ & 0x80) b ^= 0x80;  // unsigned data asked for
      return b;
    };
    uint8_t bytes[2];
    int n = 0;
    if (reg49_ & 0x02) {
      bytes[n++] = to_byte(in.l);
      bytes[n++] = to_byte(in.r);
    } else {
      bytes[n++] = to_byte((in.l + in.r) * 0.5f);
    }
    if (ch < 0) continue;
    const int unit = dma.IsWordChannel(ch) ? 2 : 1;
    for (int i = 0; i < n && (reg49_ & 1); ++i) {
      adc_bytes_[adc_have_++] = bytes[i];
      if (adc_have_ < unit) continue;
      adc_have_ = 0;
      if (!dma.Ready(ch)) continue;  // nobody takes it: the byte is lost
      bool tc = false;
      dma.WriteMemory(ch, adc_bytes_, static_cast<size_t>(unit), &tc);
      if (tc) {
        reg49_ &= ~0x01;  // the ADC stops at terminal count
        if (reg49_ & 0x20) adc_tc_ = true;
        UpdateLine();
      }
    }
  }
}

// ---- time ----------------------------------------------------------------

void Gf1Card::SyncSlow(uint64_t now) {
  if (now >= next_due_us_) CatchUp(now);
  if (reg49_ & 1) RunAdc(now);
  if (reg41_ & 1) TryDramDma();
}

void Gf1Card::Tick() {
  {
    Guard g(this);
    Sync();
  }
  DrainSink();
}

void Gf1Card::DrainSink() {
  std::vector<int16_t>& drained = drain_;
  drained.clear();
  {
    Guard g(this);
    if (threaded_ && sink_ && !sink_ring_.empty()) {
      while (sink_r_ != sink_w_) {
        const size_t end = sink_w_ > sink_r_ ? sink_w_ : sink_ring_.size();
        drained.insert(drained.end(), sink_ring_.begin() + static_cast<long>(sink_r_),
                       sink_ring_.begin() + static_cast<long>(end));
        sink_r_ = end % sink_ring_.size();
      }
    }
  }
  // The file is written outside the lock so that the audio thread never waits on the disk.
  if (!drained.empty()) sink_->Write(drained.data(), drained.size() / 2);
}

void Gf1Card::CatchUp(uint64_t now_us) {
  const uint64_t rate = MixRateHz();
  if (now_us > clock_us_) {
    acc_ += (now_us - clock_us_) * rate;
    clock_us_ = now_us;
  }
  uint64_t frames = acc_ / 1000000;
  acc_ %= 1000000;
  next_due_us_ = clock_us_ + (1000000 - acc_ + rate - 1) / rate;
  if (!sink_ && !tap_ && !AnythingRuns()) {
    // Silent frames nobody hears: stop counting until a register write.
    idle_ = true;
    next_due_us_ = UINT64_MAX;
    return;
  }
  while (frames > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(frames, kBlock));
    RenderBlock(n, block_);
    if (tap_) tap_->insert(tap_->end(), block_, block_ + 2 * n);
    if (sink_) PipeToSink(block_, n);
    frames -= n;
  }
}

bool Gf1Card::AnythingRuns() const {
  if ((reg4c_ & 0x03) != 0x03) return false;
  for (int i = 0; i < active_; ++i)
    if (!(voice_[i].ctrl & 3) || !(voice_[i].ramp_ctrl & 3)) return true;
  return false;
}

// ---- test hooks ----------------------------------------------------------

uint8_t Gf1Card::DramPeek(uint32_t addr) {
  Guard g(this);
  return addr < dram_bytes_ ? dram_[addr] : 0;
}

void Gf1Card::DramPoke(uint32_t addr, uint8_t v) {
  Guard g(this);
  if (addr < dram_bytes_) dram_[addr] = v;
}

void Gf1Card::RenderMixFrames(int16_t* lr, size_t frames) {
  Guard g(this);
  while (frames > 0) {
    const size_t n = std::min(frames, kBlock);
    RenderBlock(n, lr);
    lr += 2 * n;
    frames -= n;
  }
}

void Gf1Card::HoldClock(bool hold) {
  Guard g(this);
  idle_ = false;
  if (!hold && clock_held_ && mode_ == ClockMode::MachineTime) {
    // The time that passed while held is not owed: the card starts from now.
    clock_us_ = next_due_us_ = NowUs();
    acc_ = 0;
  }
  if (hold) next_due_us_ = UINT64_MAX;
  clock_held_ = hold;
}

void Gf1Card::SetOutputTap(std::vector<int16_t>* tap) {
  Guard g(this);
  Sync();  // frames owed so far belong to before the tap
  Wake();
  tap_ = tap;
}

}  // namespace machine::gf1
