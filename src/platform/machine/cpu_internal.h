// Inside the machine: the interrupt window and the clock's state, shared by
// the CPU, the clock and the bus so that a port access stays a few compares.
#pragma once
#include <cstdint>

#include "platform/machine/pic.h"

namespace machine {

extern bool virtual_clock;
extern uint64_t virtual_now_us;
extern uint64_t next_event_us;
extern bool interrupt_flag;

void ClockReset(bool is_virtual);
void CpuReset();
void DeliverInterrupts();
// The machine's 8259 pair, reached without the function-local static's
// guard on every window.
extern Pic* const cpu_pics;
inline bool PicMaybePending() { return cpu_pics->MaybePending(); }
void RunDueEvents();

// An interrupt window: pending interrupts are delivered when the flag is set;
// in virtual time, events that fell due run here too.
inline void InterruptWindow() {
  if (interrupt_flag && PicMaybePending()) DeliverInterrupts();
  if (virtual_clock && virtual_now_us >= next_event_us) RunDueEvents();
}

// One ISA bus cycle.
inline void BusCycle() {
  if (virtual_clock) ++virtual_now_us;
}

}  // namespace machine
