// A drag in a live window (SDL's dummy video driver, the software renderer):
// the scroll bar's thumb follows a pointer that a user moves from another
// thread, each move within a frame, and the loop that follows it spends
// little of that time awake.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/graphics.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"
#include "ui/ui.h"

namespace {

using Clock = std::chrono::steady_clock;

ScrollBarData bar = {};
Control barControl = {10, 20, 0, 0, 9, ScrollBar, nullptr, &bar, NO_HOTKEY, nullptr};
std::vector<int64_t> changes_ns;
void Changed(int) { changes_ns.push_back(Clock::now().time_since_epoch().count()); }

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

TEST(ModalLive, AThumbDragFollowsEachMoveWithinAFrameAndSleepsBetween) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  MachineOptions o;
  o.card = false;
  o.scale = 1;
  machine::Start(o);
  int driver = VGA, mode = VGAHI;
  initgraph(&driver, &mode, "");
  SetUiPalette();
  ASSERT_EQ(MouseReset(), 1);
  MouseSetRange(0, 0, 640, 394);
  MouseShow();
  Uint32 window = 0;
  for (Uint32 id = 1; !window && id < 16; ++id)
    if (SDL_GetWindowFromID(id)) window = id;
  ASSERT_NE(window, 0u);
  // The main view's bar in a window at y 300: the thumb from about x 26 to 108, y 320 to 332.
  bar = {0, 1, 618, 12, 14, 100, 0, 0, 0, 0};
  ScreenWindow* w = OpenWindow(0, 300, 639, 100, 0, " ", &barControl, nullptr, nullptr);
  ASSERT_NE(w, nullptr);

  // The user: onto the thumb, down, then a move every 25 ms, then up.
  std::vector<int64_t> moves_ns;
  std::atomic<bool> released{false};
  auto push = [window](Uint32 type, int x) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = window;
      e.motion.x = x;
      e.motion.y = 326;
    } else {
      e.button.windowID = window;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = x;
      e.button.y = 326;
    }
    SDL_PushEvent(&e);
  };
  std::thread user([&] {
    push(SDL_MOUSEMOTION, 40);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    push(SDL_MOUSEBUTTONDOWN, 40);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 1; i <= 24; ++i) {
      moves_ns.push_back(Clock::now().time_since_epoch().count());
      push(SDL_MOUSEMOTION, 40 + 10 * i);
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    push(SDL_MOUSEBUTTONUP, 280);
    released = true;
  });
  // The editor: its event loop, a pass a refresh until the drag is over.
  changes_ns.clear();
  const double cpu0 = ThreadCpuSeconds();
  const auto t0 = Clock::now();
  const auto give_up = t0 + std::chrono::seconds(3);
  while ((!released || MouseLeftPressed()) && Clock::now() < give_up) {
    RunEventLoop(w, Changed);
    ReleaseTimeSlice();
  }
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = ThreadCpuSeconds() - cpu0;
  user.join();

  ASSERT_EQ(moves_ns.size(), 24u);
  std::vector<double> waits_ms;
  for (int64_t m : moves_ns) {
    auto seen = std::lower_bound(changes_ns.begin(), changes_ns.end(), m);
    ASSERT_NE(seen, changes_ns.end()) << "a move the thumb never followed";
    waits_ms.push_back((double)(*seen - m) / 1e6);
  }
  std::sort(waits_ms.begin(), waits_ms.end());
  EXPECT_LT(waits_ms[waits_ms.size() / 2], 1000.0 / 60) << "median ms from a move to the thumb following it";
  EXPECT_GT(bar.value, 20);
  EXPECT_LT(cpu, 0.3 * wall) << "the drag's loop spun";
  CloseWindow(w);
  closegraph();
  machine::Stop();
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("SDL_RENDER_DRIVER");
}

}  // namespace
