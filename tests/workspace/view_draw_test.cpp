// The waveform area drawn on a headless machine: the polyline, the block and
// insert-place highlight, the loop markers, the view commands, the mouse
// operations (driven through the machine's mouse at virtual times) and the
// status window.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "app/screen.h"
#include "card/card.h"
#include "platform/graphics.h"
#include "platform/machine/machine.h"
#include "platform/keyboard/keyboard_device.h"
#include "platform/mouse/mouse_device.h"
#include "ui/ui.h"
#include "workspace/info.h"
#include "workspace/mark.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

#include "../support/headless_screen.h"

namespace {

class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ws;
    ASSERT_TRUE(StartHeadlessScreen());
    LinkScreenTables();
    MainWindow = ControlWindow = nullptr;
    ws.cardConfig.basePort = 0x220;
    ASSERT_EQ(CardProbe(0x220), 1);
    ws.cardMemory = 1 << 20;
    ws.bufferStart = ws.cardMemory;
    ws.loopOn = 0;
    ws.blockMarked = 0;
    ws.drawMode = 0;
    ws.measure = 0;
    viewReadoutsOn = 1;
  }
  void TearDown() override {
    closegraph();
    ws = saved_;
    machine::Stop();
  }
  void Sample(int32_t length) {
    ws.sampleLength = length;
    ws.viewStart = 0;
    ws.viewEnd = length;
  }
  void Poke(int32_t pos, int v) { PokeSampleByte(pos, v); }
  // Runs fn at the machine's time now + us, from inside whatever loop polls the mouse.
  static void After(uint64_t us, std::function<void()> fn) { machine::At(machine::NowUs() + us, std::move(fn)); }
  // Pointer steps, each taken 20 ms of machine time after the one before, so
  // that every step gets passes of its own however long a redraw takes; the
  // last step releases the buttons.
  struct Step { int x, y; };
  static void Steps(std::vector<Step> steps, size_t i = 0) {
    After(20000, [steps, i] {
      if (i == steps.size()) {
        machine::MouseHostButtons(0);
        return;
      }
      machine::MouseHostMove(steps[i].x, steps[i].y);
      Steps(steps, i + 1);
    });
  }
  int CountColourInRow(int y, int colour, int x1 = 11, int x2 = 628) {
    int n = 0;
    for (int x = x1; x <= x2; ++x) n += getpixel(x, y) == (unsigned)colour;
    return n;
  }
  Workspace saved_;
};

TEST_F(Screen, EmptySampleShowsOnlyTheZeroLine) {
  Poke(0, 0);
  Sample(0);
  RefreshView();
  for (int y = 26; y <= 283; ++y) {
    if (y == 155) continue;
    ASSERT_EQ(CountColourInRow(y, 0), 618) << "row " << y;
  }
  EXPECT_EQ(getpixel(12, 155), 6u);
  EXPECT_EQ(getpixel(627, 155), 6u);
  EXPECT_EQ(getpixel(628, 155), 0u);
  EXPECT_EQ(ViewScroll.visible, 1);
  EXPECT_EQ(ViewScroll.total, 1);
  EXPECT_EQ(ws.blockMarked, 0);
}

TEST_F(Screen, PolylineStartsFromTheSampleBeforeTheView) {
  for (int i = 0; i < 20; ++i) Poke(i, 0);
  Poke(0, 50);
  Sample(20);
  ws.viewEnd = 10;
  RefreshView();
  EXPECT_EQ(getpixel(11, 155), 6u);    // viewStart 0: from the zero line
  EXPECT_EQ(getpixel(12, 105), 6u);    // sample 0 = 50 in column 12
  ws.viewStart = 1;
  ws.viewEnd = 11;
  RefreshView();
  EXPECT_EQ(getpixel(11, 105), 6u);    // from sample viewStart - 1
  ws.drawMode = 1;
  RefreshView();
  EXPECT_EQ(getpixel(11, 105), 9u);
  // The scroll bar mirrors the view.
  EXPECT_EQ(ViewScroll.value, 1);
  EXPECT_EQ(ViewScroll.visible, 10);
  EXPECT_EQ(ViewScroll.total, 20);
}

TEST_F(Screen, BlockHighlightColumns) {
  for (int i = 0; i < 5000; i += 100) Poke(i, 0);
  Sample(5000);
  ws.viewEnd = 1000;
  ws.blockMarked = 1;
  const struct {
    int32_t start, end;
    int x1, x2;
  } cases[] = {
      {0, 1000, 11, 628},        // covers the view
      {0, 5000, 11, 628},
      {100, 200, 73, 135},
      {2000, 3000, -1, -1},      // right of the view: all black
  };
  for (auto c : cases) {
    ws.blockStart = c.start;
    ws.blockEnd = c.end;
    DrawView();
    if (c.x1 < 0) {
      EXPECT_EQ(CountColourInRow(30, 0), 618) << c.start;
      continue;
    }
    EXPECT_EQ(ws.blockX1, c.x1);
    EXPECT_EQ(ws.blockX2, c.x2);
    EXPECT_EQ(getpixel(c.x1, 30), 5u) << c.start;
    EXPECT_EQ(getpixel(c.x2, 30), 5u) << c.start;
    if (c.x1 > 11) { EXPECT_EQ(getpixel(c.x1 - 1, 30), 0u); }
    if (c.x2 < 628) { EXPECT_EQ(getpixel(c.x2 + 1, 30), 0u); }
  }
}

TEST_F(Screen, InsertPlaceLine) {
  Sample(200000);
  // A zero-width view draws it in the middle.
  ws.viewEnd = 0;
  ws.blockMarked = 1;
  ws.blockStart = ws.blockEnd = 0;
  DrawView();
  EXPECT_EQ(getpixel(319, 100), 8u);
  EXPECT_EQ(ws.blockMarked, 1);
  // Inside the view, at its column.
  ws.viewEnd = 1000;
  ws.blockStart = ws.blockEnd = 500;
  DrawView();
  EXPECT_EQ(getpixel(BlockColumn(500), 100), 8u);
  // Outside the view nothing, even where the column's 16-bit cut wraps into it.
  ws.blockStart = ws.blockEnd = 106705;
  DrawView();
  EXPECT_EQ(CountColourInRow(100, 8), 0);
}

TEST_F(Screen, LoopEndsInOneColumnAreDrawnApart) {
  Sample(100000);
  ws.loopOn = 1;
  ws.loopStart = 1000;
  ws.loopEnd = 1050;
  ws.loopEndX = 100;
  RefreshView();
  EXPECT_EQ(ws.loopStartX, 17);
  EXPECT_EQ(ws.loopEndX, 18);
  EXPECT_EQ(getpixel(17, 100), 12u);
  EXPECT_EQ(getpixel(18, 100), 12u);
}

TEST_F(Screen, ViewCommands) {
  Sample(1000);
  ws.blockMarked = 1;
  ws.blockStart = ws.blockEnd = 500;
  ZoomBlock();
  EXPECT_EQ(ws.viewStart, 500);
  EXPECT_EQ(ws.viewEnd, 501);
  EXPECT_EQ(ws.prevViewEnd, 1000);
  PreviousView();
  PreviousView();
  EXPECT_EQ(ws.viewStart, 0);
  EXPECT_EQ(ws.viewEnd, 1000);

  ws.blockMarked = 0;
  ws.viewStart = 100;
  ws.viewEnd = 200;
  ShowAll();
  EXPECT_EQ(ws.viewEnd, 1000);
  EXPECT_EQ(ws.prevViewStart, 100);

  // Previous into a view that an edit made too wide, with a block marked:
  // the view is pulled back inside the sample.
  ws.prevViewStart = 800;
  ws.prevViewEnd = 1200;
  ws.blockMarked = 1;
  ws.blockStart = 850;
  ws.blockEnd = 900;
  PreviousView();
  EXPECT_EQ(ws.viewStart, 600);
  EXPECT_EQ(ws.viewEnd, 1000);
}

TEST_F(Screen, RightButton) {
  Sample(1000);
  ws.viewStart = 100;
  ws.viewEnd = 900;
  // Insert place with the whole sample in view: nothing.
  ws.viewStart = 0;
  ws.viewEnd = 1000;
  ws.blockMarked = 1;
  ws.blockStart = ws.blockEnd = 300;
  ws.prevViewStart = ws.prevViewEnd = 7;
  RightClick();
  EXPECT_EQ(ws.prevViewStart, 7);
  // A block: zoom to it, keeping the previous view.
  ws.blockMarked = 1;
  ws.blockStart = 200;
  ws.blockEnd = 400;
  RightClick();
  EXPECT_EQ(ws.viewStart, 200);
  EXPECT_EQ(ws.viewEnd, 400);
  EXPECT_EQ(ws.prevViewEnd, 1000);
  // No mark, looping off: nothing.
  ws.blockMarked = 0;
  RightClick();
  EXPECT_EQ(ws.viewStart, 200);
  // Empty sample, looping on: the loop point goes to 0 without drawing.
  Sample(0);
  ws.loopOn = 1;
  machine::MouseHostMove(300, 100);
  RightClick();
  EXPECT_EQ(ws.loopStart, 0);
  EXPECT_EQ(ws.loopEnd, 1);
}

TEST_F(Screen, DragLeftOfTheAnchorAndBackStartsTheBlockAtTheAnchor) {
  Sample(617);   // one sample per column
  machine::MouseHostMove(311, 100);
  machine::MouseHostButtons(1);
  Steps({{250, 100}, {350, 100}});
  MarkBlock(311, 100);
  EXPECT_EQ(ws.blockMarked, 1);
  EXPECT_EQ(ws.blockStart, 300);
  EXPECT_EQ(ws.blockEnd, 339);
  EXPECT_EQ(viewReadoutsOn, 1);
  EXPECT_EQ(getpixel(BlockColumn(320), 30), 5u);   // the XOR band
  EXPECT_EQ(getpixel(BlockColumn(280), 30), 0u);
}

TEST_F(Screen, ClickWithoutMovingMarksAnInsertPlace) {
  Sample(617);
  machine::MouseHostMove(111, 100);
  machine::MouseHostButtons(1);
  Steps({});
  MarkBlock(111, 100);
  EXPECT_EQ(ws.blockStart, 100);
  EXPECT_EQ(ws.blockEnd, 100);
  EXPECT_EQ(getpixel(BlockColumn(100), 100), 8u);
}

TEST_F(Screen, HoldingBeyondTheAreaScrollsTheView) {
  const struct { int32_t start, end; int32_t perPass; int pointerX; } cases[] = {
      {1000, 1617, 10, 5},     // left: ten columns' worth
      {100, 110, 1, 5},        // less than a sample per column: one sample
      {1000, 1617, 10, 635},   // right
      {100, 110, 1, 635},
  };
  for (auto c : cases) {
    Sample(5000);
    ws.viewStart = c.start;
    ws.viewEnd = c.end;
    machine::MouseHostMove(100, 100);
    machine::MouseHostButtons(1);
    int32_t anchor = PositionAtColumn(100);
    Steps({{c.pointerX, 100}});
    MarkBlock(100, 100);
    // viewEnd is recomputed from 617 steps, which may round one sample short.
    EXPECT_NEAR(ws.viewEnd - ws.viewStart, c.end - c.start, 1);
    if (c.pointerX < 11) {
      EXPECT_LT(ws.viewStart, c.start);
      EXPECT_EQ((c.start - ws.viewStart) % c.perPass, 0);
      EXPECT_EQ(ws.blockStart, ws.viewStart);
      EXPECT_EQ(ws.blockEnd, anchor);
    } else {
      EXPECT_GT(ws.viewEnd, c.end);
      EXPECT_EQ((ws.viewEnd - c.end) % c.perPass, 0);
      EXPECT_EQ(ws.blockStart, anchor);
      EXPECT_EQ(ws.blockEnd, ws.viewEnd);
    }
  }
}

TEST_F(Screen, FreehandStaysInsideTheSample) {
  Sample(617);
  ws.drawMode = 1;
  ws.modified = 0;
  for (int i = 600; i < 617; ++i) Poke(i, 0);
  Poke(617, 0x55);   // the copy buffer may start right after the sample
  machine::MouseHostMove(628, 26);
  machine::MouseHostButtons(1);
  Steps({{627, 26}, {626, 284}});
  FreehandDraw(628, 26);
  EXPECT_EQ(CardPeek(0x220, 617), 0x55);
  EXPECT_EQ((int8_t)CardPeek(0x220, 616), 127);    // top edge
  EXPECT_EQ((int8_t)CardPeek(0x220, 615), -127);   // bottom edge; -128 is never drawn
  EXPECT_EQ(ws.modified, 1);
  // The touched columns were drawn again, in the drawing colour: sample 615
  // stands in the last column, at the bottom.
  EXPECT_EQ(getpixel(627, 155 + 127), 9u);
}

TEST_F(Screen, StatusWindowProgress) {
  OpenStatus("Erasing block", 10);
  EXPECT_EQ(statusOpen, 1);
  std::vector<unsigned> label;
  for (int x = 0; x < 640; ++x) label.push_back(getpixel(x, 157));
  const int percents[] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
  for (int k = 0; k < 10; ++k) {
    ShowProgress(k);
    EXPECT_EQ(lastPercent, percents[k]);
  }
  // The message is drawn once: a second open while the window is up keeps it.
  OpenStatus("Another", 0);
  for (int x = 0; x < 640; ++x) ASSERT_EQ(getpixel(x, 157), label[x]) << x;
  std::vector<unsigned> bar;
  for (int x = 304; x <= 336; ++x) bar.push_back(getpixel(x, 172));
  ShowProgress(5);   // total 0: nothing
  for (int x = 304; x <= 336; ++x) EXPECT_EQ(getpixel(x, 172), bar[x - 304]);
  EXPECT_EQ(lastPercent, 90);
  CloseStatus();
  EXPECT_EQ(statusOpen, 0);
  EXPECT_EQ(getpixel(320, 160), 0u);   // the background came back
}

// Pixels of text colour 0 in a row of character cells.
static std::vector<bool> InkAt(int x, int y, int cells) {
  std::vector<bool> ink;
  for (int dy = 0; dy < 8; ++dy)
    for (int dx = 0; dx < 8 * cells; ++dx) ink.push_back(getpixel(x + dx, y + dy) == 0u);
  return ink;
}

static std::vector<bool> InkOf(const std::string& text) {
  setfillstyle(SOLID_FILL, 2);
  bar(0, 440, 639, 447);
  setcolor(0);
  outtextxy(0, 440, text.c_str());
  return InkAt(0, 440, (int)text.size() + 1);
}

TEST_F(Screen, SampleInformationValues) {
  struct Row { int y; std::string text; };
  struct Case {
    int16_t marked, loopOn;
    uint32_t bufferBytes;
    std::vector<Row> rows;
  } cases[] = {
      {0, 0, 0, {{54, "NONE"}, {64, "NONE"}, {78, "OFF"}, {88, "OFF"}, {100, "EMPTY"}}},
      {1, 1, 2048,
       {{30, "0001000"}, {54, "0000012"}, {64, "0000345"}, {78, "0000007"}, {88, "0000099"},
        {100, "0002048 bytes"}, {110, "1048576"}, {120, "1045528"}}},
  };
  for (const Case& c : cases) {
    Sample(1000);
    ws.blockMarked = c.marked;
    ws.blockStart = 12;
    ws.blockEnd = 345;
    ws.loopOn = c.loopOn;
    ws.loopStart = 7;
    ws.loopEnd = 99;
    ws.bufferStart = ws.cardMemory - c.bufferBytes;
    // The window is centred: x 198, y 75; the values stand at x + 130.
    static std::vector<std::vector<bool>> seen;
    seen.clear();
    static const std::vector<Row>* rows;
    rows = &c.rows;
    After(50000, [] {
      for (const Row& r : *rows) seen.push_back(InkAt(328, 75 + r.y, (int)r.text.size() + 1));
      uint8_t scan, ch;
      machine::KeyForName("Enter", &scan, &ch);
      machine::KeyboardPush(scan, ch);
    });
    SampleInfo();
    ASSERT_EQ(seen.size(), c.rows.size());
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(seen[i], InkOf(c.rows[i].text)) << c.rows[i].text;
  }
}

TEST_F(Screen, ScrollBarMovesTheViewKeepingItsWidth) {
  for (int i = 0; i < 1000; ++i) Poke(i, 0);
  Poke(300, 100);
  Sample(1000);
  ws.viewStart = 100;
  ws.viewEnd = 200;
  RefreshView();
  ViewScroll.value = 300;
  ScrollView(0);   // the thumb did not move
  EXPECT_EQ(ws.viewStart, 100);
  EXPECT_EQ(getpixel(12, 55), 0u);
  ScrollView(1);
  EXPECT_EQ(ws.viewStart, 300);
  EXPECT_EQ(ws.viewEnd, 400);
  EXPECT_EQ(getpixel(12, 155 - 100), 6u) << "redrawn: sample 300 in the first column";
}

}  // namespace
