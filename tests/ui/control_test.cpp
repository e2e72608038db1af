// Control panels: drawing, activation by mouse and keys, the event loop's results.
#include "ui_fixture.h"

namespace {

unsigned char checkState = 0;
RadioData radio = {0, 3, 4, 1};
ListItem items[3] = {{"ONE", 0, &items[1]}, {"TWO", 4, &items[2]}, {"THREE", 0, nullptr}};
ListData list = {0, 5, 14, 3, items};
char marker = 1;

Control dup = {200, 200, -1, -1, 4, Button, "Dup", nullptr, 's', nullptr};
Control listBox = {20, 80, 96, 0, 0, ListBox, nullptr, &list, 'l', &dup};
Control radioGroup = {150, 50, 0, 0, 0, RadioGroup, nullptr, &radio, 'r', &listBox};
Control check = {150, 30, 0, 0, 0, CheckBox, nullptr, &checkState, 'k', &radioGroup};
Control view = {20, 50, 38, -1, 4, Button, "@View", &marker, 'v', &check};
Control stop = {20, 30, 80, -1, 4, Button, "@Stop", nullptr, 's', &view};

class Controls : public UiTest {
 protected:
  ScreenWindow* w = nullptr;
  void SetUp() override {
    UiTest::SetUp();
    checkState = 0;
    radio.selected = 0;
    list.selected = 0;
    list.top = 5;
    w = OpenWindow(100, 100, 300, 230, 1, "PANEL", &stop, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
  }
  void TearDown() override {
    CloseWindow(w);
    UiTest::TearDown();
  }
  // One event-loop call with the pointer at (x, y) and these buttons held;
  // they are let go 30 ms later, at (releaseX, releaseY).
  int Press(int x, int y, unsigned buttons, int releaseX = -1, int releaseY = -1) {
    machine::MouseHostMove(x, y);
    machine::MouseHostButtons(buttons);
    if (releaseX >= 0) MoveAt(20, releaseX, releaseY);
    ButtonsAt(30, 0);
    int r = RunEventLoop(w, nullptr);
    ExpectBalanced();
    return r;
  }
};

TEST_F(Controls, ButtonsTakeTheirComputedSize) {
  EXPECT_EQ(stop.height, 10);
  EXPECT_EQ(dup.width, 24);
  // The default-less button's frame: (X, Y)-(X + w + 2, Y + h + 1), label centred.
  EXPECT_EQ(Px(120, 130), 3);
  EXPECT_EQ(Px(202, 141), 1);
  EXPECT_TRUE(ShowsText(120 + 40 - 16 + 2 + 8, 132, "top", 4));
  // The right-click marker in the top-right corner.
  EXPECT_EQ(Px(120 + 38 + 1, 151), 14);
}

TEST_F(Controls, HotKeyPressesTheFirstButtonWithIt) {
  lastKey = 's';
  int during = -1;
  CheckAt(50, [&] { during = Px(120, 130); });
  uint64_t start = machine::NowUs();
  EXPECT_EQ(RunEventLoop(w, nullptr), 1);   // not 6, which shares the key
  EXPECT_GE(machine::NowUs() - start, 100000u);
  EXPECT_EQ(during, 1);                     // sunken while waiting
  EXPECT_EQ(Px(120, 130), 3);               // raised again
  ExpectBalanced();
}

TEST_F(Controls, MouseOnButtons) {
  struct Case { int x, y; unsigned buttons; int releaseX, releaseY, result, lastButton; } cases[] = {
      {150, 135, 1, -1, -1, 1, 1},     // press and release inside
      {150, 135, 1, 300, 50, 0, 1},    // released outside: nothing
      {150, 135, 2, -1, -1, 0, 2},     // right button, no marker: nothing
      {130, 155, 2, -1, -1, 2, 2},     // right button on the marked one
      // Both buttons: the left one counts, but only where the right one may act.
      {150, 135, 3, -1, -1, 0, 1},
      {130, 155, 3, -1, -1, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    lastKey = 0;
    EXPECT_EQ(Press(c.x, c.y, c.buttons, c.releaseX, c.releaseY), c.result);
    EXPECT_EQ(lastButton, c.lastButton);
    EXPECT_EQ(Px(120, 130), 3);
    EXPECT_EQ(Px(120, 150), 3);
  }
}

TEST_F(Controls, CheckBoxFlipsAndReports) {
  EXPECT_EQ(Press(255, 134, 1), 3);
  EXPECT_EQ(checkState, 1);
  EXPECT_EQ(Px(255, 134), 0);
  lastKey = 'k';
  EXPECT_EQ(RunEventLoop(w, nullptr), 3);
  lastKey = 0;
  EXPECT_EQ(checkState, 0);
  EXPECT_EQ(Px(255, 134), 2);
}

TEST_F(Controls, BothButtonsReachNothingButMarkedButtons) {
  EXPECT_EQ(Press(255, 134, 3), 0);
  EXPECT_EQ(checkState, 0);
  EXPECT_EQ(Press(279, 154, 3), 0);
  EXPECT_EQ(radio.selected, 0);
}

TEST_F(Controls, RadioAndListTakeOnlyTheMouse) {
  EXPECT_EQ(Press(279, 154, 1), 4);
  EXPECT_EQ(radio.selected, 2);
  EXPECT_EQ(Px(279, 154), 0);
  EXPECT_EQ(Px(255, 154), 2);
  EXPECT_EQ(Press(279, 154, 1), 4);   // the selected one activates too

  // 14 rows from top 5: row 3 is item 8, whether or not an item is there.
  EXPECT_EQ(Press(150, 180 + 2 + 24 + 4, 1), 5);
  EXPECT_EQ(list.selected, 8);

  for (int key : {'r', 'l'}) {
    lastKey = static_cast<int16_t>(key);
    EXPECT_EQ(RunEventLoop(w, nullptr), 0);
  }
  lastKey = 0;
  EXPECT_EQ(radio.selected, 2);
  EXPECT_EQ(list.selected, 8);
}

TEST_F(Controls, PressArrivingWithTheMoveActsWhereThePointerWent) {
  // A scripted click moves the pointer and presses at the same moment; the
  // modal loop polls meanwhile. The press must act at the new place, not at
  // the place read just before it came.
  struct Case { int x, y, result; } cases[] = {
      {150, 135, 1},                  // the "Stop" button
      {255, 134, 3},                  // the check box
      {150, 180 + 2 + 24 + 4, 5},     // the list box, row 3
  };
  for (const Case& c : cases) {
    // Every phase of the event against the loop's polls, a microsecond apart.
    for (unsigned phase = 0; phase < 50; phase++) {
      SCOPED_TRACE(testing::Message() << c.result << " at +" << phase << " us");
      machine::MouseHostMove(600, 380);
      const uint64_t at = machine::NowUs() + 1000 + phase;
      machine::At(at, [=] {
        machine::MouseHostMove(c.x, c.y);
        machine::MouseHostButtons(1);
      });
      machine::At(at + 30000, [] { machine::MouseHostButtons(0); });
      int r = 0;
      while (r == 0 && machine::NowUs() < at + 100000) {
        PollKey();
        r = RunEventLoop(w, nullptr);
      }
      ASSERT_EQ(r, c.result);
      ExpectBalanced();
    }
  }
}

TEST_F(Controls, IdleCallReturnsAtOnce) {
  uint64_t start = machine::NowUs();
  EXPECT_EQ(RunEventLoop(w, nullptr), 0);
  EXPECT_LT(machine::NowUs() - start, 1000u);
  ExpectBalanced();
}

}  // namespace
