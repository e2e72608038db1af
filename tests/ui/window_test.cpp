// Windows with save-under, the title drag and the message box.
#include <cstring>

#include "platform/pc.h"
#include "ui_fixture.h"

namespace {

using Windows = UiTest;

// 25 characters: 200 pixels of text.
const char kText200[] = "0123456789012345678901234";

TEST_F(Windows, CentredWindowRestoresWhatItCovered) {
  Pattern();
  std::vector<uint8_t> before = Screen();
  ScreenWindow* w = OpenWindow(-1, 100, 396, 150, 1, "TITLE", nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  ExpectBalanced();
  EXPECT_EQ(w->x, 122);
  EXPECT_EQ(Px(122, 100), 3);                  // raised frame
  EXPECT_EQ(Px(122 + 396, 250), 1);
  EXPECT_EQ(Px(200, 110), 3);                  // the title groove
  EXPECT_EQ(Px(200, 111), 1);
  EXPECT_EQ(Px(200, 200), 2);
  EXPECT_TRUE(ShowsText(122 + 198 - 20, 102, "TITLE", 0));
  // Putting the background back leaves the window open with its buffer.
  RestoreWindowBackground(w);
  EXPECT_EQ(Diff(Screen(), before), "");
  EXPECT_NE(w->background, nullptr);
  ExpectBalanced();
  DrawWindow(w);   // saves the same background again
  CloseWindow(w);
  ExpectBalanced();
  EXPECT_EQ(Diff(Screen(), before), "");
}

TEST_F(Windows, MessageBoxLayout) {
  bool looked = false;
  CheckAt(50, [&] {
    looked = true;
    // 240 x 60 at x 200, y 125.
    EXPECT_EQ(Px(200, 125), 3);
    EXPECT_EQ(Px(440, 185), 1);
    EXPECT_NE(Px(441, 150), 2);
    EXPECT_TRUE(ShowsText(220, 145, kText200, 5));
    // One button centred: x 90 inside, its frame (X, Y)-(X + 62, Y + 11).
    EXPECT_EQ(Px(290, 165), 3);
    EXPECT_EQ(Px(289, 164), 3);                // the default button's outer frame
    EXPECT_EQ(Px(290 + 62, 176), 1);
    EXPECT_TRUE(ShowsText(290 + 30 - 16 + 2, 167, "OKEY", 4));
    // The pointer is kept above y 350 while the box is open.
    machine::MouseHostMove(600, 420);
    int x, y;
    MousePosition(&x, &y);
    EXPECT_EQ(y, 350);
  });
  KeyAt(10, "Enter");
  EXPECT_EQ(ShowMessageBox(125, "ERROR", kText200, "OKEY", nullptr), 0);
  EXPECT_TRUE(looked);
  ExpectBalanced();
  machine::MouseHostMove(600, 420);
  int x, y;
  MousePosition(&x, &y);
  EXPECT_EQ(y, 394);   // and back to the usual range after it
}

TEST_F(Windows, MessageBoxKeys) {
  struct Case { const char* button2; std::vector<const char*> keys; int result; } cases[] = {
      {" NO! ", {"Enter"}, 0},
      {" NO! ", {"Esc"}, 1},
      {nullptr, {"Esc", "Enter"}, 0},   // a one-button box ignores Escape
      {nullptr, {"x", "Enter"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size());
    for (const char* k : c.keys) KeyAt(100, k);
    uint64_t start = machine::NowUs();
    EXPECT_EQ(ShowMessageBox(125, "WARNING", " Sure? ", " YES ", c.button2), c.result);
    // Each key is seen on its own, 100 ms apart: the box did wait for the last.
    EXPECT_GE(machine::NowUs() - start, 100000ull * c.keys.size());
    ExpectBalanced();
  }
}

TEST_F(Windows, DraggedMessageBoxMovesAndRestores) {
  Pattern();
  std::vector<uint8_t> before = Screen();
  std::vector<uint8_t> moved;
  // Grab the title strip at (300, 130), drop 60 right and 100 down.
  MoveAt(50, 300, 130);
  ButtonsAt(20, 1);
  MoveAt(20, 330, 180);
  MoveAt(20, 360, 230);
  ButtonsAt(20, 0);
  CheckAt(50, [&] {
    moved = Screen();
    ExpectBalanced();
  });
  MoveAt(10, 600, 380);
  KeyAt(50, "Enter");
  EXPECT_EQ(ShowMessageBox(125, "ERROR", kText200, "OKEY", nullptr), 0);
  ExpectBalanced();
  ASSERT_FALSE(moved.empty());
  // While open at its new place, the old place shows the picture again
  // outside the new rectangle, and the box is at (260, 225).
  auto at = [&](int x, int y) { return moved[y * 640 + x]; };
  EXPECT_EQ(at(260, 225), 3);
  EXPECT_EQ(at(500, 285), 1);
  for (int y = 125; y < 225; y++)
    for (int x = 200; x <= 440; x++) ASSERT_EQ(at(x, y), before[y * 640 + x]) << x << "," << y;
  // Closed: everything as it was.
  EXPECT_EQ(Diff(Screen(), before), "");
}

TEST_F(Windows, DragStopsUnderTheMenuBar) {
  ScreenWindow* w = OpenWindow(100, 100, 200, 80, 1, "W", nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  machine::MouseHostMove(150, 105);
  machine::MouseHostButtons(1);
  MoveAt(20, 150, 50);
  MoveAt(20, 150, 0);
  ButtonsAt(20, 0);
  EXPECT_EQ(RunEventLoop(w, nullptr), WINDOW_MOVED);
  EXPECT_EQ(w->y, 11);
  EXPECT_EQ(w->x, 100);
  ExpectBalanced();
  CloseWindow(w);
}

TEST_F(Windows, NoMemoryForTheBackground) {
  // Leave room for the record and the title, not for the image.
  Hog hog(4096);
  ScreenWindow* w = OpenWindow(-1, 100, 300, 100, 1, "BIG", nullptr, nullptr, nullptr);
  EXPECT_EQ(w, nullptr);
  uint64_t start = machine::NowUs();
  EXPECT_EQ(ShowMessageBox(125, "ERROR", kText200, "OKEY", nullptr), -1);
  EXPECT_LT(machine::NowUs() - start, 50000u);   // did not wait for the user
  ExpectBalanced();
  // Without save-under no image is needed, so the window still opens.
  w = OpenWindow(-1, 100, 300, 100, 0, "SMALL", nullptr, nullptr, nullptr);
  EXPECT_NE(w, nullptr);
  CloseWindow(w);
}

}  // namespace
