// The loop window on the headless machine, driven by keys and clicks: the
// crossfade against its formula with both curves, the refusal of one that
// does not fit, CANCEL, the seam picture before and after Find, and Play.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../files/editor_fixture.h"
#include "card/card.h"
#include "effects/effect_dsp.h"
#include "effects/loop_seam.h"
#include "effects/loop_window.h"

namespace {

using edtest::EditorTest;
using Bytes = std::vector<uint8_t>;

// The window is centred: its corner at (110, 28).
constexpr int kX = 110, kY = 28;

class LoopWindow : public EditorTest {
 protected:
  uint64_t at_ = 0;
  // Steps 150 ms apart on the machine clock, from the window's opening on:
  // a button pressed by its key shows pressed for 100 ms before it acts.
  void Then(std::function<void()> fn) {
    if (at_ == 0) at_ = machine::NowUs();
    at_ += 150000;
    machine::At(at_, std::move(fn));
  }
  void Key(const char* name) {
    Then([n = std::string(name)] { edtest::PushKeyNamed(n); });
  }
  void Click(int x, int y) {
    Then([=] {
      machine::MouseHostMove(x, y);
      machine::MouseHostButtons(1);
    });
    Then([] { machine::MouseHostButtons(0); });
  }
  // Types a position into the start (or end) field: a click into it, the old
  // digits gone, the new ones, Enter.
  void Position(bool end, int32_t value) {
    Click(kX + 180, kY + (end ? 135 : 119) + 4);
    for (int i = 0; i < 8; ++i) Key("Backspace");
    for (char c : std::to_string(value)) Key(std::string(1, c).c_str());
    Key("Enter");
  }
  static Bytes Noise(uint32_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes v(n);
    for (auto& b : v) b = (uint8_t)rng();
    return v;
  }
};

Bytes Faded(const Bytes& x, int32_t s, int32_t e, int32_t n, bool equalPower) {
  Bytes y = x;
  for (int32_t i = 0; i < n; ++i) {
    const double u = double(i + 1) / n;
    const double a = equalPower ? std::cos(M_PI / 2 * u) : 1 - u;
    const double b = equalPower ? std::sin(M_PI / 2 * u) : u;
    y[e - n + i] = (uint8_t)Quantize(a * (int8_t)x[e - n + i] + b * (int8_t)x[s - n + i]);
  }
  return y;
}

TEST_F(LoopWindow, CrossfadeWritesTheFormulaWithEitherCurveAndOkKeepsTheLoop) {
  for (bool equalPower : {false, true}) {
    SCOPED_TRACE(equalPower);
    at_ = 0;
    const Bytes x = Noise(20000, 5);
    Sample(x);
    ws.sampleRate = 22050;
    ws.loopOn = 0;
    ws.loopStart = 0;
    ws.loopEnd = 20000;
    ws.modified = 0;
    Position(false, 5000);
    Position(true, 15000);
    if (equalPower) Click(kX + 70 + 100 + 5, kY + 202 + 4);
    Key("x");
    Key("Enter");
    LoopWorkbench();
    // 20 ms at 22 050 Hz: 441 samples.
    EXPECT_EQ(Card(0, 20000), Faded(x, 5000, 15000, 441, equalPower));
    EXPECT_EQ(ws.loopStart, 5000);
    EXPECT_EQ(ws.loopEnd, 15000);
    EXPECT_EQ(ws.loopOn, 1);
    EXPECT_EQ(ws.modified, 1);
  }
  // Back to the linear curve for the other tests of the run.
  at_ = 0;
  Click(kX + 70 + 5, kY + 202 + 4);
  Key("Esc");
  LoopWorkbench();
}

TEST_F(LoopWindow, ACrossfadeThatDoesNotFitIsRefusedAndCancelGivesAllBack) {
  const Bytes x = Noise(20000, 9);
  Sample(x);
  ws.loopOn = 0;
  ws.loopStart = 300;
  ws.loopEnd = 19000;
  ws.modified = 0;
  // 441 samples do not fit before a start at 300: the box names the longest.
  bool refused = false;
  Key("x");
  Then([&] { refused = edtest::BoxShows(" Longest crossfade that fits: 13 ms "); });
  Key("Enter");
  Then([&] { EXPECT_EQ(Card(0, 20000), x); });
  // Then a crossfade that fits, and CANCEL: bytes, loop, Loop and modified as before.
  Position(false, 4000);
  Key("x");
  Key("Esc");
  LoopWorkbench();
  EXPECT_TRUE(refused);
  EXPECT_EQ(Card(0, 20000), x);
  EXPECT_EQ(ws.loopStart, 300);
  EXPECT_EQ(ws.loopEnd, 19000);
  EXPECT_EQ(ws.loopOn, 0);
  EXPECT_EQ(ws.modified, 0);
}

// The heard trace's rows in one column of the seam picture.
std::pair<int, int> TraceRows(int x) {
  int top = 1000, bottom = -1;
  for (int y = kY + 15; y < kY + 112; ++y)
    if (getpixel(x, y) == 6) top = std::min(top, y), bottom = std::max(bottom, y);
  return {top, bottom};
}

TEST_F(LoopWindow, AfterFindTheTraceRunsOnAcrossTheJump) {
  // A sine of period 50 and a loop 7 samples longer than three periods.
  Bytes x(8000);
  for (int i = 0; i < 8000; ++i) x[i] = (uint8_t)Quantize(100 * std::sin(2 * M_PI * i / 50));
  Sample(x);
  ws.loopOn = 1;
  ws.loopStart = 1000;
  ws.loopEnd = 1157;
  // W = 64 over the 400 columns from x 119: the last sample before the jump
  // at column 317, the first after it at 320.
  int before = 0, after = 0;
  auto gap = [] {
    const auto l = TraceRows(kX + 9 + 63 * 400 / 127), r = TraceRows(kX + 9 + 64 * 400 / 127);
    return std::max(std::abs(l.first - r.first), std::abs(l.second - r.second));
  };
  Then([&] { before = gap(); });
  Key("e");
  Then([&] { after = gap(); });
  Key("Enter");
  LoopWorkbench();
  EXPECT_EQ(ws.loopEnd, 1150);
  EXPECT_GT(before, 15);
  EXPECT_LT(after, 8);
}

TEST_F(LoopWindow, PlayStartsHalfASecondBeforeTheEndAndThenRepeatsTheLoop) {
  Sample(Noise(40000, 2));
  ws.sampleRate = 22050;
  ws.playRate = 22050;
  ws.loopOn = 1;
  ws.loopStart = 2000;
  ws.loopEnd = 30000;
  std::vector<int64_t> seen;
  Key("p");
  for (int i = 0; i < 16; ++i) Then([&] { seen.push_back((int64_t)CardVoicePosition(0)); });
  Key("o");
  Key("Enter");
  LoopWorkbench();
  ASSERT_EQ(seen.size(), 16u);
  // T = 0.5 s = 11 025 samples: the first read, 50 ms into the play, lies
  // just after 18 975; then the voice wraps to the start and stays in [s, e).
  EXPECT_NEAR((double)seen[0], 30000 - 11025 + 1100, 500);
  bool wrapped = false;
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GE(seen[i], 2000);
    EXPECT_LT(seen[i], 30000);
    wrapped |= seen[i] < seen[i - 1];
  }
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(ws.playState, 0);
}

TEST(LoopWindowTexts, ErrorReadoutAndMilliseconds) {
  char text[40];
  SeamErrorText(12.34, -28.06, text, sizeof text);
  EXPECT_STREQ(text, "12.3 (-28.1 dB)");
  SeamErrorText(0, -HUGE_VAL, text, sizeof text);
  EXPECT_STREQ(text, "0.0 (-inf dB)");
  EXPECT_EQ(MsToSamples(20, 22050), 441);
  EXPECT_EQ(MsToSamples(10, 44100), 441);
  EXPECT_EQ(MsToSamples(1, 100), 1);
}

}  // namespace
