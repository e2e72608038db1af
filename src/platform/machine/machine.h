// The emulated PC as a whole: its options, its clock, and the hooks through
// which the host (live SDL window or headless script) keeps it company.
//
// Thread rule: everything here belongs to the editor's thread, except
// NowUs() in live mode and Pic::SetLineLevel(), which the audio thread may call.
#pragma once
#include <cstdint>
#include <functional>
#include "platform/machine/options.h"

// The editor's entry point (the program's own main), called by the launcher.
int EditorMain(int argc, char** argv);

namespace machine {

const MachineOptions& Options();
// Builds every device from the options; the editor may then run.
void Start(const MachineOptions& options);
// Flushes sinks and closes host devices (also run at exit()).
void Stop();

// ---- time -------------------------------------------------------------
// Microseconds since power-on. Live: the host's monotonic clock. Headless:
// virtual time, advanced by port accesses (1 us each), delays, polls and waits.
uint64_t NowUs();
bool IsVirtualClock();
// Headless: let this much time pass (running due events). Live: no-op.
void AdvanceUs(uint64_t us);

// One-shot events on the machine's clock, run on the editor's thread at the
// next interrupt window or platform call once due.
void At(uint64_t when_us, std::function<void()> fn);
void RunDueEvents();
extern uint64_t next_event_us;     // UINT64_MAX when none

// ---- host hooks -------------------------------------------------------
enum class PollKind { Mouse, Keyboard, Delay, Retrace, Idle, Other };
// Called on every platform call: the host pumps its events, presents the
// picture, runs the script and, when the editor only polls, sleeps briefly.
using HostPollFn = void (*)(PollKind);
void SetHostPoll(HostPollFn fn);
void HostPoll(PollKind kind);
// The program has nothing more to do until something happens (it gives up
// its time slice). Live: the host waits for the next display refresh, input
// or a due event (PollKind::Idle). Headless: nothing at all, not even
// virtual time, so that a script runs the same with or without the hint.
void HostIdle();

// Waits until something may have changed (live: sleeps up to us; headless:
// advances virtual time by us). Used by blocking calls such as getch.
void IdleWait(uint64_t us);

}  // namespace machine
