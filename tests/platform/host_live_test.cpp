// The live host's event path, on SDL's dummy video driver so that it
// runs without a display: window events become mouse, keys and a close
// request through the same code a real window uses.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

#include "platform/graphics.h"
#include "platform/host/host_internal.h"
#include "platform/keyboard.h"
#include "platform/machine/layers.h"
#include "platform/machine/machine.h"
#include "platform/mouse.h"
#include "platform/pc.h"

namespace {

int closes = 0;
void CountClose() { ++closes; }

class HostLive : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // No GL: the software renderer keeps the GPU drivers (and their
    // allocations at exit) out of the test.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    MachineOptions o;
    o.card = false;
    machine::Start(o);
    MouseRegs r{};
    int33(&r);
    for (Uint32 id = 1; !window_ && id < 16; ++id)
      if (SDL_GetWindowFromID(id)) window_ = id;
    ASSERT_NE(window_, 0u);
  }
  void TearDown() override {
    machine::Stop();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_RENDER_DRIVER");
  }

  // Polls as the editor does until the condition holds or a second passes.
  static bool PollUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) {
      machine::HostPoll(machine::PollKind::Mouse);
      if (done()) return true;
    }
    return false;
  }
  static MouseRegs Mouse() {
    MouseRegs r{};
    r.ax = 3;
    int33(&r);
    return r;
  }
  void Push(SDL_Event e) {
    e.common.timestamp = SDL_GetTicks();
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  // The user: after `after`, from another thread (at a moment the editor
  // does not choose), the left button goes down or up at (100, 100); when,
  // on the steady clock, goes to pushed_ns.
  std::thread LeftButtonLater(std::chrono::microseconds after, bool down, std::atomic<int64_t>* pushed_ns) const {
    const Uint32 window = window_;
    return std::thread([=] {
      std::this_thread::sleep_for(after);
      SDL_Event e{};
      e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.windowID = window;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = 100;
      e.button.y = 100;
      *pushed_ns = std::chrono::steady_clock::now().time_since_epoch().count();
      SDL_PushEvent(&e);
    });
  }

  Uint32 window_ = 0;
};

TEST_F(HostLive, PointerAndButtonsComeFromEventCoordinatesThroughTheMapping) {
  // A resized window: the picture at 2x with bars, at (60, 20).
  SDL_SetWindowSize(SDL_GetWindowFromID(window_), 1400, 1000);
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window_;
  e.motion.x = 60 + 201;
  e.motion.y = 20 + 101;
  Push(e);
  EXPECT_TRUE(PollUntil([] { return Mouse().cx == 100 && Mouse().dx == 50; }));

  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = window_;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.state = SDL_PRESSED;
  e.button.x = 60 + 641;
  e.button.y = 5;   // on the bar above the picture: its top edge
  Push(e);
  EXPECT_TRUE(PollUntil([] { return Mouse().bx == 2; }));
  EXPECT_EQ(Mouse().cx, 320);
  EXPECT_EQ(Mouse().dx, 0);

  e.type = SDL_MOUSEBUTTONUP;
  e.button.state = SDL_RELEASED;
  Push(e);
  EXPECT_TRUE(PollUntil([] { return Mouse().bx == 0; }));
}

TEST_F(HostLive, KeysReachTheBiosBufferAndPort60) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = window_;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = SDLK_ESCAPE;
  e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  Push(e);
  ASSERT_TRUE(PollUntil([] { return kbhit() != 0; }));
  EXPECT_EQ(inp(0x60), 0x01);
  EXPECT_EQ(bioskey(0), (SCAN_ESC << 8) | 27);
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  Push(e);
  EXPECT_TRUE(PollUntil([] { return inp(0x60) == 0x81; }));

  e = SDL_Event{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = window_;
  std::strcpy(e.text.text, "Hi!");
  Push(e);
  ASSERT_TRUE(PollUntil([] { return kbhit() != 0; }));
  EXPECT_EQ(getch(), 'H');
  EXPECT_EQ(getch(), 'i');
  EXPECT_EQ(getch(), '!');
  EXPECT_EQ(kbhit(), 0);
}

TEST_F(HostLive, AltEnterTogglesFullScreenAndTypesNothing) {
  SDL_Window* window = SDL_GetWindowFromID(window_);
  ASSERT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = window_;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = SDLK_RETURN;
  e.key.keysym.scancode = SDL_SCANCODE_RETURN;
  e.key.keysym.mod = KMOD_LALT;
  Push(e);
  EXPECT_TRUE(PollUntil([window] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0; }));
  Push(e);
  EXPECT_TRUE(PollUntil([window] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0; }));
  EXPECT_EQ(kbhit(), 0);
}

TEST_F(HostLive, ClosingTheWindowAsksTheEditor) {
  closes = 0;
  machine::SetCloseRequestHandler(CountClose);
  SDL_Event e{};
  e.type = SDL_QUIT;
  Push(e);
  EXPECT_TRUE(PollUntil([] { return closes == 1; }));
}

TEST_F(HostLive, PresentsOnlyWhenThePictureChangesAndAtMostOncePerRefresh) {
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "the host cursor stays out of the picture";
  int driver = VGA, mode = VGAHI;
  initgraph(&driver, &mode, "");
  auto pollFor = [](int ms, const std::function<void()>& each) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      each();
      machine::HostPoll(machine::PollKind::Mouse);
    }
  };
  pollFor(100, [] {});   // the switch to graphics goes out
  const uint64_t settled = machine::LivePresentCount();
  pollFor(200, [] {});
  EXPECT_EQ(machine::LivePresentCount(), settled) << "an unchanged picture is not presented again";
  // A change before every poll: presents follow the display's rate (60 Hz
  // on the dummy driver), not the polls.
  int colour = 0;
  pollFor(250, [&] { putpixel(5, 5, ++colour & 15); });
  const uint64_t shown = machine::LivePresentCount() - settled;
  EXPECT_GE(shown, 3u);
  EXPECT_LE(shown, 17u);
  EXPECT_GT(colour, 1000) << "the editor's polls are not held to the display's rate";
  closegraph();
}

TEST_F(HostLive, AnIdleEditorAnswersAClickWithinAFrame) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> waits_ms;
  for (int trial = 0; trial < 5; ++trial) {
    // Long enough without change for the idle sleep to begin.
    const auto idle = Clock::now() + std::chrono::milliseconds(150);
    while (Clock::now() < idle) machine::HostPoll(machine::PollKind::Mouse);
    std::atomic<int64_t> pushed_ns{0};
    std::thread user = LeftButtonLater(std::chrono::microseconds(3000 + 1500 * trial), trial % 2 == 0, &pushed_ns);
    const int want = trial % 2 ? 0 : 1;
    const bool seen = PollUntil([want] { return Mouse().bx == want; });
    const int64_t now_ns = Clock::now().time_since_epoch().count();
    user.join();
    ASSERT_TRUE(seen) << "trial " << trial;
    waits_ms.push_back((double)(now_ns - pushed_ns) / 1e6);
  }
  std::sort(waits_ms.begin(), waits_ms.end());
  EXPECT_LT(waits_ms[2], 1000.0 / 60) << "median wait in ms";
}

// CPU seconds of the calling thread: what it spent, not what it waited.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

TEST_F(HostLive, APlayingLoopRunsAtTheDisplaysRateAndStillAnswersAtOnce) {
  // The main loop while sound plays: every pass polls the mouse, moves a
  // play line and gives up its time slice. The passes, and the pictures, follow the refresh
  // (60 Hz on the dummy driver); the loop spends little of its time awake.
  int driver = VGA, mode = VGAHI;
  initgraph(&driver, &mode, "");
  setwritemode(XOR_PUT);
  using Clock = std::chrono::steady_clock;
  int x = 20, passes = 0;
  auto pass = [&] {
    machine::HostPoll(machine::PollKind::Mouse);
    line(x, 26, x, 284);
    x = 20 + (x - 19) % 600;
    line(x, 26, x, 284);
    ++passes;
    ReleaseTimeSlice();
  };
  for (auto end = Clock::now() + std::chrono::milliseconds(100); Clock::now() < end;) pass();
  const uint64_t presents0 = machine::LivePresentCount();
  passes = 0;
  const double cpu0 = ThreadCpuSeconds();
  const auto t0 = Clock::now();
  while (Clock::now() - t0 < std::chrono::milliseconds(500)) pass();
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = ThreadCpuSeconds() - cpu0;
  const uint64_t presents = machine::LivePresentCount() - presents0;
  EXPECT_GE(presents, 24u) << "a new picture every refresh";
  EXPECT_LE(presents, 32u);
  EXPECT_LE(passes, 40) << "a pass per refresh, not a spin";
  EXPECT_GE(passes, (int)presents - 1);
  EXPECT_LT(cpu, 0.5 * wall);

  // A click while the loop waits reaches it within the frame.
  std::atomic<int64_t> pushed_ns{0};
  std::thread user = LeftButtonLater(std::chrono::milliseconds(7), true, &pushed_ns);
  while (Mouse().bx != 1 && Clock::now() - t0 < std::chrono::seconds(2)) pass();
  const int64_t seen_ns = Clock::now().time_since_epoch().count();
  user.join();
  EXPECT_EQ(Mouse().bx, 1);
  EXPECT_LT((double)(seen_ns - pushed_ns) / 1e6, 1000.0 / 60) << "ms from the click to the loop seeing it";
  setwritemode(COPY_PUT);
  closegraph();
}

TEST_F(HostLive, WaitingForTheRetraceSleepsUntilItComes) {
  // A program that spins on bit 3 of the input status register, as the
  // sampling window does each pass: it leaves each wait inside a retrace,
  // one refresh after the last, without spending the refresh awake.
  using Clock = std::chrono::steady_clock;
  auto waitForRetrace = [] {
    while (inp(0x3DA) & 8) {
    }
    int status;
    while (!((status = inp(0x3DA)) & 8)) {
    }
    return status;
  };
  waitForRetrace();
  const double cpu0 = ThreadCpuSeconds();
  const auto t0 = Clock::now();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(waitForRetrace() & 8);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = ThreadCpuSeconds() - cpu0;
  EXPECT_NEAR(wall, 20 * 0.016683, 0.04);
  EXPECT_LT(cpu, 0.3 * wall);
}

TEST(HostHeadless, GivingUpTheTimeSliceLetsNoTimePass) {
  // Headless, the hint does nothing: a script's run stays the same with it.
  MachineOptions o;
  o.headless = true;
  o.card = false;
  machine::Start(o);
  const uint64_t t = machine::NowUs();
  for (int i = 0; i < 1000; ++i) ReleaseTimeSlice();
  EXPECT_EQ(machine::NowUs(), t);
  machine::Stop();
}

}  // namespace
