// The PC as the editor's code sees it: I/O ports, the interrupt flag and
// vector table, conventional memory, and time.
//
// Everything here runs on the editor's thread. Interrupts are delivered only
// at interrupt windows: the end of every port access, every enable() or
// RestoreInterrupts() that sets the flag, every platform call (delay, mouse,
// keyboard, retrace poll) and cpu_pause().
#pragma once
#include <cstdint>

// I/O ports. Byte forms move the low 8 bits; word forms move 16 bits at
// once (a word access at port p is what the ISA bus does for p and p + 1).
int inp(unsigned port);
int outp(unsigned port, int value);          // returns value
unsigned inpw(unsigned port);
unsigned outpw(unsigned port, unsigned value);  // returns value

// A run of port accesses issued as one, for a select-then-access sequence:
// with the interrupt flag cleared (as by SaveAndDisable), the writes in
// order, then one access of port, then the flag restored (as by
// RestoreInterrupts). Bus cycles, interrupt windows and what every device sees
// are those of the single accesses; a device that owns all the ports may serve
// the whole run in one step when nothing else could observe the states
// between them (no event due, nothing of its own running), and the machine
// then advances its clock as the accesses would.
struct PortWrite {
  uint16_t port;
  uint16_t bytes;  // 1: as outp, 2: as outpw
  uint16_t value;
};
int inp_run(const PortWrite* writes, int count, unsigned port);
void outp_run(const PortWrite* writes, int count, unsigned port, int value);
// The same write run `times` times over (count at most 8), the k-th time with
// first + k as the number two of its writes carry: bits 0..15 in
// writes[low].value, bits 16..23 in writes[high].value (an address split over
// two index registers). As the runs one after another, interrupt windows
// between them included; the device may serve the stretches between events
// in one step.
void outp_run_fill(const PortWrite* writes, int count, int low, int high, uint32_t first, uint32_t times,
                   unsigned port, int value);
// The same with values[k] for the k-th run's last access, each run after a
// read of pollPort: it stops before the run whose read gives stopValue and
// returns how many runs went out (times when none stopped it). Stretches in
// which the polled port cannot change go in one step as well.
uint32_t outp_run_polled(unsigned pollPort, int stopValue, const PortWrite* writes, int count, int low, int high,
                         uint32_t first, const uint8_t* values, uint32_t times, unsigned port);
// The read run `times` times over, the k-th time carrying numbers[k] as
// outp_run_fill carries first + k, into out[k].
void inp_run_gather(const PortWrite* writes, int count, int low, int high, const uint32_t* numbers, uint32_t times,
                    unsigned port, uint8_t* out);
// How many bus cycles from now on nothing but the caller's own port accesses
// can happen (capped at limit): no event falls due, no interrupt waits to be
// delivered, the device at port has nothing of its own to do, and pollPort
// reads alike, not stopValue, until the next event. Within them the order of
// the caller's accesses to those two ports cannot be told apart.
uint32_t PortQuietCycles(unsigned port, unsigned pollPort, int stopValue, uint32_t limit);

// The processor's interrupt flag.
void disable();                     // cli
void enable();                      // sti; opens an interrupt window
unsigned SaveAndDisable();          // pushf; cli -> the previous flag (non-zero: was set)
void RestoreInterrupts(unsigned saved);  // popf: back to the flag SaveAndDisable returned
bool InterruptsEnabled();

// The CPU's pause inside a spin-wait: lets time pass and opens a window.
void cpu_pause();

// Interrupt vectors. A handler runs with the flag clear, as an interrupt
// entry leaves it; it returns as an iret does (the flag is restored).
typedef void (*InterruptHandler)();
InterruptHandler getvect(int vector);
void setvect(int vector, InterruptHandler handler);

// Conventional memory: an arena of (by default) 640 KB in which every byte has
// a 20-bit physical address. Every buffer handed to DMA must come from here.
void* farmalloc(unsigned long size_bytes);
void* farcalloc(unsigned long count, unsigned long size_bytes);
void farfree(void* block);
unsigned long coreleft();           // bytes between the top of the heap and the end of memory
unsigned long farcoreleft();        // the same
// Segment and offset of a conventional-memory pointer (normalised: offset < 16),
// so that FP_SEG(p) * 16 + FP_OFF(p) is its physical address. Pointers outside
// the arena give 0:0.
unsigned FP_SEG(const void* p);
unsigned FP_OFF(const void* p);

// Time.
void delay(unsigned milliseconds);  // waits, the machine going on meanwhile
// The multiplex interrupt's "release time slice" (INT 2Fh, AX 1680h): the
// program has nothing to do until something happens. Plain DOS ignores it;
// a host that shares the machine may wait here for the next picture, input
// or event. Live it opens an interrupt window; headless it does nothing.
void ReleaseTimeSlice();
// Whether the user forced the program's end (a second window close or
// termination signal within 3 s). The end comes at the program's next
// keyboard poll; a long calculation that polls no keys stops as its own
// stop key would stop it, so that the end does not wait for it.
int EndRequested();
