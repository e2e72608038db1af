// The INT 33h driver: show/hide counter, range, cursor masks and hot spot as
// the display composites them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/bgi/display.h"
#include "platform/graphics.h"
#include "platform/machine/machine.h"
#include "platform/mouse.h"
#include "platform/mouse/mouse_device.h"
#include "platform/pc.h"

namespace {

MachineOptions Headless(bool mouse) {
  MachineOptions o;
  o.headless = true;
  o.card = false;
  o.mouse = mouse;
  return o;
}

MouseRegs Call(unsigned short ax, unsigned short bx = 0, unsigned short cx = 0, unsigned short dx = 0,
               const void* esdx = nullptr) {
  MouseRegs r{ax, bx, cx, dx, esdx};
  int33(&r);
  return r;
}

// A shape from a 16 x 16 picture: '0' transparent, '1' black, '2' white,
// '3' inverted; rows not given are transparent.
struct Shape {
  uint8_t bytes[64];
};
Shape MakeShape(std::initializer_list<const char*> rows) {
  uint16_t screen[16], cursor[16];
  for (int i = 0; i < 16; ++i) screen[i] = 0xFFFF, cursor[i] = 0;
  int r = 0;
  for (const char* row : rows) {
    for (int c = 0; c < 16 && row[c]; ++c) {
      const uint16_t bit = static_cast<uint16_t>(0x8000 >> c);
      if (row[c] == '1' || row[c] == '2') screen[r] &= static_cast<uint16_t>(~bit);
      if (row[c] == '2' || row[c] == '3') cursor[r] |= bit;
    }
    ++r;
  }
  Shape s;
  for (int i = 0; i < 16; ++i) {
    s.bytes[2 * i] = static_cast<uint8_t>(screen[i]);
    s.bytes[2 * i + 1] = static_cast<uint8_t>(screen[i] >> 8);
    s.bytes[32 + 2 * i] = static_cast<uint8_t>(cursor[i]);
    s.bytes[33 + 2 * i] = static_cast<uint8_t>(cursor[i] >> 8);
  }
  return s;
}

class Mouse : public ::testing::Test {
 protected:
  void SetUp() override {
    machine::Start(Headless(true));
    int driver = VGA, mode = VGAHI;
    initgraph(&driver, &mode, "");
    rgb.resize(640 * 480);
  }
  uint32_t At(int x, int y) {
    machine::RenderRgb(rgb.data());
    return rgb[y * 640 + x];
  }
  std::vector<uint32_t> rgb;
};

TEST_F(Mouse, ResetAnswersAndShowHideNest) {
  MouseRegs r = Call(0);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 2);
  // counter after each call: hidden below 0, shown at 0, never above 0
  struct Step { unsigned short fn; int counter; bool visible; } steps[] = {
      {1, 0, true}, {1, 0, true}, {2, -1, false}, {2, -2, false}, {1, -1, false}, {1, 0, true}, {0, -1, false},
  };
  EXPECT_EQ(machine::MouseShowCounter(), -1);
  for (const Step& s : steps) {
    Call(s.fn);
    machine::MouseCursorPicture p;
    machine::MouseCursor(&p);
    EXPECT_EQ(machine::MouseShowCounter(), s.counter);
    EXPECT_EQ(p.visible, s.visible);
  }
}

TEST_F(Mouse, PositionAndButtonsClampToTheRange) {
  Call(0);
  machine::MouseHostButtons(2);
  struct Case { int host_x, host_y, x, y; } full[] = {
      {100, 200, 100, 200}, {-5, 700, 0, 479}, {640, -1, 639, 0}, {639, 479, 639, 479},
  };
  for (const Case& c : full) {
    machine::MouseHostMove(c.host_x, c.host_y);
    MouseRegs r = Call(3);
    EXPECT_EQ(r.bx, 2);
    EXPECT_EQ(r.cx, c.x);
    EXPECT_EQ(r.dx, c.y);
  }
  // The editor's ranges: x 0..640, y 0..394, and limits given high first.
  Call(7, 0, 0, 640);
  Call(8, 0, 394, 0);
  struct Case2 { int host_x, host_y, x, y; } narrowed[] = {
      {700, 400, 640, 394}, {640, 394, 640, 394}, {-3, 395, 0, 394}, {320, 100, 320, 100},
  };
  for (const Case2& c : narrowed) {
    machine::MouseHostMove(c.host_x, c.host_y);
    MouseRegs r = Call(3);
    EXPECT_EQ(r.cx, c.x);
    EXPECT_EQ(r.dx, c.y);
  }
  // A reset gives the whole screen back.
  machine::MouseHostMove(700, 400);
  Call(0);
  MouseRegs r = Call(3);
  EXPECT_EQ(r.cx, 639);
  EXPECT_EQ(r.dx, 400);
  machine::MouseHostButtons(1);
  EXPECT_EQ(Call(3).bx, 1);
}

// A tap (press and release at one instant) or a press the program was too
// busy to see is kept until a read has reported it down, and for a moment
// after that read, so that whatever the read leads to sees it too.
TEST_F(Mouse, PressesAreKeptUntilTheProgramHasSeenThem) {
  Call(0);
  struct Case {
    unsigned tap;         // buttons pressed and released at once
    unsigned busy_ms;     // machine time before the program's first read
  } cases[] = {{1, 0}, {2, 0}, {3, 0}, {1, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tap);
    machine::MouseHostButtons(c.tap);
    machine::MouseHostButtons(0);
    delay(c.busy_ms);
    EXPECT_EQ(Call(3).bx, c.tap) << "the first read sees the press";
    EXPECT_EQ(Call(3).bx, c.tap) << "and so does the handler it leads to";
    delay(50);
    EXPECT_EQ(Call(3).bx, 0) << "then the release";
  }
  // A press held on stays down; its release, long after it was seen, comes
  // at once.
  machine::MouseHostButtons(1);
  EXPECT_EQ(Call(3).bx, 1);
  delay(50);
  EXPECT_EQ(Call(3).bx, 1);
  machine::MouseHostButtons(0);
  EXPECT_EQ(Call(3).bx, 0);
}

TEST_F(Mouse, CursorMasksCompositeOverThePicture) {
  setfillstyle(SOLID_FILL, 6);
  bar(0, 0, 639, 479);
  Call(0);
  const Shape s = MakeShape({"0123"});
  Call(9, 0, 0, 0, s.bytes);
  machine::MouseHostMove(200, 100);
  Call(1);
  palettetype pal;
  getpalette(&pal);
  setrgbpalette(pal.colors[6], 10, 20, 30);
  setrgbpalette(pal.colors[0], 0, 0, 0);
  setrgbpalette(pal.colors[15], 63, 63, 63);
  setrgbpalette(pal.colors[6 ^ 15], 63, 0, 0);
  EXPECT_EQ(At(200, 100), At(300, 300));   // transparent: the picture's colour 6
  EXPECT_EQ(At(201, 100), 0x000000u);       // black
  EXPECT_EQ(At(202, 100), 0xFFFFFFu);       // white
  EXPECT_EQ(At(203, 100), 0xFF0000u);       // inverted: colour 6 ^ 15
  EXPECT_EQ(At(204, 100), At(300, 300));
  // The framebuffer keeps the editor's picture.
  for (int x = 200; x < 216; ++x) EXPECT_EQ(getpixel(x, 100), 6u);
  // Hidden, it is gone from the picture; a snapshot shows the same as the window.
  Call(2);
  EXPECT_EQ(At(201, 100), At(300, 300));
}

TEST_F(Mouse, HotSpotPlacesTheShapeAndItClipsAtTheEdges) {
  Call(0);
  Call(1);
  const Shape dot = MakeShape({"", "", "", "00000200"});  // one white pixel at (5, 3)
  Call(9, 5, 3, 0, dot.bytes);
  machine::MouseHostMove(100, 50);
  EXPECT_EQ(At(100, 50), 0xFFFFFFu);
  EXPECT_EQ(At(99, 50), 0x000000u);
  EXPECT_EQ(At(100, 49), 0x000000u);
  // Negative hot spots (from 16-bit registers) and shapes hanging off any edge.
  Call(9, static_cast<unsigned short>(-2), static_cast<unsigned short>(-1), 0, dot.bytes);
  EXPECT_EQ(At(107, 54), 0xFFFFFFu);
  const Shape block = MakeShape({"2222222222222222", "2222222222222222"});
  Call(7, 0, 0, 640);
  for (auto [hx, hy, x, y] : {std::array{15, 1, 0, 0}, {0, 0, 640, 479}, {0, 0, 630, 479}, {8, 0, 3, 0}}) {
    Call(9, static_cast<unsigned short>(hx), static_cast<unsigned short>(hy), 0, block.bytes);
    machine::MouseHostMove(x, y);
    machine::RenderRgb(rgb.data());  // must stay inside the picture
  }
  EXPECT_EQ(At(0, 0), 0xFFFFFFu);
  EXPECT_EQ(At(10, 0), 0xFFFFFFu);  // columns -5 .. 10
  EXPECT_EQ(At(11, 0), 0x000000u);
}

TEST_F(Mouse, DisplayGenerationFollowsTheVisibleCursor) {
  Call(0);
  uint64_t g = machine::DisplayGeneration();
  machine::MouseHostMove(10, 10);  // hidden: the picture is unchanged
  EXPECT_EQ(machine::DisplayGeneration(), g);
  Call(1);
  EXPECT_NE(machine::DisplayGeneration(), g);
  g = machine::DisplayGeneration();
  machine::MouseHostMove(11, 10);
  EXPECT_NE(machine::DisplayGeneration(), g);
  g = machine::DisplayGeneration();
  machine::MouseHostMove(11, 10);
  EXPECT_EQ(machine::DisplayGeneration(), g);
  const Shape s = MakeShape({"2"});
  Call(9, 0, 0, 0, s.bytes);
  EXPECT_NE(machine::DisplayGeneration(), g);
}

TEST(MouseAbsent, OnlyResetAnswersAndItSaysNotInstalled) {
  machine::Start(Headless(false));
  EXPECT_EQ(Call(0).ax, 0);
  MouseRegs r = Call(3, 0x1111, 0x2222, 0x3333);
  EXPECT_EQ(r.bx, 0x1111);
  EXPECT_EQ(r.cx, 0x2222);
  EXPECT_EQ(r.dx, 0x3333);
  Call(1);
  machine::MouseCursorPicture p;
  machine::MouseCursor(&p);
  EXPECT_FALSE(p.visible);
}

TEST_F(Mouse, TheWheelReportsItsNotchesOnceAskedFor) {
  Call(0);
  // Before function 11h the wheel is nobody's: function 3 leaves BH and AX alone.
  machine::MouseHostWheel(2, 1);
  MouseRegs r = Call(3);
  EXPECT_EQ(r.bx >> 8, 0);
  EXPECT_EQ(r.ax, 3);

  r = Call(0x11);
  EXPECT_EQ(r.ax, kMouseWheelSignature);
  EXPECT_EQ(r.cx, kMouseHasWheel | kMouseHasHorizontalWheel);
  machine::MouseHostButtons(1);
  machine::MouseHostWheel(-3, 0);
  machine::MouseHostWheel(1, -2);
  r = Call(3);
  EXPECT_EQ(r.bx & 0xFF, 1);
  EXPECT_EQ(static_cast<int8_t>(r.bx >> 8), -2);   // away from the user
  EXPECT_EQ(static_cast<short>(r.ax), -2);
  r = Call(3);                                      // reported once
  EXPECT_EQ(r.bx >> 8, 0);
  EXPECT_EQ(r.ax, 0);
  // More than a byte holds waits for the next call.
  machine::MouseHostWheel(300, 0);
  EXPECT_EQ(static_cast<int8_t>(Call(3).bx >> 8), 127);
  EXPECT_EQ(static_cast<int8_t>(Call(3).bx >> 8), 127);
  EXPECT_EQ(static_cast<int8_t>(Call(3).bx >> 8), 46);
  // A reset turns the reports off again.
  Call(0);
  machine::MouseHostWheel(1, 0);
  EXPECT_EQ(Call(3).bx >> 8, 0);
}

TEST(MouseWithoutWheel, FunctionElevenLeavesTheRegistersAlone) {
  MachineOptions o = Headless(true);
  o.mouse_wheel = false;
  machine::Start(o);
  Call(0);
  MouseRegs r = Call(0x11, 0, 0);
  EXPECT_EQ(r.ax, 0x11);
  EXPECT_EQ(r.cx, 0);
  machine::MouseHostWheel(1, 0);
  EXPECT_EQ(Call(3).bx >> 8, 0);
}

}  // namespace
