// The menu bar: layout, and the three ways of use (keyboard, press-and-drag,
// click-and-click).
#include "ui_fixture.h"

namespace {

const char kSep[] = "\xFF";

// The main screen's bar, as far as the tests need it.
MenuItem fileItems[] = {
    {"@Clear", 'c', &fileItems[1]},         {kSep, NO_HOTKEY, &fileItems[2]},
    {"@Load...", 'l', &fileItems[3]},       {"@Save", 's', &fileItems[4]},
    {"Save @as...", 'a', &fileItems[5]},    {kSep, NO_HOTKEY, &fileItems[6]},
    {"@Delete file... ", 'd', &fileItems[7]}, {kSep, NO_HOTKEY, &fileItems[8]},
    {"S@ettings... ", 'e', &fileItems[9]},  {kSep, NO_HOTKEY, &fileItems[10]},
    {"@Quit", 'q', nullptr},
};
MenuItem editItems[] = {
    {"  @Freehand drawing", 'f', &editItems[1]}, {kSep, NO_HOTKEY, &editItems[2]},
    {"@Cut block", 'c', nullptr},
};
MenuItem effectItems[] = {{"@Echo...", 'e', nullptr}};
MenuItem exprItems[] = {{"@0", '0', nullptr}};
MenuItem infoItems[] = {{"@Sample", 's', &infoItems[1]}, {"@Program", 'p', nullptr}};
Menu menus[] = {
    {"@File", fileItems, 'f', &menus[1], 0, 0, 0},
    {"Ed@it", editItems, 'i', &menus[2], 0, 0, 0},
    {"@Effects", effectItems, 'e', &menus[3], 0, 0, 0},
    {"E@xpressions", exprItems, 'x', &menus[4], 0, 0, 0},
    {"I@nfo", infoItems, 'n', nullptr, 0, 0, 0},
};
MenuBar mainBar = {11, 14, 0, 0, nullptr, menus};

class Menus : public UiTest {
 protected:
  ScreenWindow* main = nullptr;
  void SetUp() override {
    UiTest::SetUp();
    Pattern();
    main = OpenWindow(0, 14, 639, 290, 0, " ", nullptr, nullptr, &mainBar);
    ASSERT_NE(main, nullptr);
    mainBar.chosenMenu = mainBar.chosenItem = -5;
    screen = Screen();
  }
  void TearDown() override {
    CloseWindow(main);
    UiTest::TearDown();
  }
  std::vector<uint8_t> screen;
  int Track() {
    int r = RunEventLoop(main, nullptr);
    ExpectBalanced();
    EXPECT_EQ(mainBar.pullDownBackground, nullptr);
    return r;
  }
};

TEST_F(Menus, TitlesLaidOutWithTheirMarksMeasured) {
  int expect[] = {4, 58, 112, 190, 300};
  for (int i = 0; i < 5; i++) EXPECT_EQ(menus[i].x, expect[i]) << i;
  EXPECT_EQ(menus[0].titleWidth, 40);
  EXPECT_EQ(menus[0].entryWidth, 8 * 16);   // "@Delete file... "
  EXPECT_TRUE(ShowsText(4, 2, "F", 5));
  EXPECT_TRUE(ShowsText(12, 2, "ile", 0));
  // Just right of the drawn "File" is still File's slot.
  int index;
  EXPECT_EQ(FindMenu(&mainBar, 40, 5, 0, &index), &menus[0]);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(FindMenu(&mainBar, 40, 12, 0, &index), nullptr);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(FindMenu(&mainBar, 600, 300, 'n', &index), &menus[4]);
}

TEST_F(Menus, KeyboardOpensAndChooses) {
  // "f" opens File; "l" chooses Load, entry 2 behind the separator.
  lastKey = 'f';
  KeyAt(50, "l");
  EXPECT_EQ(Track(), MENU_CHOSEN);
  EXPECT_EQ(mainBar.chosenMenu, 0);
  EXPECT_EQ(mainBar.chosenItem, 2);
  EXPECT_EQ(Diff(Screen(), screen), "");
}

TEST_F(Menus, KeyboardEndings) {
  struct Case { const char* key; int result, item; } cases[] = {
      {"Esc", 0, -5},            // closes, nothing chosen
      {"z", MENU_CHOSEN, -1},    // an unknown key ends the menu with no entry
      {"q", MENU_CHOSEN, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    mainBar.chosenItem = -5;
    lastKey = 'f';
    KeyAt(50, c.key);
    EXPECT_EQ(Track(), c.result);
    EXPECT_EQ(mainBar.chosenItem, c.item);
    EXPECT_EQ(Diff(Screen(), screen), "");
  }
}

TEST_F(Menus, AHotKeyChoosesItsEntryWhereverThePointerRests) {
  // The pointer rests on the pull-down's first entry, where it opens; each
  // entry's key still chooses that entry, and only a key that is no entry's
  // falls to the entry under the pointer.
  struct Case { const char* key; int item; } cases[] = {
      {"c", 0}, {"l", 2}, {"s", 3}, {"a", 4}, {"d", 6}, {"e", 8}, {"q", 10}, {"z", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    machine::MouseHostMove(20, 11 + 7);
    mainBar.chosenItem = -5;
    lastKey = 'f';
    KeyAt(50, c.key);
    EXPECT_EQ(Track(), MENU_CHOSEN);
    EXPECT_EQ(mainBar.chosenMenu, 0);
    EXPECT_EQ(mainBar.chosenItem, c.item);
  }
}

TEST_F(Menus, ArrowKeysLightEntriesAndOpenTheNeighbours) {
  struct Case {
    std::vector<const char*> keys;
    int menu, item;
  } cases[] = {
      {{"Down", "Enter"}, 0, 0},
      {{"Down", "Down", "Enter"}, 0, 2},            // over the separator
      {{"Up", "Enter"}, 0, 10},                     // from nothing lit, up starts at the bottom
      {{"Down", "Up", "Enter"}, 0, 10},             // and wraps round the top
      {{"Down", "Down", "Down", "s", }, 0, 3},       // a hot key still chooses its own
      {{"Right", "Down", "Down", "Enter"}, 1, 2},
      {{"Left", "Down", "Down", "Enter"}, 4, 1},    // round to the last menu
      {{"Right", "Right", "Left", "Down", "Enter"}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu * 100 + c.item);
    mainBar.chosenItem = -5;
    lastKey = 'f';
    for (const char* k : c.keys) KeyAt(30, k);
    EXPECT_EQ(Track(), MENU_CHOSEN);
    EXPECT_EQ(mainBar.chosenMenu, c.menu);
    EXPECT_EQ(mainBar.chosenItem, c.item);
    EXPECT_EQ(Diff(Screen(), screen), "");
  }
  // A lit entry shows lit while the menu is open.
  lastKey = 'f';
  KeyAt(30, "Down");
  KeyAt(30, "Down");
  CheckAt(30, [this] { EXPECT_TRUE(ShowsText(4 + 3 + 8, 11 + 9 * 2 + 3, "oad...", 15)); });
  KeyAt(10, "Esc");
  EXPECT_EQ(Track(), 0);
}

TEST_F(Menus, PressDragRelease) {
  struct Case { int x, y, result, item; } cases[] = {
      {20, 11 + 9 * 3 + 7, MENU_CHOSEN, 3},   // "@Save"
      {20, 11 + 9 * 1 + 7, MENU_CHOSEN, 1},   // a separator chooses its own index
      {20, 300, 0, -5},                       // below the pull-down: closed, no choice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    mainBar.chosenItem = -5;
    // The pointer rests on the bar, so tracking runs when the press comes.
    machine::MouseHostMove(10, 5);
    ButtonsAt(20, 1);
    bool white = false;
    MoveAt(30, 20, 11 + 9 * 3 + 7);
    CheckAt(30, [&] { white = ShowsText(4 + 3, 11 + 9 * 3 + 3, "S", 15); });
    MoveAt(10, c.x, c.y);
    ButtonsAt(30, 0);
    EXPECT_EQ(Track(), c.result);
    EXPECT_EQ(mainBar.chosenItem, c.item);
    EXPECT_TRUE(white);   // the entry under the pointer was lit on the way
    EXPECT_EQ(Diff(Screen(), screen), "");
  }
}

TEST_F(Menus, DragAcrossTitlesSwitchesMenus) {
  machine::MouseHostMove(10, 5);
  ButtonsAt(20, 1);
  MoveAt(30, 20, 40);      // into File
  MoveAt(30, 30, 5);       // back on the bar, button still held
  MoveAt(30, 70, 5);       // onto Edit: File closes, Edit opens
  bool editOpen = false;
  CheckAt(20, [&] { editOpen = ShowsText(58 + 3 + 8, 11 + 9 * 2 + 3, "ut block", 0); });
  MoveAt(10, 70, 11 + 9 * 2 + 7);
  ButtonsAt(30, 0);
  EXPECT_EQ(Track(), MENU_CHOSEN);
  EXPECT_TRUE(editOpen);
  EXPECT_EQ(mainBar.chosenMenu, 1);
  EXPECT_EQ(mainBar.chosenItem, 2);
  EXPECT_EQ(Diff(Screen(), screen), "");
}

TEST_F(Menus, ClickAndClick) {
  // Click File and release on the bar: the pull-down stays open.
  machine::MouseHostMove(10, 5);
  ButtonsAt(20, 1);
  ButtonsAt(30, 0);
  bool open = false;
  MoveAt(30, 20, 60);
  CheckAt(30, [&] { open = Px(4 + 3 + 8 * 16, 30) == 2 && Px(4, 30) == 3; });
  // A press on Edit switches to Edit; a click on its entry 2 chooses it.
  MoveAt(20, 70, 5);
  ButtonsAt(20, 1);
  ButtonsAt(20, 0);
  ClickAt(30, 62, 11 + 9 * 2 + 7);
  EXPECT_EQ(Track(), MENU_CHOSEN);
  EXPECT_TRUE(open);
  EXPECT_EQ(mainBar.chosenMenu, 1);
  EXPECT_EQ(mainBar.chosenItem, 2);
  EXPECT_EQ(Diff(Screen(), screen), "");
}

TEST_F(Menus, HoverHighlightsWithoutOpening) {
  machine::MouseHostMove(10, 5);
  bool fileLit = false, editLit = false, fileBack = false;
  CheckAt(20, [&] { fileLit = ShowsText(12, 2, "ile", 5); });
  MoveAt(10, 70, 5);
  CheckAt(20, [&] { editLit = ShowsText(58, 2, "Ed", 5); fileBack = ShowsText(12, 2, "ile", 0); });
  MoveAt(10, 300, 300);
  EXPECT_EQ(Track(), 0);
  EXPECT_TRUE(fileLit);
  EXPECT_TRUE(editLit);
  EXPECT_TRUE(fileBack);
  EXPECT_EQ(Diff(Screen(), screen), "");
}

TEST_F(Menus, ANarrowPullDownSavesItsWholeBackground) {
  // One-letter entries: the image of the pull-down is larger than a buffer
  // of entries x width x 9 + 2 x width + 4 would be (the sanitizer build
  // reports a write past it), and closing puts every pixel back.
  MenuItem narrowItems[] = {{"X", 'x', &narrowItems[1]}, {"Y", 'y', nullptr}};
  Menu narrow = {"N", narrowItems, 'n', nullptr, 8, 400, 8};
  EXPECT_EQ(OpenPullDown(&mainBar, &narrow), 2);
  ASSERT_NE(mainBar.pullDownBackground, nullptr);
  EXPECT_EQ(Px(400, 12), 3);
  EXPECT_EQ(Px(412, 32), 1);
  ClosePullDown(&mainBar, &narrow);
  EXPECT_EQ(mainBar.pullDownBackground, nullptr);
  std::vector<uint8_t> now = Screen();
  for (int y = 12; y < 480; y++)
    for (int x = 0; x < 640; x++) ASSERT_EQ(now[y * 640 + x], screen[y * 640 + x]) << x << "," << y;
  ExpectBalanced();
}

TEST_F(Menus, NoMemoryForThePullDown) {
  Hog hog(1024);
  // Nothing is shown and nothing is chosen by the keyboard path; the screen
  // stays as it was.
  lastKey = 'f';
  KeyAt(50, "Esc");
  EXPECT_EQ(Track(), 0);
  EXPECT_EQ(Diff(Screen(), screen), "");
}

}  // namespace
