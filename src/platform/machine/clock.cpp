// The machine's one clock, its event queue and the host hooks.
#include <chrono>
#include <cstdint>
#include <functional>
#include <queue>
#include <thread>
#include <vector>

#include "platform/machine/cpu_internal.h"
#include "platform/machine/machine.h"

namespace machine {

namespace {

struct Event {
  uint64_t when_us;
  uint64_t seq;
  std::function<void()> fn;
};
struct Later {
  bool operator()(const Event& a, const Event& b) const {
    return a.when_us != b.when_us ? a.when_us > b.when_us : a.seq > b.seq;
  }
};

std::priority_queue<Event, std::vector<Event>, Later> events;
uint64_t event_seq = 0;
bool running_events = false;
HostPollFn host_poll = nullptr;
std::chrono::steady_clock::time_point live_epoch = std::chrono::steady_clock::now();

// What one poll of the mouse or keyboard costs in virtual time: small, but
// enough that a loop of nothing but polls sees time pass.
constexpr uint64_t kPollCostUs = 10;

}  // namespace

bool virtual_clock = false;
uint64_t virtual_now_us = 0;
uint64_t next_event_us = UINT64_MAX;

void ClockReset(bool is_virtual) {
  virtual_clock = is_virtual;
  virtual_now_us = 0;
  live_epoch = std::chrono::steady_clock::now();
  events = {};
  next_event_us = UINT64_MAX;
  running_events = false;
  host_poll = nullptr;
}

uint64_t NowUs() {
  if (virtual_clock) return virtual_now_us;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - live_epoch)
                                   .count());
}

bool IsVirtualClock() { return virtual_clock; }

void At(uint64_t when_us, std::function<void()> fn) {
  events.push(Event{when_us, event_seq++, std::move(fn)});
  next_event_us = events.top().when_us;
}

void RunDueEvents() {
  if (running_events) return;  // an event's own port accesses must not run the queue again
  running_events = true;
  const uint64_t now = NowUs();
  while (!events.empty() && events.top().when_us <= now) {
    // Take it off the queue before running it: the event may schedule more.
    std::function<void()> fn = std::move(const_cast<Event&>(events.top()).fn);
    events.pop();
    next_event_us = events.empty() ? UINT64_MAX : events.top().when_us;
    fn();
  }
  next_event_us = events.empty() ? UINT64_MAX : events.top().when_us;
  running_events = false;
}

void AdvanceUs(uint64_t us) {
  if (!virtual_clock) return;
  const uint64_t target = virtual_now_us + us;
  // Step from event to event so that each one runs at its own time and the
  // interrupts it raises are delivered before time moves on.
  while (next_event_us <= target && !running_events) {
    if (next_event_us > virtual_now_us) virtual_now_us = next_event_us;
    RunDueEvents();
    InterruptWindow();
  }
  if (target > virtual_now_us) virtual_now_us = target;
  RunDueEvents();
  InterruptWindow();
}

void SetHostPoll(HostPollFn fn) { host_poll = fn; }

void HostPoll(PollKind kind) {
  if (virtual_clock) {
    if (kind != PollKind::Delay) AdvanceUs(kPollCostUs);
  } else {
    RunDueEvents();
  }
  if (host_poll) host_poll(kind);
  InterruptWindow();
}

void HostIdle() {
  if (virtual_clock) return;
  if (host_poll) host_poll(PollKind::Idle);
  RunDueEvents();
  InterruptWindow();
}

void IdleWait(uint64_t us) {
  if (virtual_clock) {
    AdvanceUs(us);
  } else {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
    RunDueEvents();
    InterruptWindow();
  }
}

}  // namespace machine
