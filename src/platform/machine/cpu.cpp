// The processor as the editor sees it: port instructions, the interrupt
// flag, the vector table and interrupt delivery at windows.
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/machine/bus.h"
#include "platform/machine/cpu_internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/pic.h"
#include "platform/pc.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace machine {

bool interrupt_flag = true;

namespace {

InterruptHandler vectors[256];
int current_vector = -1;

// What the BIOS leaves in the vectors of the hardware interrupts: end the
// interrupt so that the line can interrupt again.
void BiosIrqHandler() {
  const int v = current_vector;
  if (v >= 0x70 && v < 0x78) outp(0xA0, 0x20);
  outp(0x20, 0x20);
}

// IRQ 9 is where the ISA bus's IRQ 2 pin arrives on an AT; the BIOS ends it at
// the slave and hands it on to INT 0Ah, the vector of the old IRQ 2.
void BiosIrq9Handler() {
  outp(0xA0, 0x20);
  const int saved = current_vector;
  current_vector = 0x0A;
  if (vectors[0x0A]) vectors[0x0A]();
  current_vector = saved;
}

void Iret() {}

}  // namespace

void CpuReset() {
  interrupt_flag = true;
  current_vector = -1;
  for (auto& v : vectors) v = Iret;
  for (int i = 0x08; i < 0x10; ++i) vectors[i] = BiosIrqHandler;
  for (int i = 0x70; i < 0x78; ++i) vectors[i] = BiosIrqHandler;
  vectors[0x71] = BiosIrq9Handler;
}

Pic* const cpu_pics = &Pics();

// Nesting is the hardware's: a handler that sets the flag again can be
// interrupted by a line of higher priority; the 8259's in-service bits
// bound the depth.
void DeliverInterrupts() {
  for (;;) {
    if (!interrupt_flag) break;
    const int v = Pics().Acknowledge();
    if (v < 0) break;
    // Interrupt entry clears the flag; iret puts back the one we had (set).
    interrupt_flag = false;
    const int saved = current_vector;
    current_vector = v;
    if (vectors[v]) vectors[v]();
    current_vector = saved;
    interrupt_flag = true;
  }
}

}  // namespace machine

using machine::BusCycle;
using machine::InterruptWindow;

int inp(unsigned port) {
  const uint8_t v = machine::Bus().In8(static_cast<uint16_t>(port));
  BusCycle();
  InterruptWindow();
  return v;
}

int outp(unsigned port, int value) {
  machine::Bus().Out8(static_cast<uint16_t>(port), static_cast<uint8_t>(value));
  BusCycle();
  InterruptWindow();
  return value;
}

unsigned inpw(unsigned port) {
  const uint16_t v = machine::Bus().In16(static_cast<uint16_t>(port));
  BusCycle();
  InterruptWindow();
  return v;
}

unsigned outpw(unsigned port, unsigned value) {
  machine::Bus().Out16(static_cast<uint16_t>(port), static_cast<uint16_t>(value));
  BusCycle();
  InterruptWindow();
  return value;
}

void disable() { machine::interrupt_flag = false; }

void enable() {
  machine::interrupt_flag = true;
  InterruptWindow();
}

unsigned SaveAndDisable() {
  const unsigned was = machine::interrupt_flag ? 1u : 0u;
  machine::interrupt_flag = false;
  return was;
}

void RestoreInterrupts(unsigned saved) {
  machine::interrupt_flag = saved != 0;
  if (machine::interrupt_flag) InterruptWindow();
}

namespace {

// Whether a run of count writes and one access may be offered to its device
// as one step: in virtual time no event may fall due at the windows between
// the accesses (the last access's window, which may run events, is kept).
inline bool RunMayBeOne(int count) {
  return !machine::virtual_clock || machine::virtual_now_us + static_cast<unsigned>(count) < machine::next_event_us;
}

inline uint64_t RunLastUs(int count) {
  return machine::virtual_clock ? machine::virtual_now_us + static_cast<unsigned>(count) : 0;
}

// After a run served in one step: a bus cycle per access, the last access's
// window with the flag clear (only events run there), then the window of the
// flag's restoring. The device never looks at the flag, so it is cleared
// only around those events.
inline void RunDone(int count) {
  if (machine::virtual_clock) {
    machine::virtual_now_us += static_cast<unsigned>(count) + 1;
    if (machine::virtual_now_us >= machine::next_event_us) {
      const unsigned saved = SaveAndDisable();
      machine::RunDueEvents();
      machine::interrupt_flag = saved != 0;
    }
  }
  if (machine::interrupt_flag) InterruptWindow();
}

void RunWrites(const PortWrite* writes, int count) {
  for (int i = 0; i < count; ++i) {
    if (writes[i].bytes == 2) outpw(writes[i].port, writes[i].value);
    else outp(writes[i].port, writes[i].value);
  }
}

// The accesses one by one, out of line: the one-step path stays short.
[[gnu::noinline]] int InRunOneByOne(const PortWrite* writes, int count, unsigned port) {
  const unsigned saved = SaveAndDisable();
  RunWrites(writes, count);
  const int v = inp(port);
  RestoreInterrupts(saved);
  return v;
}

[[gnu::noinline]] void OutRunOneByOne(const PortWrite* writes, int count, unsigned port, int value) {
  const unsigned saved = SaveAndDisable();
  RunWrites(writes, count);
  outp(port, value);
  RestoreInterrupts(saved);
}

}  // namespace

int inp_run(const PortWrite* writes, int count, unsigned port) {
  if (RunMayBeOne(count)) {
    const int v = machine::Bus().ServeRun(writes, count, static_cast<uint16_t>(port), -1, RunLastUs(count));
    if (v >= 0) {
      RunDone(count);
      return v;
    }
  }
  return InRunOneByOne(writes, count, port);
}

void outp_run(const PortWrite* writes, int count, unsigned port, int value) {
  if (RunMayBeOne(count) &&
      machine::Bus().ServeRun(writes, count, static_cast<uint16_t>(port), value & 0xFF, RunLastUs(count)) >= 0) {
    RunDone(count);
    return;
  }
  OutRunOneByOne(writes, count, port, value);
}

namespace {

// How many runs of `cycles` bus cycles each fit before the next event, all
// their windows before it but the last one's own; none while an interrupt
// waits to be delivered at the first window with the flag set.
uint64_t RunsBeforeEvent(uint64_t wanted, unsigned cycles) {
  using namespace machine;
  if (interrupt_flag && PicMaybePending()) return 0;
  if (!virtual_clock) return wanted;
  return next_event_us > virtual_now_us ? std::min<uint64_t>(wanted, (next_event_us - virtual_now_us) / cycles) : 0;
}

// The runs of a fill from `done` on, polled or not, each served in one step
// where the devices allow and one by one otherwise. Returns how many went out.
uint32_t Fill(unsigned pollPort, int stopValue, const PortWrite* writes, int count, int low, int high, uint32_t first,
              const uint8_t* values, uint32_t times, unsigned port, int value, const uint32_t* numbers = nullptr,
              uint8_t* read = nullptr) {
  using namespace machine;
  PortWrite w[8];
  if (count < 0 || count > 8 || low < 0 || low >= count || high < 0 || high >= count) return 0;
  for (int i = 0; i < count; ++i) w[i] = writes[i];
  const bool polled = pollPort <= 0xFFFF;
  const unsigned cycles = static_cast<unsigned>(count) + 1 + (polled ? 1 : 0);
  for (uint32_t done = 0; done < times;) {
    const uint64_t fit = RunsBeforeEvent(times - done, cycles);
    uint8_t seen = 0;
    // A polled port that cannot change reads alike at every run's poll.
    const bool quiet = fit && (!polled || (Bus().StableRead(static_cast<uint16_t>(pollPort), &seen) && seen != stopValue));
    PortFill f{w, count, low, high, first + done, static_cast<uint32_t>(fit), value,
               values ? values + done : nullptr, virtual_clock ? virtual_now_us + (polled ? 1 : 0) : 0, cycles,
               numbers ? numbers + done : nullptr, read ? read + done : nullptr};
    const uint32_t served = quiet ? Bus().ServeFill(f, static_cast<uint16_t>(port)) : 0;
    if (served) {
      done += served;
      // Every run's cycles; RunDone adds the last run's own accesses and their windows.
      if (virtual_clock) virtual_now_us += uint64_t(cycles) * served - static_cast<unsigned>(count) - 1;
      RunDone(count);
      continue;
    }
    if (polled && inp(pollPort) == stopValue) return done;
    const uint32_t number = numbers ? numbers[done] : first + done;
    w[low].value = static_cast<uint16_t>(number & 0xFFFF);
    w[high].value = static_cast<uint16_t>((number >> 16) & 0xFF);
    if (read) read[done] = static_cast<uint8_t>(inp_run(w, count, port));
    else outp_run(w, count, port, values ? values[done] : value);
    ++done;
  }
  return times;
}

}  // namespace

uint32_t PortQuietCycles(unsigned port, unsigned pollPort, int stopValue, uint32_t limit) {
  using namespace machine;
  if (interrupt_flag && PicMaybePending()) return 0;
  uint8_t seen = 0;
  if (!Bus().StableRead(static_cast<uint16_t>(pollPort), &seen) || seen == stopValue) return 0;
  uint64_t quiet = limit;
  if (virtual_clock) quiet = next_event_us > virtual_now_us ? std::min<uint64_t>(quiet, next_event_us - virtual_now_us) : 0;
  if (quiet && !Bus().QuietUntil(static_cast<uint16_t>(port), virtual_clock ? virtual_now_us + quiet : 0)) return 0;
  return static_cast<uint32_t>(quiet);
}

void outp_run_fill(const PortWrite* writes, int count, int low, int high, uint32_t first, uint32_t times,
                   unsigned port, int value) {
  Fill(0x10000, -1, writes, count, low, high, first, nullptr, times, port, value & 0xFF);
}

uint32_t outp_run_polled(unsigned pollPort, int stopValue, const PortWrite* writes, int count, int low, int high,
                         uint32_t first, const uint8_t* values, uint32_t times, unsigned port) {
  return Fill(pollPort & 0xFFFF, stopValue, writes, count, low, high, first, values, times, port, 0);
}

void inp_run_gather(const PortWrite* writes, int count, int low, int high, const uint32_t* numbers, uint32_t times,
                    unsigned port, uint8_t* out) {
  Fill(0x10000, -1, writes, count, low, high, 0, nullptr, times, port, 0, numbers, out);
}

bool InterruptsEnabled() { return machine::interrupt_flag; }

void cpu_pause() {
  if (machine::virtual_clock) {
    machine::AdvanceUs(1);
    return;
  }
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
  machine::RunDueEvents();
  InterruptWindow();
}

InterruptHandler getvect(int vector) { return machine::vectors[vector & 0xFF]; }

void setvect(int vector, InterruptHandler handler) { machine::vectors[vector & 0xFF] = handler; }

void ReleaseTimeSlice() { machine::HostIdle(); }

void delay(unsigned milliseconds) {
  using namespace machine;
  if (virtual_clock) {
    // A millisecond at a time, so that the host sees the program waiting.
    for (unsigned i = 0; i < milliseconds; ++i) {
      AdvanceUs(1000);
      HostPoll(PollKind::Delay);
    }
    HostPoll(PollKind::Delay);
    return;
  }
  const uint64_t end = NowUs() + uint64_t(milliseconds) * 1000;
  for (;;) {
    HostPoll(PollKind::Delay);
    const uint64_t now = NowUs();
    if (now >= end) break;
    const uint64_t left = end - now;
    std::this_thread::sleep_for(std::chrono::microseconds(left < 1000 ? left : 1000));
  }
}
