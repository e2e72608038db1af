// Scroll bars: the first-draw shift, arrows with repeat, paging and the drag.
#include <cmath>

#include "ui_fixture.h"

namespace {

ScrollBarData bar = {};
Control barControl = {10, 20, 0, 0, 9, ScrollBar, nullptr, &bar, NO_HOTKEY, nullptr};
int callbacks = 0;
long double lastSeen = -1;
void Changed(int number) {
  EXPECT_EQ(number, 1);
  callbacks++;
  lastSeen = bar.value;
}

class ScrollBars : public UiTest {
 protected:
  ScreenWindow* w = nullptr;
  // The main view's bar: x 10, width 618, height 12, in a window at y 300.
  void Open(long double value, long double visible, long double total) {
    bar = {value, 1, 618, 12, visible, total, 0, 0, 0, 0};
    barControl.x = 10;
    barControl.y = 20;
    w = OpenWindow(0, 300, 639, 100, 0, " ", &barControl, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    callbacks = 0;
  }
  void TearDown() override {
    if (w) CloseWindow(w);
    UiTest::TearDown();
  }
  // Y of the track on the screen, and a row through its middle.
  static constexpr int Y = 320, Mid = 326;
  int Hold(int x, unsigned ms) {
    machine::MouseHostMove(x, Mid);
    machine::MouseHostButtons(1);
    ButtonsAt(ms, 0);
    int r = RunEventLoop(w, Changed);
    ExpectBalanced();
    return r;
  }
};

TEST_F(ScrollBars, FirstDrawMakesRoomForTheArrowsOnce) {
  Open(0, 14, 100);
  EXPECT_EQ(barControl.x, 24);
  EXPECT_NEAR(static_cast<double>(bar.width), 589.2, 1e-9);
  EXPECT_EQ(bar.initialised, 1);
  // Arrows 14 wide: the left one (9, 320)-(22, 332), the right one (616, 320)-(629, 332).
  EXPECT_EQ(Px(9, Y), 3);
  EXPECT_EQ(Px(22, Y + 12), 1);
  EXPECT_EQ(Px(616, Y), 3);
  EXPECT_EQ(Px(629, Y + 12), 1);
  EXPECT_EQ(Px(15, Mid), 0);        // the black triangle
  // The track is sunken: dark top-left.
  EXPECT_EQ(Px(24, Y), 1);
  EXPECT_EQ(Px(613, Y + 12), 3);
  DrawControl(w, &barControl);
  DrawControl(w, &barControl);
  EXPECT_EQ(barControl.x, 24);
  EXPECT_NEAR(static_cast<double>(bar.width), 589.2, 1e-9);
  ExpectBalanced();
}

TEST_F(ScrollBars, ArrowsAreSixFifthsOfTheHeight) {
  // 10 x 1.2 must give 12, not the 11 that 1.2 as a double gives.
  for (int h : {5, 10, 15, 20, 25}) {   // whole arrows: the track stays whole
    SCOPED_TRACE(h);
    const int a = 12 * h / 10;
    bar = {0, 1, 300, static_cast<long double>(h), 14, 100, 0, 0, 0, 0};
    barControl.x = 10;
    barControl.y = 20;
    w = OpenWindow(0, 300, 639, 100, 0, " ", &barControl, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(barControl.x, 10 + a);
    EXPECT_NEAR(static_cast<double>(bar.width), 300 - 2 * a, 1e-9);
    // The increment arrow's raised frame ends a pixels past the track's end.
    const int right = 10 + a + (300 - 2 * a) + 2 + a;
    EXPECT_EQ(Px(right, Y + h), 1);
    EXPECT_NE(Px(right + 1, Y + h), 1);
    CloseWindow(w);
    w = nullptr;
  }
}

TEST_F(ScrollBars, ArrowRepeatsUpToTheLimit) {
  Open(80, 14, 100);
  // Held on the increment arrow for a second: steps every 100 ms, the value
  // stops at total - visible, the callbacks stop with it.
  EXPECT_EQ(Hold(622, 1000), 1);
  EXPECT_EQ(bar.value, 86);
  EXPECT_EQ(callbacks, 6);
  EXPECT_EQ(lastSeen, 86);
  // The decrement arrow, briefly: one step at once.
  EXPECT_EQ(Hold(15, 50), 1);
  EXPECT_EQ(bar.value, 85);
}

TEST_F(ScrollBars, EveryFastClickOnAnArrowIsAStep) {
  // Ten clicks 30 ms apart, each held 50 ms, shorter than the repeat delay:
  // ten steps, none lost to the delay and none doubled.
  Open(20, 14, 100);
  machine::MouseHostMove(622, Mid);
  for (int i = 0; i < 10; i++) {
    ButtonsAt(i == 0 ? 0 : 30, 1);
    ButtonsAt(50, 0);
  }
  const uint64_t end = machine::NowUs() + 1500000;
  while (machine::NowUs() < end) {
    RunEventLoop(w, Changed);
    delay(1);
  }
  ExpectBalanced();
  EXPECT_EQ(bar.value, 30);
  EXPECT_EQ(callbacks, 10);
}

TEST_F(ScrollBars, PagingByClickOrKeyWithoutCallback) {
  struct Case { long double from; int x; bool byKey; long double to; } cases[] = {
      {80, 600, false, 86},   // after the thumb, clamped at total - visible
      {80, 600, true, 86},    // a key with the pointer there does the same
      {20, 30, false, 6},     // before the thumb
      {10, 30, true, 0},      // clamped at 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.from));
    if (w) CloseWindow(w);
    Open(c.from, 14, 100);
    int r;
    if (c.byKey) {
      machine::MouseHostMove(c.x, Mid);
      lastKey = 'x';
      r = RunEventLoop(w, Changed);
      lastKey = 0;
    } else {
      r = Hold(c.x, 20);
    }
    EXPECT_EQ(r, 1);
    EXPECT_EQ(bar.value, c.to);
    EXPECT_EQ(callbacks, 0);
  }
}

TEST_F(ScrollBars, DragFollowsThePointerAndEndsAtTheLimit) {
  Open(0, 14, 100);
  // Grab the thumb 26 pixels from the track's start and pull it right.
  machine::MouseHostMove(50, Mid);
  machine::MouseHostButtons(1);
  long double midway = -1;
  MoveAt(20, 150, Mid);
  CheckAt(10, [&] { midway = bar.value; });
  MoveAt(10, 639, Mid);
  ButtonsAt(20, 0);
  EXPECT_EQ(RunEventLoop(w, Changed), 1);
  // Thumb offset 100 of a 589.2 track: value 100 x 100 / 589.2.
  EXPECT_NEAR(static_cast<double>(midway), 10000 / 589.2, 1e-9);
  EXPECT_NEAR(static_cast<double>(bar.value), 86, 1e-9);
  EXPECT_EQ(callbacks, 2);
  ExpectBalanced();
}

TEST_F(ScrollBars, NothingToScroll) {
  Open(0, 14, 10);
  // The thumb fills the track; a click on it activates without a change,
  // a click on an arrow does nothing at all.
  EXPECT_EQ(Hold(300, 20), 1);
  EXPECT_EQ(Hold(622, 200), 0);
  EXPECT_EQ(Hold(15, 200), 0);
  EXPECT_EQ(bar.value, 0);
  EXPECT_EQ(callbacks, 0);
}

TEST_F(ScrollBars, ShortThumbAtTheFarEnd) {
  Open(9999, 1, 10000);
  EXPECT_EQ(bar.thumbLength, 4);
  // The thumb stops 4 pixels before the track's end: drawn at 24 + 1 + 585.2.
  EXPECT_EQ(Px(610, Y + 1), 3);
  EXPECT_EQ(Px(609, Y + 1), 2);
  EXPECT_EQ(Px(613, Y + 5), 1);
}

}  // namespace
