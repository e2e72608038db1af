// The input script on the headless machine's clock: a click holds its button
// 50 ms, keys wait for room in the BIOS buffer instead of being lost, and a
// key's make code stays at port 0x60 long enough to be seen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/script.h"
#include "platform/keyboard.h"
#include "platform/keyboard/keyboard_device.h"
#include "platform/machine/machine.h"
#include "platform/mouse.h"
#include "platform/pc.h"

namespace {

std::vector<machine::ScriptStep> Steps(const std::string& text) {
  std::vector<machine::ScriptStep> steps;
  std::string why;
  EXPECT_TRUE(machine::ParseScript(text, &steps, &why)) << why;
  return steps;
}

class ScriptRun : public ::testing::Test {
 protected:
  void SetUp() override {
    MachineOptions o;
    o.headless = true;
    o.card = false;
    machine::Start(o);
    MouseRegs r{};
    int33(&r);  // reset: the driver answers
    ASSERT_EQ(r.ax, 0xFFFF);
  }
  void TearDown() override { machine::Stop(); }

  static MouseRegs Mouse() {
    MouseRegs r{};
    r.ax = 3;
    int33(&r);
    return r;
  }
};

TEST_F(ScriptRun, ClickMovesThenHoldsTheButtonFiftyMilliseconds) {
  machine::ScriptRun(Steps("wait 5\nclick 100 50 right\nmove 7 8"), "");
  uint64_t pressed_at = 0, released_at = 0;
  int x_at_press = -1, y_at_press = -1;
  while (machine::NowUs() < 300000 && !released_at) {
    const MouseRegs r = Mouse();
    if ((r.bx & 2) && !pressed_at) {
      pressed_at = machine::NowUs();
      x_at_press = r.cx;
      y_at_press = r.dx;
    }
    if (pressed_at && !(r.bx & 2)) released_at = machine::NowUs();
    EXPECT_EQ(r.bx & 1, 0) << "the left button was never pressed";
    machine::AdvanceUs(100);
  }
  ASSERT_TRUE(pressed_at) << "never pressed";
  ASSERT_TRUE(released_at) << "never released";
  EXPECT_NEAR(double(pressed_at), 5000, 300);
  EXPECT_NEAR(double(released_at - pressed_at), 50000, 300);
  EXPECT_EQ(x_at_press, 100);
  EXPECT_EQ(y_at_press, 50);
  // The step after the click runs once the button is up.
  const MouseRegs after = Mouse();
  EXPECT_EQ(after.cx, 7);
  EXPECT_EQ(after.dx, 8);
  EXPECT_TRUE(machine::ScriptFinished());
}

TEST_F(ScriptRun, PressAndReleaseHoldUntilTold) {
  machine::ScriptRun(Steps("move 20 30\npress left\nwait 400\nrelease left"), "");
  machine::AdvanceUs(1000);
  EXPECT_EQ(Mouse().bx, 1);
  machine::AdvanceUs(300000);
  EXPECT_EQ(Mouse().bx, 1);
  machine::AdvanceUs(200000);
  EXPECT_EQ(Mouse().bx, 0);
}

TEST_F(ScriptRun, LongTypeWaitsForRoomAndArrivesWhole) {
  const std::string text = "The quick brown fox jumps over 13 dogs!?";
  ASSERT_EQ(text.size(), 40u);
  machine::ScriptRun(Steps("type " + text + "\nkey Enter\nkey Left"), "");
  // The editor is busy for a while: the buffer fills and the script waits.
  machine::AdvanceUs(2000000);
  EXPECT_EQ(machine::KeyboardRoom(), 0);
  EXPECT_FALSE(machine::ScriptFinished());

  std::string got;
  while (got.size() < text.size()) got += static_cast<char>(getch());
  EXPECT_EQ(got, text);
  EXPECT_EQ(getch(), 13);
  EXPECT_EQ(getch(), 0);   // Left: an extended key
  EXPECT_EQ(getch(), SCAN_LEFT);
  machine::AdvanceUs(machine::kKeyHoldUs);  // Left's break code
  EXPECT_TRUE(machine::ScriptFinished());
}

TEST_F(ScriptRun, KeyShowsItsMakeCodeAtPort60ThenItsBreakCode) {
  machine::ScriptRun(Steps("wait 1\nkey Esc"), "");
  machine::AdvanceUs(2000);
  EXPECT_EQ(inp(0x60), 0x01);
  machine::AdvanceUs(machine::kKeyHoldUs);
  EXPECT_EQ(inp(0x60), 0x81);
  EXPECT_EQ(bioskey(0), (SCAN_ESC << 8) | 27);
}

TEST_F(ScriptRun, ARestartedMachineDropsTheOldScript) {
  machine::ScriptRun(Steps("wait 10\ntype abc"), "");
  MachineOptions o;
  o.headless = true;
  o.card = false;
  machine::Start(o);
  machine::AdvanceUs(500000);
  EXPECT_EQ(kbhit(), 0);
}

}  // namespace
