// The graphics library: pixel rules, clipping, images, palette, modes, and
// the VGA status register.
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/bgi/display.h"
#include "platform/bgi/font.h"
#include "platform/bgi/vga.h"
#include "platform/graphics.h"
#include "platform/machine/machine.h"
#include "platform/mouse.h"
#include "platform/mouse/mouse_device.h"
#include "platform/pc.h"

namespace {

using Pixels = std::vector<uint8_t>;

MachineOptions Headless() {
  MachineOptions o;
  o.headless = true;
  o.card = false;
  o.mouse = false;
  return o;
}

Pixels Screen() {
  Pixels p(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) p[y * 640 + x] = static_cast<uint8_t>(getpixel(x, y));
  return p;
}

// A background where every pixel differs from its neighbours, so that a
// misplaced or missing pixel shows.
void Noise() {
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) putpixel(x, y, (x * 7 + y * 13 + (x * y) % 5) & 15);
}

int Count(const Pixels& p, uint8_t colour) {
  int n = 0;
  for (uint8_t c : p) n += c == colour;
  return n;
}

class Bgi : public ::testing::Test {
 protected:
  void SetUp() override {
    machine::Start(Headless());
    int driver = VGA, mode = VGAHI;
    ASSERT_GE(registerfarbgidriver(EGAVGA_driver_far), 0);
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), grOk);
  }
};

TEST_F(Bgi, BarFillsBothCornersWithoutOutline) {
  setcolor(4);
  setfillstyle(SOLID_FILL, 9);
  bar(10, 20, 13, 22);
  const Pixels p = Screen();
  EXPECT_EQ(Count(p, 9), 4 * 3);
  EXPECT_EQ(Count(p, 4), 0);
  EXPECT_EQ(p[20 * 640 + 10], 9);
  EXPECT_EQ(p[22 * 640 + 13], 9);
  EXPECT_EQ(p[23 * 640 + 13], 0);
  EXPECT_EQ(p[22 * 640 + 14], 0);
  setfillstyle(EMPTY_FILL, 9);  // the background colour, whatever the colour given
  bar(10, 20, 13, 22);
  EXPECT_EQ(Count(Screen(), 9), 0);
}

// An independent reference: at each step of the major axis, the minor axis
// is the exact line's position rounded half up, with both end points.
std::set<std::pair<int, int>> ReferenceLine(long long x1, long long y1, long long x2, long long y2) {
  std::set<std::pair<int, int>> s;
  const long long dx = x2 - x1, dy = y2 - y1;
  const long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const long long n = adx > ady ? adx : ady;
  for (long long t = 0; t <= n; ++t) {
    long long x, y;
    if (n == 0) {
      x = x1, y = y1;
    } else if (adx >= ady) {
      x = x1 + (dx < 0 ? -t : t);
      y = y1 + (dy < 0 ? -1 : 1) * ((2 * t * ady + n) / (2 * n));
    } else {
      y = y1 + (dy < 0 ? -t : t);
      x = x1 + (dx < 0 ? -1 : 1) * ((2 * t * adx + n) / (2 * n));
    }
    if (x >= 0 && x < 640 && y >= 0 && y < 480) s.insert({static_cast<int>(x), static_cast<int>(y)});
  }
  return s;
}

TEST_F(Bgi, LinesSetTheirPixelsOnlyOnScreen) {
  struct Case { int x1, y1, x2, y2; } cases[] = {
      {5, 5, 5, 5},            {3, 7, 40, 7},          {40, 7, 3, 7},        {9, 2, 9, 30},
      {0, 0, 50, 50},          {50, 10, 10, 30},       {10, 30, 17, 2},      {600, 470, 639, 479},
      // hanging off one edge, two edges, crossing the whole screen, far away
      {-30, 100, 60, 120},     {620, 5, 700, -40},     {300, -50, 320, 530}, {-100, 10, 800, 470},
      {-2000, -1000, 3000, 1500}, {700, 100, 900, 200}, {-5, -5, -1, 400},   {639, -100000, 0, 100000},
      // entering across the minor axis's edge first
      {-50, -30, 200, 60},     {-30, -50, 60, 200},    {700, 500, 300, 300}, {660, 10, 100, -20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    setfillstyle(SOLID_FILL, 0);
    bar(0, 0, 639, 479);
    setcolor(12);
    line(c.x1, c.y1, c.x2, c.y2);
    const Pixels p = Screen();
    std::set<std::pair<int, int>> drawn;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (p[y * 640 + x]) drawn.insert({x, y});
    EXPECT_EQ(drawn, ReferenceLine(c.x1, c.y1, c.x2, c.y2));
  }
}

TEST_F(Bgi, PolylineGoesThroughEveryPoint) {
  setcolor(3);
  moveto(10, 10);
  lineto(30, 15);
  lineto(12, 40);
  EXPECT_EQ(getpixel(10, 10), 3u);
  EXPECT_EQ(getpixel(30, 15), 3u);
  EXPECT_EQ(getpixel(12, 40), 3u);
  line(100, 100, 110, 100);  // line() leaves the current position alone
  lineto(20, 50);
  EXPECT_EQ(getpixel(16, 45), 3u);
}

TEST_F(Bgi, XorDrawingTwiceRestoresTheScreen) {
  Noise();
  const Pixels before = Screen();
  setwritemode(XOR_PUT);
  setcolor(11);
  for (int pass = 0; pass < 2; ++pass) {
    line(-20, 3, 660, 470);
    line(100, 100, 100, 100);
    rectangle(50, 60, 250, 200);
    rectangle(300, 300, 300, 320);  // one column
    rectangle(-10, 400, 700, 490);  // hanging off three edges
    moveto(5, 5);
    lineto(200, 50);
    lineto(5, 90);
    if (pass == 0) {
      EXPECT_NE(Screen(), before);
      // A rectangle's corners are drawn once, so XOR keeps them.
      EXPECT_EQ(getpixel(50, 60), before[60 * 640 + 50] ^ 11u);
      EXPECT_EQ(getpixel(250, 200), before[200 * 640 + 250] ^ 11u);
    }
  }
  EXPECT_EQ(Screen(), before);
  setwritemode(COPY_PUT);
  rectangle(50, 60, 250, 200);
  EXPECT_EQ(getpixel(250, 60), 11u);
}

TEST_F(Bgi, TextDrawsOnlyTheGlyphsSetPixels) {
  setfillstyle(SOLID_FILL, 6);
  bar(0, 0, 639, 479);
  setcolor(14);
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
  const char* text = "Ag\xFB\xFE";
  outtextxy(20, 30, text);
  for (int i = 0; i < 4; ++i) {
    const uint8_t* g = machine::FontGlyph(static_cast<unsigned char>(text[i]));
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b)
        ASSERT_EQ(getpixel(20 + 8 * i + b, 30 + r), (g[r] & (0x80 >> b)) ? 14u : 6u)
            << "char " << i << " row " << r << " col " << b;
  }
  EXPECT_EQ(Count(Screen(), 14), [&] {
    int n = 0;
    for (int i = 0; i < 4; ++i)
      for (int r = 0; r < 8; ++r) n += __builtin_popcount(machine::FontGlyph(static_cast<unsigned char>(text[i]))[r]);
    return n;
  }());
  EXPECT_EQ(textwidth("V2.0"), 32);
  EXPECT_EQ(textwidth(""), 0);
  EXPECT_EQ(textheight("V2.0"), 8);
}

TEST_F(Bgi, FontCoversTheEditorsCharacters) {
  for (int c = 0x21; c < 0x7F; ++c) {
    const uint8_t* g = machine::FontGlyph(static_cast<unsigned char>(c));
    int bits = 0, last_column = 0;
    for (int r = 0; r < 8; ++r) {
      bits += __builtin_popcount(g[r]);
      last_column |= g[r] & 0x01;
    }
    EXPECT_GT(bits, 0) << "character " << c;
    // Column 7 stays clear so that letters never touch; the underscore joins up.
    if (c != '_') {
      EXPECT_EQ(last_column, 0) << "character " << c;
    }
  }
  for (unsigned char c : {0xB3, 0xC4, 0xDA, 0xC9, 0xCD, 0xFB, 0xFE, 0x18, 0x19, 0x1A, 0x1B})
    EXPECT_NE(std::memcmp(machine::FontGlyph(c), machine::FontGlyph(' '), 8), 0) << "character " << int(c);
  // Neighbouring cells of a line-drawing run join up.
  EXPECT_TRUE(machine::FontGlyph(0xC4)[3] & 0x80 && machine::FontGlyph(0xC4)[3] & 0x01);
  EXPECT_TRUE(machine::FontGlyph(0xB3)[0] && machine::FontGlyph(0xB3)[7]);
}

// Shapes hanging off each edge paint exactly their visible part and nothing
// beyond the picture (the palette sits right behind it in memory).
TEST_F(Bgi, EveryCallClipsAtAllFourEdges) {
  palettetype before;
  getpalette(&before);
  struct Case { int l, t, r, b, visible; } bars[] = {
      {-8, 100, 5, 110, 6 * 11},    {630, 100, 700, 110, 10 * 11}, {100, -30, 109, 2, 10 * 3},
      {100, 470, 109, 900, 10 * 10}, {-5, -5, 644, 484, 640 * 480}, {-50, 10, -1, 20, 0},
  };
  for (const Case& c : bars) {
    setfillstyle(SOLID_FILL, 0);
    bar(0, 0, 639, 479);
    setfillstyle(SOLID_FILL, 5);
    bar(c.l, c.t, c.r, c.b);
    EXPECT_EQ(Count(Screen(), 5), c.visible) << c.l << "," << c.t << "," << c.r << "," << c.b;
  }
  setcolor(7);
  setfillstyle(SOLID_FILL, 8);
  const int tri[] = {-40, 240, 20, 200, 20, 280};
  fillpoly(3, tri);
  fillellipse(639, 479, 30, 20);
  fillellipse(0, 0, 30, 20);
  outtextxy(-4, 476, "Wide text off the corner");
  outtextxy(636, -3, "xy");
  rectangle(-1, -1, 640, 480);
  EXPECT_EQ(getpixel(-1, 5), 0u);
  EXPECT_EQ(getpixel(640, 5), 0u);
  EXPECT_EQ(getpixel(0, 240), 8u);  // inside the triangle, at the edge
  EXPECT_EQ(getpixel(639, 479), 8u);
  palettetype after;
  getpalette(&after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(Bgi, ImageOfARectangleOffTheScreenPutsBackWhatWasShown) {
  Noise();
  const Pixels before = Screen();
  // A 656-pixel-wide message box starting at x -8.
  const int l = -8, t = 100, r = 647, b = 180;
  const unsigned size = imagesize(l, t, r, b);
  EXPECT_EQ(size, 4u + 4u * 82u * 81u);
  std::vector<uint8_t> buf(size + 16, 0xA5);
  getimage(l, t, r, b, buf.data());
  for (size_t i = size; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xA5) << "written past imagesize";
  setfillstyle(SOLID_FILL, 2);
  bar(l, t, r, b);
  putimage(l, t, buf.data(), COPY_PUT);
  EXPECT_EQ(Screen(), before);
  // Put elsewhere, the same pixels move with it.
  putimage(l + 20, t + 200, buf.data(), COPY_PUT);
  EXPECT_EQ(getpixel(12 + 13, 300 + 7), before[(100 + 7) * 640 + 5]);
  EXPECT_EQ(getpixel(10, 299), before[299 * 640 + 10]);
}

TEST_F(Bgi, PutimageOperations) {
  setfillstyle(SOLID_FILL, 0b1010);
  bar(0, 0, 15, 0);
  std::vector<uint8_t> src(imagesize(0, 0, 15, 0));
  getimage(0, 0, 15, 0, src.data());
  struct Case { int op; unsigned dst, expected; } cases[] = {
      {COPY_PUT, 0b0110, 0b1010}, {XOR_PUT, 0b0110, 0b1100}, {OR_PUT, 0b0110, 0b1110},
      {AND_PUT, 0b0110, 0b0010},  {NOT_PUT, 0b0110, 0b0101},
  };
  for (const Case& c : cases) {
    setfillstyle(SOLID_FILL, static_cast<int>(c.dst));
    bar(100, 50, 140, 52);
    putimage(110, 51, src.data(), c.op);
    EXPECT_EQ(getpixel(110, 51), c.expected) << "op " << c.op;
    EXPECT_EQ(getpixel(125, 51), c.expected) << "op " << c.op;
    EXPECT_EQ(getpixel(126, 51), c.dst) << "op " << c.op;
    EXPECT_EQ(getpixel(110, 50), c.dst) << "op " << c.op;
  }
}

TEST_F(Bgi, ImageSizeFollowsThePlanarLayout) {
  struct Case { int l, t, r, b; unsigned size; } cases[] = {
      {0, 0, 0, 0, 4 + 4},                 {0, 0, 7, 0, 4 + 4},
      {0, 0, 8, 0, 4 + 8},                 {10, 10, 0, 0, 4 + 4 * 2 * 11},   // corners in either order
      {-8, 0, 647, 198, 4 + 328 * 199},    {-8, 0, 647, 199, 0xFFFF},        // 656 wide: 199 rows fit
      {0, 0, 639, 479, 0xFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(imagesize(c.l, c.t, c.r, c.b), c.size) << c.l << "," << c.t << "," << c.r << "," << c.b;
  // A rectangle too big for one buffer keeps to the 0xFFFF bytes imagesize
  // gave: the top rows that fit are saved, and put back.
  Noise();
  const Pixels before = Screen();
  std::vector<uint8_t> buf(0xFFFF + 16, 0x5A);
  getimage(0, 0, 639, 479, buf.data());
  EXPECT_EQ(graphresult(), grError);
  for (size_t i = 0xFFFF; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0x5A) << "written past 0xFFFF bytes";
  const int rows = (0xFFFF - 4) / 320;
  EXPECT_EQ(buf[0] | buf[1] << 8, 639);
  EXPECT_EQ(buf[2] | buf[3] << 8, rows - 1);
  setfillstyle(SOLID_FILL, 0);
  bar(0, 0, 639, 479);
  putimage(0, 0, buf.data(), COPY_PUT);
  const Pixels after = Screen();
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + rows * 640, before.begin()));
  EXPECT_EQ(Count(Pixels(after.begin() + rows * 640, after.end()), 0), (480 - rows) * 640);
}

uint32_t RenderedAt(int x, int y) {
  std::vector<uint32_t> rgb(640 * 480);
  machine::RenderRgb(rgb.data());
  return rgb[y * 640 + x];
}

TEST_F(Bgi, PaletteDefaultsAndDacRegisters) {
  palettetype pal;
  getpalette(&pal);
  const signed char expected[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  EXPECT_EQ(pal.size, 16);
  EXPECT_EQ(std::memcmp(pal.colors, expected, 16), 0);
  struct Case { int colour; uint32_t rgb; } defaults[] = {
      {0, 0x000000}, {1, 0x0000AA}, {6, 0xAA5500}, {7, 0xAAAAAA},
      {8, 0x555555}, {12, 0xFF5555}, {14, 0xFFFF55}, {15, 0xFFFFFF},
  };
  for (const Case& c : defaults) {
    putpixel(0, 0, c.colour);
    EXPECT_EQ(RenderedAt(0, 0), c.rgb) << "colour " << c.colour;
  }
  // setrgbpalette names a DAC register: colour 13 shows register 61.
  putpixel(0, 0, 13);
  const uint64_t gen = machine::DisplayGeneration();
  setrgbpalette(61, 63, 60, 0);
  EXPECT_NE(machine::DisplayGeneration(), gen);
  EXPECT_EQ(RenderedAt(0, 0), 0xFFF300u);
  setrgbpalette(13, 1, 2, 3);  // register 13 is not what colour 13 shows
  EXPECT_EQ(RenderedAt(0, 0), 0xFFF300u);
  // A new initgraph sets the mode's colours again.
  int driver = VGA, mode = VGAHI;
  initgraph(&driver, &mode, "");
  putpixel(0, 0, 13);
  EXPECT_EQ(RenderedAt(0, 0), 0xFF55FFu);
}

TEST(BgiModes, InitgraphRegistrationAndErrors) {
  machine::Start(Headless());
  EXPECT_GE(registerfarbgidriver(EGAVGA_driver_far), 0);
  EXPECT_LT(registerfarbgidriver(reinterpret_cast<void (*)()>(&Headless)), 0);
  EXPECT_EQ(graphresult(), grInvalidDriver);
  EXPECT_EQ(graphresult(), grOk);  // reading it resets it
  struct Case { int driver, mode, result; } cases[] = {
      {VGA, VGALO, grInvalidMode}, {VGA, VGAMED, grInvalidMode}, {3, 1, grInvalidDriver},
      {DETECT, 0, grOk},           {VGA, VGAHI, grOk},
  };
  for (const Case& c : cases) {
    int d = c.driver, m = c.mode;
    initgraph(&d, &m, "");
    EXPECT_EQ(graphresult(), c.result) << c.driver << "/" << c.mode;
    EXPECT_EQ(machine::GraphicsActive(), c.result == grOk);
    if (c.result == grOk) {
      EXPECT_EQ(d, VGA);
      EXPECT_EQ(m, VGAHI);
      EXPECT_EQ(getmaxx(), 639);
      EXPECT_EQ(getmaxy(), 479);
      closegraph();
    }
  }
  std::set<std::string> texts;
  for (int e : std::initializer_list<int>{grOk, grNoInitGraph, grNotDetected, grFileNotFound, grInvalidDriver, grNoLoadMem,
                grInvalidMode, grError, grFontNotFound, -99})
    texts.insert(grapherrormsg(e));
  EXPECT_EQ(texts.size(), 10u);
}

TEST_F(Bgi, FilledPolygonAndEllipse) {
  setcolor(1);
  setfillstyle(SOLID_FILL, 14);
  const int tri[] = {100, 100, 120, 110, 100, 120};
  fillpoly(3, tri);
  EXPECT_EQ(getpixel(100, 100), 1u);
  EXPECT_EQ(getpixel(120, 110), 1u);
  EXPECT_EQ(getpixel(110, 105), 1u);  // on the upper edge
  EXPECT_EQ(getpixel(105, 110), 14u);
  EXPECT_EQ(getpixel(99, 110), 0u);
  EXPECT_EQ(getpixel(115, 104), 0u);

  fillellipse(300, 200, 6, 4);
  EXPECT_EQ(getpixel(300, 200), 14u);
  for (auto [x, y] : {std::pair{294, 200}, {306, 200}, {300, 196}, {300, 204}}) EXPECT_EQ(getpixel(x, y), 1u) << x << "," << y;
  for (auto [x, y] : {std::pair{293, 200}, {307, 200}, {300, 195}, {300, 205}}) EXPECT_EQ(getpixel(x, y), 0u) << x << "," << y;
  // Mirror-symmetric about both axes, outline closed on every row.
  for (int dy = -4; dy <= 4; ++dy) {
    int first = 99;
    for (int dx = -7; dx <= 7; ++dx) {
      ASSERT_EQ(getpixel(300 + dx, 200 + dy), getpixel(300 - dx, 200 - dy));
      if (first == 99 && getpixel(300 + dx, 200 + dy)) first = dx;
    }
    EXPECT_EQ(getpixel(300 + first, 200 + dy), 1u) << "row " << dy << " first " << first;
  }
}

TEST_F(Bgi, DrawingBeforeInitgraphIsRefused) {
  closegraph();
  putpixel(3, 3, 5);
  EXPECT_EQ(graphresult(), grNoInitGraph);
  int driver = VGA, mode = VGAHI;
  initgraph(&driver, &mode, "");
  EXPECT_EQ(getpixel(3, 3), 0u);
}

TEST(VgaStatus, RetraceAtSixtyHertz) {
  // Over a few frames: bit 3 is set once per 16.68 ms frame for about 0.7 ms,
  // and bit 0 whenever bit 3 is.
  int edges = 0;
  uint64_t retrace_us = 0;
  bool last = false;
  for (uint64_t t = 0; t < 5 * 16684; ++t) {
    const uint8_t s = machine::VgaInputStatus(t);
    const bool r = s & 0x08;
    if (r) {
      ++retrace_us;
      ASSERT_TRUE(s & 0x01);
    }
    if (r && !last) ++edges;
    last = r;
  }
  EXPECT_EQ(edges, 5);
  EXPECT_NEAR(static_cast<double>(retrace_us) / 5, 700, 20);
  EXPECT_EQ(machine::VgaInputStatus(0) & 0x09, 0);  // the top of the picture is being shown

  // A program waiting for the retrace through port 0x3DA sees it within a frame.
  machine::Start(Headless());
  const uint64_t start = machine::NowUs();
  while (inp(0x3DA) & 0x08) {}
  while (!(inp(0x3DA) & 0x08)) ASSERT_LT(machine::NowUs() - start, 40000u);
  EXPECT_LT(machine::NowUs() - start, 17000u);
}

// A host event that takes 1.5 ms each time, due again half a millisecond
// after it ends: longer than a whole retrace.
void SlowHostEvent(int* runs) {
  ++*runs;
  const uint64_t until = machine::NowUs() + 1500;
  while (machine::NowUs() < until) {}
  machine::At(machine::NowUs() + 500, [runs] { SlowHostEvent(runs); });
}

TEST(VgaStatus, LiveRetraceWaitEndsThoughTheHostWakesLate) {
  // Live, the spin on port 0x3DA sleeps until the bit changes; waking past
  // the whole 0.7 ms retrace must still end the wait.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  MachineOptions o = Headless();
  o.headless = false;
  machine::Start(o);
  static int runs;  // the queue outlives the test until the next power-on
  runs = 0;
  machine::At(machine::NowUs(), [] { SlowHostEvent(&runs); });
  for (int frame = 0; frame < 3; ++frame) {
    const uint64_t start = machine::NowUs();
    while (inp(0x3DA) & 0x08) ASSERT_LT(machine::NowUs() - start, 100000u);
    while (!(inp(0x3DA) & 0x08)) ASSERT_LT(machine::NowUs() - start, 100000u) << "frame " << frame;
  }
  EXPECT_GT(runs, 3);
  machine::Stop();
}

TEST_F(Bgi, PngSnapshot) {
  setfillstyle(SOLID_FILL, 4);
  bar(0, 0, 100, 100);
  const std::string path = testing::TempDir() + std::to_string(getpid()) + "_bgi_snapshot.png";
  ASSERT_TRUE(machine::SaveScreenPng(path.c_str()));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  unsigned char sig[8] = {};
  EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
  std::fclose(f);
  std::remove(path.c_str());
  EXPECT_EQ(std::memcmp(sig, "\x89PNG\r\n\x1a\n", 8), 0);
  EXPECT_FALSE(machine::SaveScreenPng("/nonexistent-dir/x.png"));
}

TEST(DisplayChanges, EveryChangedPixelIsConvertedAndInsideARectangle) {
  // The live window's picture is kept up to date piece by piece: after each
  // step the kept picture must equal a whole conversion, and every pixel
  // that changed must lie in a returned rectangle.
  MachineOptions o = Headless();
  o.mouse = true;
  machine::Start(o);
  int driver = VGA, mode = VGAHI;
  initgraph(&driver, &mode, "");
  MouseRegs r{};
  int33(&r);
  r = MouseRegs{1, 0, 0, 0, nullptr};  // show the cursor
  int33(&r);
  Noise();
  std::vector<uint32_t> kept(640 * 480), whole(640 * 480);
  machine::PictureRect rects[8];
  ASSERT_EQ(machine::RenderRgbChanges(kept.data(), true, rects, 8), 1);

  struct Step {
    const char* what;
    void (*draw)();
    bool visible;   // whether the step changes what is seen
  };
  const Step steps[] = {
      {"nothing", [] {}, false},
      {"an XOR line drawn and undone", [] {
         setwritemode(XOR_PUT);
         line(300, 26, 300, 284);
         line(300, 26, 300, 284);
         setwritemode(COPY_PUT);
       }, false},
      {"a play line", [] {
         setwritemode(XOR_PUT);
         setcolor(5);
         line(301, 26, 301, 284);
         setwritemode(COPY_PUT);
       }, true},
      {"a scope trace and a pixel far away", [] {
         for (int i = 0; i < 159; ++i) putpixel(12 + i, 420 + (i * 7) % 40, 7);
         putpixel(639, 479, 3);
       }, true},
      {"the pointer moves", [] { machine::MouseHostMove(200, 100); }, true},
      {"drawing under the pointer", [] { bar(195, 95, 215, 115); }, true},
      {"the pointer moves off the edge", [] { machine::MouseHostMove(639, 479); }, true},
      {"the palette", [] { setrgbpalette(7, 10, 20, 30); }, true},
      {"many bands of different columns", [] {
         for (int y = 0; y < 480; y += 16) putpixel((y * 37) % 640, y + 3, 9);
       }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::vector<uint32_t> before = kept;
    step.draw();
    const int n = machine::RenderRgbChanges(kept.data(), false, rects, 8);
    machine::RenderRgb(whole.data());
    ASSERT_TRUE(kept == whole);
    EXPECT_EQ(n > 0, step.visible);
    ASSERT_LE(n, 8);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        if (before[y * 640 + x] == kept[y * 640 + x]) continue;
        bool inside = false;
        for (int i = 0; i < n && !inside; ++i)
          inside = rects[i].x <= x && x < rects[i].x + rects[i].w && rects[i].y <= y && y < rects[i].y + rects[i].h;
        ASSERT_TRUE(inside) << "pixel (" << x << ", " << y << ")";
      }
  }
  closegraph();
}

}  // namespace
