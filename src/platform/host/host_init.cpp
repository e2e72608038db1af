// The host layer: the live SDL window or the headless run, the input script
// on either, the bound on a headless run's virtual time, and the window's
// close request.
#include <cmath>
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
bool closed_once = false;
uint64_t last_close_us = 0;
double time_limit_s = 600;

// A second close this soon after the first ends the program even when the
// editor did not quit: the window can always be closed.
constexpr uint64_t kForceCloseWindowUs = 3000000;

void TimeLimitReached() {
  std::fprintf(stderr, "tonekiln: time limit of %g s reached\n", time_limit_s);
  std::fflush(stderr);
  std::exit(3);
}

}  // namespace

void HostInit(const MachineOptions& o) {
  HostStop();
  close_handler = nullptr;
  closed_once = false;
  last_close_us = 0;
  time_limit_s = o.time_limit_s;

  if (o.headless) {
    // Polls cost virtual time in the clock itself; nothing to pump here.
    SetHostPoll(nullptr);
    if (o.time_limit_s > 0)
      At(static_cast<uint64_t>(std::llround(o.time_limit_s * 1e6)), TimeLimitReached);
  } else {
    LiveHostStart(o);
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

void SetCloseRequestHandler(void (*handler)()) { close_handler = handler; }

void RequestClose() {
  const uint64_t now = NowUs();
  if (!close_handler || (closed_once && now - last_close_us < kForceCloseWindowUs)) std::exit(0);
  closed_once = true;
  last_close_us = now;
  close_handler();
}

}  // namespace machine
