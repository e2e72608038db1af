// The shell's decisions as pure functions: cursor masks, the waveform area's
// edges, the main loop's cursor tracking and dispatch rule, the play
// commands' voice arguments and the frequency entry's rules.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "app/app.h"
#include "app/screen.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

// Each picture character sets one bit in the screen mask, which is ANDed with the display, and one
// in the cursor mask, which is XORed onto it.
TEST(CursorPictures, RowsBecomeScreenAndCursorMaskWords) {
  const char* rows[16];
  const char* mixed = "0123000000000000";   // transparent, black, white, inverted
  for (int i = 0; i < 16; ++i) rows[i] = "0000000000000000";
  rows[0] = mixed;
  rows[15] = "3333333333333333";
  CursorShape s;
  ASSERT_EQ(CursorFromPicture(rows, &s), 1);
  // bit 15 is the leftmost pixel: 0 -> (1,0), 1 -> (0,0), 2 -> (0,1), 3 -> (1,1)
  EXPECT_EQ(s.screenMask[0], 0x9FFF);
  // Row 0 starts with 0123: the screen bits are 1001 and the cursor bits 0011, and the twelve
  // transparent pixels after them add FFF and 000.
  EXPECT_EQ(s.cursorMask[0], 0x3000);
  EXPECT_EQ(s.screenMask[1], 0xFFFF);
  EXPECT_EQ(s.cursorMask[1], 0x0000);
  EXPECT_EQ(s.screenMask[15], 0xFFFF);
  EXPECT_EQ(s.cursorMask[15], 0xFFFF);

  // 17 characters instead of 16; a row of the wrong length fails the whole picture, as does a
  // character outside 0 to 3 in the next check.
  rows[3] = "00000000000000004";   // too long
  EXPECT_EQ(CursorFromPicture(rows, &s), 0);
  rows[3] = "000000000000000x";
  EXPECT_EQ(CursorFromPicture(rows, &s), 0);
}

TEST(CursorPictures, BuiltShapesMatchTheirPictures) {
  // The shapes are filled from their pictures here and must not be read before.
  BuildCursors();
  // Arrow row 1 "1211000000000000": black, white, black, black, then transparent.
  EXPECT_EQ(ArrowCursor.screenMask[1], 0x0FFF);
  // 1211 gives the cursor bits 0100, and the screen bits 0000 in front of FFF.
  EXPECT_EQ(ArrowCursor.cursorMask[1], 0x4000);
  EXPECT_EQ(ArrowCursor.screenMask[15], 0xFFFF);
  // The cross: a full white row 7 with the centre pixel (column 7) left out.
  EXPECT_EQ(DrawCursor.cursorMask[7], 0x7EFC);
  // Bit 8 is column 7, the cross's upright arm.
  EXPECT_EQ(DrawCursor.cursorMask[1], 0x0100);
  // The play frames differ only in the dots of the shaft.
  EXPECT_NE(std::memcmp(&PlayCursor[0], &PlayCursor[1], sizeof(CursorShape)), 0);
  EXPECT_EQ(PlayCursor[0].cursorMask[0], 0);
  // Only bit 7 is clear, with no cursor bit set: a single black pixel in column 8.
  EXPECT_EQ(PlayCursor[0].screenMask[0], 0xFF7F);
  // E003 leaves columns 3 to 13 opaque.
  EXPECT_EQ(BusyCursor.screenMask[1], 0xE003);
  for (int r = 0; r < 16; ++r) {
    // With every screen bit set nothing is blanked, and the one cursor bit inverts column 7 in all
    // 16 rows, which gives a vertical line that shows on light and dark alike.
    EXPECT_EQ(MarkCursor.screenMask[r], 0xFFFF);
    EXPECT_EQ(MarkCursor.cursorMask[r], 0x0100);
  }
}

// The table is indexed by v + 128, so -128 is entry 0. The rows checked agree with 441 + v / 7 in
// integer division: -128 / 7 is -18 and gives 423. Truncation puts -6 to 6 all on the centre row
// 441; rounding down would move -6 to 440.
TEST(ScopeTable, RowsTruncateTowardsZero) {
  FillScopeTable();
  const struct { int v, row; } cases[] = {
      {-128, 423}, {-7, 440}, {-6, 441}, {0, 441}, {6, 441}, {7, 442}, {127, 459}};
  for (auto c : cases) EXPECT_EQ(ScopeTable[c.v + 128], c.row) << "v " << c.v;
}

// Both edges belong to the area: x from 11 to 627 and y from 26 to 284. Each edge is tested with
// its last point inside and the first one outside.
TEST(MainLoop, WaveformAreaEdges) {
  const struct { int x, y; bool inside; } cases[] = {
      {11, 100, true}, {627, 100, true}, {300, 26, true}, {300, 284, true},
      {10, 100, false}, {628, 100, false}, {300, 25, false}, {300, 285, false},
  };
  for (auto c : cases) EXPECT_EQ(InWaveformArea(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(MainLoop, CursorChangesOnlyWhenTheEdgeIsCrossed) {
  bool outside = true;
  // Without movement the position is not looked at: the point lies inside, yet the flag stays as
  // it was.
  EXPECT_EQ(TrackCursor(false, &outside, 300, 100, 0, 0), CURSOR_KEEP);   // not moved
  EXPECT_TRUE(outside);
  EXPECT_EQ(TrackCursor(true, &outside, 300, 100, 0, 0), CURSOR_MARK);
  EXPECT_FALSE(outside);
  EXPECT_EQ(TrackCursor(true, &outside, 301, 100, 0, 0), CURSOR_KEEP);    // still inside
  // x 628 is the first column outside. The last argument is 1, so leaving the area brings the play
  // cursor instead of the arrow.
  EXPECT_EQ(TrackCursor(true, &outside, 628, 100, 0, 1), CURSOR_PLAY);
  EXPECT_TRUE(outside);
  // That argument is now 0, but no edge is crossed, so the cursor stays. A change of state alone
  // does not alter it here.
  EXPECT_EQ(TrackCursor(true, &outside, 629, 100, 0, 0), CURSOR_KEEP);
  EXPECT_EQ(TrackCursor(true, &outside, 11, 26, 1, 0), CURSOR_DRAW);
  // y 25 is one row above the area. The draw argument matters only on the way in, so the plain
  // arrow comes back.
  EXPECT_EQ(TrackCursor(true, &outside, 11, 25, 1, 0), CURSOR_ARROW);
}

TEST(MainLoop, PlayCursorAdvancesEverySeventeenthPass) {
  int tick = 0, frame = 0;
  std::vector<int> shown;
  for (int pass = 1; pass <= 68; ++pass) {
    int f = AnimatePlayCursor(&tick, &frame);
    // A pass that changes nothing returns a negative value. The others are stored as pass times 10
    // plus frame: 170, 341, 512 and 680 are frames 0, 1, 2 and 0 on passes 17, 34, 51 and 68, so
    // three frames go round, beginning with frame 0.
    if (f >= 0) shown.push_back(pass * 10 + f);
  }
  EXPECT_EQ(shown, (std::vector<int>{170, 341, 512, 680}));
}

// Outside the area a button, or a pointer over the menu bar, dispatches. Inside, a key comes
// first, then the left button, which marks or draws depending on drawMode, then the right one;
// with both buttons down the left one decides.
TEST(MainLoop, DispatchRules) {
  const struct {
    bool outside, left, right;
    int y;
    bool key;
    int drawMode;
    LoopAction action;
  } cases[] = {
      {true, false, false, 200, false, 0, ACT_NONE},
      {true, true, false, 200, false, 0, ACT_DISPATCH},
      {true, false, true, 400, false, 0, ACT_DISPATCH},
      {true, false, false, 10, false, 0, ACT_DISPATCH},     // over the menu bar, no button
      {false, false, false, 100, true, 0, ACT_DISPATCH},    // a key, inside the area
      {false, true, false, 100, true, 0, ACT_DISPATCH},     // the key wins over marking
      {false, true, false, 100, false, 0, ACT_MARK},
      {false, true, false, 100, false, 1, ACT_DRAW},
      {false, false, true, 100, false, 1, ACT_RIGHT},
      {false, true, true, 100, false, 0, ACT_MARK},
  };
  for (auto c : cases)
    EXPECT_EQ(ChooseLoopAction(c.outside, c.left, c.right, c.y, c.key, c.drawMode), c.action)
        << c.outside << c.left << c.right << " y " << c.y << " key " << c.key;
}

// PlayArgsFor takes its positions from the global ws, so each test fills in the fields it needs
// and the fixture puts the old contents back.
class PlayArgsTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = ws; }
  void TearDown() override { ws = saved_; }
  Workspace saved_;
};

TEST_F(PlayArgsTest, VoiceArgumentsByButton) {
  // View, block, loop and sample all have different bounds, so a position taken from the wrong
  // range shows up in the table.
  ws.cardMemory = 1 << 20;
  ws.sampleLength = 5000;
  ws.viewStart = 1000;
  ws.viewEnd = 2000;
  ws.blockMarked = 1;
  ws.blockStart = 1200;
  ws.blockEnd = 1300;
  ws.loopOn = 1;
  ws.loopStart = 100;
  ws.loopEnd = 400;
  // Button 2 plays backwards: it starts from the upper end and has 0x40 added to the mode, so 0x20
  // becomes 0x60 and 0x08 becomes 0x48. For the view that means starting at 2000 and running down
  // to 1000. The loop swaps its two bounds and starts from an end of the sample, 0 or 5000, not
  // from an end of the loop.
  const struct {
    int control, button;
    PlayArgs want;
  } cases[] = {
      {CTL_PLAY_ALL, 1, {1, 0, 0, 5000, 0x20, 1, 'A'}},
      {CTL_PLAY_ALL, 2, {1, 5000, 1, 5000, 0x60, 1, 'A'}},
      {CTL_PLAY_VIEW, 1, {1, 1000, 1000, 2000, 0x20, 1, 'A'}},
      {CTL_PLAY_VIEW, 2, {1, 2000, 1000, 1000, 0x60, 1, 'A'}},
      {CTL_PLAY_BLOCK, 1, {1, 1200, 1200, 1300, 0x20, 2, 'A'}},
      {CTL_PLAY_BLOCK, 2, {1, 1300, 1200, 1200, 0x60, 2, 'A'}},
      {CTL_PLAY_LOOP, 1, {1, 0, 100, 400, 0x08, 3, 'B'}},
      {CTL_PLAY_LOOP, 2, {1, 5000, 400, 100, 0x48, 3, 'B'}},
  };
  for (auto c : cases) {
    // The fields are compared one by one, so that a failure names the field along with its control
    // and button.
    PlayArgs a = PlayArgsFor(c.control, c.button);
    EXPECT_EQ(a.start, c.want.start) << c.control << "/" << c.button;
    EXPECT_EQ(a.current, c.want.current) << c.control << "/" << c.button;
    EXPECT_EQ(a.begin, c.want.begin) << c.control << "/" << c.button;
    EXPECT_EQ(a.end, c.want.end) << c.control << "/" << c.button;
    EXPECT_EQ(a.mode, c.want.mode) << c.control << "/" << c.button;
    EXPECT_EQ(a.newState, c.want.newState) << c.control << "/" << c.button;
    EXPECT_EQ(a.prepare, c.want.prepare) << c.control << "/" << c.button;
  }
}

TEST_F(PlayArgsTest, EndsAreClampedToCardMemoryAndSmallPositionsRaised) {
  ws.cardMemory = 1 << 20;
  // The sample fills the card's memory exactly, so its end, 1048576, lies one past the last
  // address and is brought down to 1048575 in both directions.
  ws.sampleLength = 1 << 20;   // after "rip"
  PlayArgs all = PlayArgsFor(CTL_PLAY_ALL, 1);
  EXPECT_EQ(all.end, (1u << 20) - 1);
  PlayArgs back = PlayArgsFor(CTL_PLAY_ALL, 2);
  EXPECT_EQ(back.current, (1u << 20) - 1);

  // The view from 1000 to 2000 in the table above passes through unchanged; this one, from 0 to 1,
  // has both ends raised by one.
  ws.sampleLength = 10;
  ws.viewStart = 0;
  ws.viewEnd = 1;
  PlayArgs view = PlayArgsFor(CTL_PLAY_VIEW, 2);
  EXPECT_EQ(view.current, 2u);   // E(1) = 2
  EXPECT_EQ(view.begin, 1u);     // S(0) = 1
}

TEST_F(PlayArgsTest, ConditionsThatStartNothing) {
  ws.cardMemory = 1 << 20;
  // With no sample nothing may start, even though a block is marked and a loop is switched on with
  // a range of its own.
  ws.sampleLength = 0;
  ws.viewStart = ws.viewEnd = 0;
  ws.blockMarked = 1;
  ws.blockStart = ws.blockEnd = 0;   // an insert place
  ws.loopOn = 1;                     // a loop kept over New
  ws.loopStart = 0;
  ws.loopEnd = 100;
  for (int control : {CTL_PLAY_ALL, CTL_PLAY_VIEW, CTL_PLAY_BLOCK, CTL_PLAY_LOOP})
    for (int button : {1, 2}) EXPECT_EQ(PlayArgsFor(control, button).start, 0) << control;
  // Now there is a sample and the loop range is still set, so the cleared loopOn alone holds the
  // loop back.
  ws.sampleLength = 1000;
  ws.loopOn = 0;
  EXPECT_EQ(PlayArgsFor(CTL_PLAY_LOOP, 1).start, 0);
}

// Entries below 100, the empty one included, become 100. Entries above 44100 fall to 22050, not to
// the limit itself. The preset follows from the corrected rate, so 44101 reports preset 2; 0 means
// that the rate matches no preset.
TEST(FrequencyEntry, LimitsAndPresets) {
  const struct {
    const char* text;
    int32_t rate;
    const char* replaced;
    int preset;
  } cases[] = {
      {"50", 100, "100", 0},     {"99", 100, "100", 0},      {"100", 100, nullptr, 0},
      {"", 100, "100", 0},       {"44101", 22050, "22050", 2}, {"99999", 22050, "22050", 2},
      {"11025", 11025, nullptr, 1}, {"22050", 22050, nullptr, 2}, {"44100", 44100, nullptr, 3},
      {"8000", 8000, nullptr, 0},
  };
  for (auto c : cases) {
    // Start values that the function does not return in any of these cases, so that an output it
    // forgot to set is noticed.
    const char* replaced = "unset";
    int preset = -1;
    EXPECT_EQ(FrequencyEntryRate(c.text, &replaced, &preset), c.rate) << "'" << c.text << "'";
    if (c.replaced) {
      EXPECT_STREQ(replaced, c.replaced) << c.text;
    } else {
      // Null tells the caller that the typed text can stay as it is.
      EXPECT_EQ(replaced, nullptr) << c.text;
    }
    EXPECT_EQ(preset, c.preset) << c.text;
  }
}

TEST(ScreenTables, ControlsAndMenusAreChainedInTableOrder) {
  // The next pointers walked below are set up by this call.
  LinkScreenTables();
  int n = 0;
  for (Control* c = ControlPanel; c; c = c->next) ++n;
  EXPECT_EQ(n, 25);
  // Control numbers start at 1 and the array at 0, hence the - 1.
  EXPECT_STREQ(ControlPanel[CTL_STOP - 1].text, "@Stop");
  // 27 is the ASCII code of Esc.
  EXPECT_EQ(ControlPanel[CTL_CLEAR_MARK - 1].hotKey, 27);
  EXPECT_EQ(ControlPanel[CTL_PLAY_LOOP - 1].data != nullptr, true);   // right-click marker
  EXPECT_EQ(ControlPanel[CTL_STOP - 1].data, nullptr);
  // One count for each menu in table order, separators included.
  const int entries[5] = {11, 19, 22, 10, 2};   // Edit ends with a separator, Undo, Redo and the loop workbench
  int m = 0;
  for (Menu* menu = MainMenus; menu; menu = menu->next, ++m) {
    int k = 0;
    for (MenuItem* i = menu->firstItem; i; i = i->next) ++k;
    EXPECT_EQ(k, entries[m]) << menu->title;
  }
  EXPECT_EQ(m, 5);
  // Separators carry no key, so a typed key never chooses one.
  for (MenuItem* i = MainMenus[MENU_EFFECTS].firstItem; i; i = i->next) {
    // The cast is needed because plain char may be signed, and a label byte of 0xFF would then
    // compare as -1.
    if ((unsigned char)i->label[0] == 0xFF) {
      EXPECT_EQ(i->hotKey, NO_HOTKEY);
    }
  }
  // The check mark replaces the first character of the label in place, so the label must begin
  // with a character kept free for it; switching it off puts the blank back.
  SetFreehandCheck(1);
  EXPECT_EQ((unsigned char)FreehandLabel[0], 0xFB);
  SetFreehandCheck(0);
  EXPECT_EQ(FreehandLabel[0], ' ');
}

// Each menu's rows are what it shows: the toolkit walks the same entries, and
// every entry but a separator (and Quit, which ends the editor) has a command.
TEST(ScreenTables, MenuRowsAreTheMenusEntries) {
  LinkScreenTables();
  int m = 0;
  for (Menu* menu = MainMenus; menu; menu = menu->next, ++m) {
    const MenuTable& t = MainMenuTables[m];
    int k = 0;
    for (MenuItem* i = menu->firstItem; i; i = i->next, ++k) {
      // Stops the test before rows[k] is read past the end of the table, in case the chain is
      // longer than its count.
      ASSERT_LT(k, t.count) << menu->title;
      // Compares addresses: the chain must run through the table's own rows, not through copies,
      // so that an item leads back to its command.
      EXPECT_EQ(i, &t.rows[k].item) << menu->title << " " << k;
      const bool separator = (unsigned char)i->label[0] == 0xFF;
      const bool quits = (t.rows[k].flags & MENU_QUITS) != 0;
      // Tested in both directions: a separator or Quit must have no command, and any other row
      // must have one.
      EXPECT_EQ(t.rows[k].command == nullptr, separator || quits) << i->label;
      if (separator) {
        EXPECT_EQ(t.rows[k].condition, nullptr);
      }
    }
    // The check inside the loop catches a chain that is too long, this one a chain that ends
    // early.
    EXPECT_EQ(k, t.count) << menu->title;
  }
  EXPECT_EQ(m, 5);
}
