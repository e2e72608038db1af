// The view's arithmetic: the column <-> position mapping, zooming, readout
// texts, freehand lines and file-name stems.
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include "workspace/info.h"
#include "workspace/mark.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

class ViewMath : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = ws; }
  void TearDown() override { ws = saved_; }
  void View(int32_t start, int32_t end) {
    ws.viewStart = start;
    ws.viewEnd = end;
  }
  Workspace saved_;
};

TEST_F(ViewMath, ColumnsOfPositions) {
  View(1000, 2000);
  EXPECT_EQ(BlockColumn(1000), 12);
  EXPECT_EQ(BlockColumn(1500), 320);   // trunc(308.5) + 12
  EXPECT_EQ(BlockColumn(2000), 629);
  EXPECT_EQ(LoopColumn(1000), 11);
  EXPECT_EQ(LoopColumn(1500), 319);
  EXPECT_EQ(LoopColumn(1999), 627);
  EXPECT_EQ(PositionAtColumn(11), 1000);
  EXPECT_EQ(PositionAtColumn(628), 2000);
  EXPECT_EQ(PositionAtColumn(319), 1499);   // 308 * 1000 / 617 = 499.19
  // A narrow view repeats samples over several columns.
  View(0, 10);
  EXPECT_EQ(PositionAtColumn(11), 0);
  EXPECT_EQ(PositionAtColumn(72), 0);
  EXPECT_EQ(PositionAtColumn(73), 1);
}

TEST_F(ViewMath, BlockColumnKeepsTheSixteenBitCut) {
  // Far outside the view the inner value wraps: callers test the range first.
  View(0, 1);
  EXPECT_EQ(BlockColumn(100), (int16_t)61700 + 12);
}

TEST_F(ViewMath, ZoomArithmetic) {
  const struct { int32_t s, e, len, inS, inE, outS, outE; } cases[] = {
      {0, 1000, 1000, 50, 950, 0, 1000},       // zoom out of the whole sample changes nothing
      {100, 200, 1000, 105, 195, 95, 205},
      {500, 501, 1000, 500, 501, 499, 502},    // one sample wide stays one wide when zooming in
      {0, 10, 10, 0, 9, 0, 10},
      // Narrower than 20: zooming out still widens by a sample on each side it can.
      {0, 10, 100, 0, 9, 0, 11},
      {0, 19, 100, 0, 18, 0, 20},
      {90, 100, 100, 90, 99, 89, 100},
      {40, 45, 100, 40, 44, 39, 46},
      {0, 0, 0, 0, 1, 0, 0},
  };
  for (auto c : cases) {
    int32_t s = c.s, e = c.e;
    ZoomInRange(&s, &e);
    EXPECT_EQ(s, c.inS) << c.s << ".." << c.e;
    EXPECT_EQ(e, c.inE) << c.s << ".." << c.e;
    s = c.s;
    e = c.e;
    ZoomOutRange(&s, &e, c.len);
    EXPECT_EQ(s, c.outS) << c.s << ".." << c.e;
    EXPECT_EQ(e, c.outE) << c.s << ".." << c.e;
  }
}

TEST_F(ViewMath, ViewCorrectionKeepsWidthAndMovesLeft) {
  const struct { int32_t s, e, len, wantS, wantE; } cases[] = {
      {800, 1200, 1000, 600, 1000}, {100, 1200, 1000, 0, 1000}, {0, 500, 1000, 0, 500}, {10, 20, 0, 0, 0},
  };
  for (auto c : cases) {
    View(c.s, c.e);
    ws.sampleLength = c.len;
    CorrectViewToSample();
    EXPECT_EQ(ws.viewStart, c.wantS);
    EXPECT_EQ(ws.viewEnd, c.wantE);
  }
}

TEST_F(ViewMath, ReadoutTexts) {
  char text[16];
  ws.measure = 0;
  FormatReadout(0, text);
  EXPECT_STREQ(text, "0000000");
  FormatReadout(1048576, text);
  EXPECT_STREQ(text, "1048576");
  ws.measure = 1;
  ws.playRate = 22050;
  FormatReadout(22050, text);
  EXPECT_STREQ(text, "1.00000");   // "%5f" cut to seven characters
  ws.playRate = 11025;
  FormatReadout(22050, text);
  EXPECT_STREQ(text, "2.00000");
  FormatReadout(1102500, text);
  EXPECT_STREQ(text, "100.000");
}

static std::map<int32_t, int> written;
static void Record(int32_t pos, int value) { written[pos] = value; }

TEST(Freehand, LinesAreInterpolatedAndConfinedToTheSample) {
  written.clear();
  // Screen value -129 ... 129 comes clamped; the top edge writes 127, the bottom -127.
  EXPECT_EQ(FreehandLine(5, -128, 5, -128, 100, Record), 1);
  EXPECT_EQ(written[5], 127);
  FreehandLine(6, 127, 6, 127, 100, Record);
  EXPECT_EQ(written[6], -127);

  // Every sample between two pointer positions, either direction.
  written.clear();
  EXPECT_EQ(FreehandLine(10, 0, 20, -100, 100, Record), 11);
  EXPECT_EQ(written[10], 0);
  EXPECT_EQ(written[15], 50);
  EXPECT_EQ(written[20], 100);
  written.clear();
  FreehandLine(20, -100, 10, 0, 100, Record);
  EXPECT_EQ(written[20], 100);
  EXPECT_EQ(written[10], 0);

  // A stroke reaching past the end (column 617 is one past the view) stops at the sample.
  written.clear();
  EXPECT_EQ(FreehandLine(95, 0, 100, 0, 100, Record), 5);
  EXPECT_EQ(written.count(100), 0u);
  EXPECT_EQ(FreehandLine(-3, 0, 1, 0, 100, Record), 2);
  EXPECT_EQ(written.count(-1), 0u);
}

TEST(InfoTexts, FileNameStems) {
  const struct { const char* name; const char* stem; } cases[] = {
      {"SONG.WAV", "SONG"}, {"VERYLONGNAME", "VERYLONG"}, {"NONAME00", "NONAME00"}, {".WAV", ""}, {"", ""},
  };
  for (auto c : cases) {
    char stem[9];
    FileNameStem(c.name, stem);
    EXPECT_STREQ(stem, c.stem) << c.name;
  }
}

TEST(InfoTexts, CompileDateHasATwoDigitDay) {
  char text[64];
  BuildDateText("Dec  2 2026", "09:05:01", text, sizeof text);
  EXPECT_STREQ(text, "Compile date: Dec 02 2026  Time: 09:05:01");
  BuildDateText("Jan 31 2027", "23:59:59", text, sizeof text);
  EXPECT_STREQ(text, "Compile date: Jan 31 2027  Time: 23:59:59");
}

TEST(InfoTexts, PanelReadouts) {
  const struct { long double volume; const char* text; } volumes[] = {
      {0, "000%"}, {30, "063%"}, {36, "075%"}, {48, "100%"}};
  char text[8];
  for (auto c : volumes) {
    VolumeText(c.volume, text);
    EXPECT_STREQ(text, c.text) << (double)c.volume;
  }
  const struct { long double balance; const char* text; } balances[] = {{0, "-8"}, {8, " 0"}, {14, " 6"}};
  for (auto c : balances) {
    BalanceText(c.balance, text);
    EXPECT_STREQ(text, c.text) << (double)c.balance;
  }
}
