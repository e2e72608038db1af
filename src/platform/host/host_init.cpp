// The host layer: the live SDL window or the headless run, the input script
// on either, the bound on a headless run's virtual time, and the window's
// close request.
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/host_internal.h"
#include "platform/host/script.h"
#include "platform/machine/layers.h"
#include "platform/machine/machine.h"

namespace machine {

namespace {

bool live = false;
void (*close_handler)() = nullptr;
void (*forced_end_handler)() = nullptr;
bool closed_once = false;
uint64_t last_close_us = 0;
double time_limit_s = 600;

// A second close this soon after the first ends the program even when the
// editor did not quit: the window can always be closed.
constexpr uint64_t kForceCloseWindowUs = 3000000;

// Termination signals, counted by the handler and taken on the machine's
// thread at its next poll. Their 3 s are the user's, not the virtual clock's.
std::atomic<int> close_signals{0};
int close_signals_taken = 0;
bool signals_installed = false;
bool signalled_once = false;
uint64_t last_signal_us = 0;

void OnCloseSignal(int) { close_signals.fetch_add(1, std::memory_order_relaxed); }

uint64_t RealUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// A forced end that is due waits for the program's next keyboard poll,
// where it looks for its user's next key: a command under way (an effect, a
// load, a hold) finishes first, and the rescue file sees the state after it.
bool end_due = false;
bool ending = false;

void CloseRequested(uint64_t now_us, bool& once, uint64_t& last_us) {
  // The forced end writes a rescue file and so polls the host itself: a
  // further close arriving meanwhile must not start a second forced end
  // inside the first.
  if (end_due) return;
  if (!close_handler || (once && now_us - last_us < kForceCloseWindowUs)) {
    // Outside the editor's loop there is nothing to finish.
    if (!forced_end_handler) std::exit(0);
    end_due = true;
    return;
  }
  once = true;
  last_us = now_us;
  close_handler();
}

void TakeDueEnd(PollKind kind) {
  if (!end_due || ending || kind != PollKind::Keyboard) return;
  ending = true;
  if (forced_end_handler) forced_end_handler();
  std::exit(0);
}

void HeadlessPoll(PollKind kind) {
  while (close_signals_taken < close_signals.load(std::memory_order_relaxed)) {
    ++close_signals_taken;
    CloseRequested(RealUs(), signalled_once, last_signal_us);
  }
  TakeDueEnd(kind);
}

void LivePoll(PollKind kind) {
  LiveHostPoll(kind);
  TakeDueEnd(kind);
}

void InstallCloseSignals(bool on) {
  if (on == signals_installed) return;
  signals_installed = on;
  std::signal(SIGTERM, on ? OnCloseSignal : SIG_DFL);
  std::signal(SIGINT, on ? OnCloseSignal : SIG_DFL);
}

void TimeLimitReached() {
  std::fprintf(stderr, "tonekiln: time limit of %g s reached\n", time_limit_s);
  std::fflush(stderr);
  std::exit(3);
}

}  // namespace

void HostInit(const MachineOptions& o) {
  HostStop();
  close_handler = nullptr;
  forced_end_handler = nullptr;
  InstallCloseSignals(false);
  signalled_once = false;
  closed_once = false;
  last_close_us = 0;
  end_due = ending = false;
  time_limit_s = o.time_limit_s;

  if (o.headless) {
    // Polls cost virtual time in the clock itself; only signals to take here.
    SetHostPoll(HeadlessPoll);
    if (o.time_limit_s > 0)
      At(static_cast<uint64_t>(std::llround(o.time_limit_s * 1e6)), TimeLimitReached);
  } else {
    LiveHostStart(o);
    SetHostPoll(LivePoll);
    live = true;
  }

  if (!o.script.empty()) {
    std::vector<ScriptStep> steps;
    std::string why;
    // The launcher has checked the script already; it can only fail here when
    // the file changed in between, and then the run goes on without it.
    if (LoadScriptFile(o.script, &steps, &why)) ScriptRun(steps, o.snapshots_dir);
    else std::fprintf(stderr, "tonekiln: script not run: %s\n", why.c_str());
  }
}

void HostStop() {
  ScriptCancel();
  if (live) {
    live = false;
    LiveHostStop();
  }
}

void SetCloseRequestHandler(void (*handler)()) {
  close_handler = handler;
  if (!live) InstallCloseSignals(handler != nullptr);
}

void SetForcedEndHandler(void (*handler)()) { forced_end_handler = handler; }

void EndForLostDisplay() {
  if (end_due) return;
  std::fprintf(stderr, "tonekiln: the display is gone; ending as at a forced close\n");
  std::fflush(stderr);
  if (!forced_end_handler) std::exit(1);
  end_due = true;
}

void RequestClose() { CloseRequested(NowUs(), closed_once, last_close_us); }

}  // namespace machine

int EndRequested() { return machine::end_due ? 1 : 0; }
