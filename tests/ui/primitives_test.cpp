// Frames, hot-key text, text areas and the keyboard poll.
#include <cstring>

#include "platform/bgi/display.h"

#include "ui_fixture.h"

namespace {

using Primitives = UiTest;

TEST_F(Primitives, FrameEdgesLightAndDark) {
  struct Case { int sunken, topLeft, bottomRight; } cases[] = {{0, 3, 1}, {1, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sunken);
    setfillstyle(SOLID_FILL, 2);
    bar(0, 0, 40, 40);
    Draw3dFrame(c.sunken, 10, 10, 20, 20);
    for (int i = 10; i <= 20; i++) {
      EXPECT_EQ(Px(i, 10), c.topLeft) << i;     // top row, both corners
      EXPECT_EQ(Px(10, i), c.topLeft) << i;     // left column
    }
    for (int i = 11; i <= 20; i++) {
      EXPECT_EQ(Px(20, i), c.bottomRight) << i; // right column from row 11
      EXPECT_EQ(Px(i, 20), c.bottomRight) << i; // bottom row from column 11
    }
    EXPECT_EQ(Px(15, 15), 2);                   // inside untouched
    EXPECT_EQ(Px(21, 21), 2);
  }
}

TEST_F(Primitives, HotkeyLetterInHighlightColour) {
  struct Case { int colour, highlight; } cases[] = {{0, 5}, {4, 11}, {15, 15}, {1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    setfillstyle(SOLID_FILL, 2);
    bar(0, 0, 100, 20);
    setcolor(c.colour);
    DrawHotkeyText(10, 5, "Ed@it");
    EXPECT_EQ(getcolor(), c.colour);
    // "Edit" with its "i" again at x + 16 in the highlight colour.
    EXPECT_TRUE(ShowsText(10, 5, "Ed", c.colour));
    EXPECT_TRUE(ShowsText(26, 5, "i", c.highlight));
    EXPECT_TRUE(ShowsText(34, 5, "t", c.colour));
    EXPECT_EQ(Px(42, 8), 2);   // nothing drawn where the "@" would have taken room
  }
}

TEST_F(Primitives, HotkeyMarksOfEveryKind) {
  struct Case { const char* text; const char* base; const char* lit; int litAt; } cases[] = {
      {"Plain", "Plain", "", 0},
      {"@s@i@n", "", "sin", 0},
      {"End@", "End", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    setfillstyle(SOLID_FILL, 2);
    bar(0, 0, 100, 20);
    setcolor(0);
    DrawHotkeyText(10, 5, c.text);
    if (*c.base) {
      EXPECT_TRUE(ShowsText(10, 5, c.base, 0));
    }
    if (*c.lit) {
      EXPECT_TRUE(ShowsText(10 + c.litAt, 5, c.lit, 5));
    } else {
      // Nothing in the highlight colour where nothing is marked.
      for (int x = 0; x < 100; x++)
        for (int y = 0; y < 20; y++) ASSERT_NE(Px(x, y), 5) << x << "," << y;
    }
    // Nothing drawn past the text's drawn width.
    int drawn = 8 * static_cast<int>(strlen(c.base) + strlen(c.lit));
    for (int y = 5; y < 13; y++) EXPECT_EQ(Px(10 + drawn + 1, y), 2);
  }
}

TEST_F(Primitives, TextAreaRowsAndTheEndOfTheText) {
  // 255 characters in rows of 51: five rows, all cleared even for an empty text.
  setfillstyle(SOLID_FILL, 2);
  bar(0, 0, 639, 100);
  DrawTextArea("", 10, 10, 51, 255, 15);
  for (int r = 0; r < 5; r++) EXPECT_EQ(Px(9, 10 + 8 * r + 4), 0) << r;
  EXPECT_EQ(Px(9, 10 + 8 * 5 + 4), 2);   // no sixth row
  for (int y = 10; y < 50; y++)
    for (int x = 10; x < 10 + 8 * 51; x++) ASSERT_EQ(Px(x, y), 0);

  // A buffer that held a longer text: the bytes after the terminator are stale
  // and row 1, which starts exactly one past the end, must stay empty.
  char buffer[103];
  memset(buffer, 'W', sizeof buffer - 1);
  buffer[sizeof buffer - 1] = 0;
  buffer[50] = 0;   // n = 50 = 1 x 51 - 1
  DrawTextArea(buffer, 10, 10, 51, 102, 15);
  char row0[51];
  memset(row0, 'W', 50);
  row0[50] = 0;
  EXPECT_TRUE(ShowsText(10, 10, row0, 15));
  for (int y = 18; y < 26; y++)
    for (int x = 10; x < 10 + 8 * 51; x++) ASSERT_EQ(Px(x, y), 0) << x << "," << y;

  // A text that ends exactly at a row's end draws that row and nothing after.
  buffer[50] = 'W';
  buffer[51] = 'Q';
  buffer[52] = 0;
  DrawTextArea(buffer, 10, 10, 51, 102, 15);
  EXPECT_TRUE(ShowsText(10, 18, "Q", 15));
  EXPECT_EQ(Px(10 + 8 + 3, 22), 0);
}

TEST_F(Primitives, UiPaletteColours) {
  // One pixel of every colour on row 0; the picture as the host shows it.
  for (int c = 0; c < 16; c++) putpixel(c, 0, c);
  std::vector<uint32_t> rgb(640 * 480);
  machine::RenderRgb(rgb.data());
  auto colour = [&](int c) { return rgb[c] & 0xFFFFFF; };
  EXPECT_EQ(colour(0), 0u);
  EXPECT_EQ(colour(15), 0xFFFFFFu);
  // Colour 13 names the register set yellow last, so it is no longer black.
  EXPECT_EQ(colour(13), colour(14));
  EXPECT_NE(colour(13), 0u);
  EXPECT_EQ(colour(14) & 0xFF, 0u);                 // yellow: no blue
  EXPECT_EQ(colour(3), colour(7));                  // 60, 60, 60 three times
  EXPECT_EQ(colour(3), colour(12));
  struct Ordered { int darker, lighter; } greys[] = {{0, 1}, {1, 2}, {2, 3}, {3, 15}};
  for (const Ordered& g : greys) EXPECT_LT(colour(g.darker), colour(g.lighter));
  // Pure channels: 4 and 11 blue, 5 and 9 red, 6 green.
  EXPECT_EQ(colour(4) & 0xFFFF00, 0u);
  EXPECT_EQ(colour(11) & 0xFFFF00, 0u);
  EXPECT_EQ(colour(5) & 0x00FFFF, 0u);
  EXPECT_EQ(colour(9) & 0x00FFFF, 0u);
  EXPECT_EQ(colour(6) & 0xFF00FF, 0u);
}

TEST_F(Primitives, MouseWrappersReachTheDriver) {
  // Buttons: bit 0 left, bit 1 right, each wrapper sees only its own.
  struct Case { unsigned held; bool left, right; } cases[] = {
      {0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
  for (const Case& c : cases) {
    machine::MouseHostButtons(c.held);
    delay(20);   // a release the program has seen arrives after a moment
    EXPECT_EQ(MouseLeftPressed() != 0, c.left) << c.held;
    EXPECT_EQ(MouseRightPressed() != 0, c.right) << c.held;
  }
  machine::MouseHostButtons(0);
  // The range: x to AX = 7, y to AX = 8; the message box's narrower one.
  MouseSetRange(0, 0, 640, 350);
  machine::MouseHostMove(700, 400);
  int x, y;
  MousePosition(&x, &y);
  EXPECT_EQ(x, 640);
  EXPECT_EQ(y, 350);
  MouseSetRange(0, 0, 640, 394);
  machine::MouseHostMove(100, 390);
  MousePosition(&x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 390);
  // The shape: screen mask words, then cursor mask words, and the hot spot.
  CursorShape shape;
  for (int i = 0; i < 16; i++) {
    shape.screenMask[i] = static_cast<uint16_t>(0x3FFF >> (i % 8));
    shape.cursorMask[i] = static_cast<uint16_t>(0x8000 >> i);
  }
  MouseSetShape(3, 5, &shape);
  machine::MouseCursorPicture picture;
  machine::MouseCursor(&picture);
  EXPECT_EQ(picture.hot_x, 3);
  EXPECT_EQ(picture.hot_y, 5);
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(picture.screen_mask[i], shape.screenMask[i]) << i;
    EXPECT_EQ(picture.cursor_mask[i], shape.cursorMask[i]) << i;
  }
  // A reset reports the driver and leaves the cursor hidden once.
  EXPECT_EQ(MouseReset(), 1);
  EXPECT_EQ(machine::MouseShowCounter(), -1);
  MouseShow();
  ExpectBalanced();
}

TEST_F(Primitives, PollKeyTakesTheFirstKeyLowerCased) {
  struct Case { std::vector<const char*> keys; int expect; } cases[] = {
      {{}, 0},
      {{"F", "x", "y"}, 'f'},
      {{"Left"}, 0},
      {{"Enter"}, 13},
      {{"Esc", "a"}, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expect);
    for (const char* k : c.keys) PushKey(k);
    PollKey();
    EXPECT_EQ(lastKey, c.expect);
    EXPECT_FALSE(kbhit());   // the others were dropped
  }
  ExpectBalanced();
}

}  // namespace
