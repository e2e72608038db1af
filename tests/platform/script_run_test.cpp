// The input script on the headless machine's clock: a click holds its button
// 50 ms, keys wait for room in the BIOS buffer instead of being lost, and a
// key's make code stays at port 0x60 long enough to be seen.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/bgi/display.h"
#include "platform/graphics.h"

#include "platform/host/script.h"
#include "platform/keyboard.h"
#include "platform/keyboard/keyboard_device.h"
#include "platform/machine/machine.h"
#include "platform/mouse.h"
#include "platform/pc.h"

namespace {

// Plays parsed scripts on a headless machine and watches them from the program's side: int33 for
// the mouse, getch, bioskey and port 0x60 for keys, and a PNG file for the picture. Steps turns
// text into steps, machine::ScriptRun takes them, and the test then moves the machine's clock on
// before it looks. The fixture starts a machine without a card for each test and stops it
// afterwards. Steps returns a value, so it can report a parse error only with EXPECT, and the test
// goes on after it.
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
    // A fatal failure here skips the test body, but TearDown still runs and stops the machine.
    ASSERT_EQ(r.ax, 0xFFFF);
  }
  void TearDown() override { machine::Stop(); }

  // Function 3 of the mouse driver: bx returns the button bits, cx and dx the position.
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
  // The limit of 300 ms of machine time ends the loop when the press or release never comes; the
  // asserts below then say which was missing.
  while (machine::NowUs() < 300000 && !released_at) {
    const MouseRegs r = Mouse();
    if ((r.bx & 2) && !pressed_at) {
      pressed_at = machine::NowUs();
      x_at_press = r.cx;
      y_at_press = r.dx;
    }
    if (pressed_at && !(r.bx & 2)) released_at = machine::NowUs();
    EXPECT_EQ(r.bx & 1, 0) << "the left button was never pressed";
    // The state is sampled every 100 us, so both times can be late by about one poll; the
    // tolerance of 300 us covers that.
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
  // Now 301 ms in, still inside the 400 ms wait. The next advance reaches 501 ms, past the
  // release.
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
  // The 40 characters are more than the buffer takes, so with nobody reading it must be full and
  // the script still under way.
  EXPECT_EQ(machine::KeyboardRoom(), 0);
  EXPECT_FALSE(machine::ScriptFinished());

  // Each getch makes room for the waiting script to push another key. A lost character would pull
  // the Enter into got and show as a mismatch.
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
  // The 1 ms wait is over and Esc has been down for about 1 ms, so the port still shows the make
  // code.
  machine::AdvanceUs(2000);
  EXPECT_EQ(inp(0x60), 0x01);
  machine::AdvanceUs(machine::kKeyHoldUs);
  // The break code is the make code with bit 7 set: 0x01 | 0x80 = 0x81.
  EXPECT_EQ(inp(0x60), 0x81);
  // Reading the port does not take the key from the BIOS buffer; bioskey(0) returns it with the
  // scan code in the high byte and the character in the low byte.
  EXPECT_EQ(bioskey(0), (SCAN_ESC << 8) | 27);
}

TEST_F(ScriptRun, SnapshotSavesThePictureTheWindowShows) {
  int driver = VGA, mode = VGAHI;
  initgraph(&driver, &mode, "");
  setfillstyle(SOLID_FILL, 4);
  bar(100, 50, 199, 59);
  setrgbpalette(2, 10, 40, 63);   // a colour with three different channels
  setfillstyle(SOLID_FILL, 2);
  bar(0, 470, 639, 479);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tk_snap_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The directory is passed separately, and the script's relative file name is resolved against
  // it.
  machine::ScriptRun(Steps("snapshot Shot.png"), dir.string());
  machine::AdvanceUs(1000);
  std::vector<uint32_t> want(size_t(machine::kScreenWidth) * machine::kScreenHeight);
  // Rendered before closegraph, while the picture that was saved is still on the display.
  machine::RenderRgb(want.data());
  closegraph();

  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&img, (dir / "Shot.png").c_str())) << img.message;
  ASSERT_EQ(img.width, 640u);
  ASSERT_EQ(img.height, 480u);
  // Set after the header is read, since that call fills in the file's own format, and before
  // PNG_IMAGE_SIZE, which computes the buffer size from it.
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> got(PNG_IMAGE_SIZE(img));
  ASSERT_TRUE(png_image_finish_read(&img, nullptr, got.data(), 0, nullptr)) << img.message;
  size_t differ = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    // Packs three bytes as 0xRRGGBB to match RenderRgb's pixels, whose top byte is masked off
    // below.
    const uint32_t p = uint32_t(got[i * 3]) << 16 | uint32_t(got[i * 3 + 1]) << 8 | got[i * 3 + 2];
    // Counting the differences gives one failure with a total instead of up to 307200 separate
    // ones.
    differ += p != (want[i] & 0xFFFFFF);
  }
  EXPECT_EQ(differ, 0u);
  std::filesystem::remove_all(dir);
}

TEST_F(ScriptRun, ARestartedMachineDropsTheOldScript) {
  machine::ScriptRun(Steps("wait 10\ntype abc"), "");
  MachineOptions o;
  o.headless = true;
  o.card = false;
  // Starts again without a Stop, before any time has passed for the first script. The 500 ms that
  // follow go well beyond its 10 ms wait, so a surviving script would have typed by then.
  machine::Start(o);
  machine::AdvanceUs(500000);
  EXPECT_EQ(kbhit(), 0);
}

}  // namespace
