// Echo, Resize, Noise gate, Pitch, Flange and Phase shift through the real
// editor, run headless from a script: a WAV loaded from the chooser, the
// entry chosen from the Effects menu, its dialog driven with the mouse and
// the keys, the sample saved and its bytes compared. Each case runs on a
// block inside a longer sample (what lies around it must stay, moved when
// the length changes) and on a sample that is the whole range. The WAV's
// rate makes the dialogs' steps the check values' sample counts: at 800 Hz
// the shortest echo delay, 10 ms, is 8 samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "road.h"

namespace {

using fxroad::BoxSays;
using fxroad::kPark;
using fxroad::Road;
using Samples = std::vector<int>;

// Screen places. Menu entry k lies at y 17 + 9 k under the Effects title.
// A dialog's window is centred (x 210 ... 430) at y 123, or higher when it
// is tall: with five sliders at 98, with six at 68. Slider row r's track
// starts 20 + 30 r below the top; a click at x 225 or 416 is an arrow step,
// at x 240 or 400 a page (left or right of the thumb).
std::string Menu(int entry) {
  return "move 120 5\nwait 300\nclick 120 5\nwait 300\nclick 150 " + std::to_string(17 + 9 * entry) +
         "\nwait 500\n";
}
// By the keys, the pointer first moved off the menu: an entry under it
// would be chosen before the one of the key.
std::string Key(char k) { return std::string("move 600 200\nwait 100\nkey e\nwait 200\nkey ") + k + "\nwait 500\n"; }
std::string Clicks(int x, int y, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += "click " + std::to_string(x) + " " + std::to_string(y) + "\nwait 150\n";
  return s;
}
// Slider row r of a dialog whose top is at `top`: arrow and page clicks.
std::string Arrow(int top, int r, int times) {   // times < 0: to the left
  return Clicks(times < 0 ? 225 : 416, top + 25 + 30 * r, std::abs(times));
}
std::string Page(int top, int r, int times) {
  return Clicks(times < 0 ? 240 : 400, top + 25 + 30 * r, std::abs(times));
}
const std::string kEnter = "key Enter\nwait 500\n";
// The Resize dialog's length field (hot key l) from n to m.
std::string Length(int n, int m) {
  std::string s = "key l\nwait 100\n";
  for (size_t i = 0; i < std::to_string(n).size(); ++i) s += "key Backspace\n";
  return s + "type " + std::to_string(m) + "\nkey Enter\nwait 200\n";
}

struct RoadCase {
  const char* name;
  uint32_t rate;
  std::string entry;
  // What is done in the dialog, given B's length.
  std::string (*dialog)(int n);
  Samples x, y;
};

Samples Impulse(int n) {
  Samples v((size_t)n, 0);
  v[0] = 100;
  return v;
}
Samples Echoes(int n, int every) {   // 100 halved every `every` samples
  Samples v((size_t)n, 0);
  for (int k = 0; k * every < n; ++k) v[(size_t)(k * every)] = (int)std::floor(100 * std::pow(0.5, k) + 0.5);
  return v;
}
Samples Then(Samples a, const Samples& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
const Samples kRamp = {0, 10, 20, 30, 40, 50, 60, 70};

// Echo, gate, flange at 5 rows, phase at 6: their tops.
constexpr int kTop = 123, kTop5 = 98, kTop6 = 68;

std::vector<RoadCase> Cases() {
  return {
      // Delay 250 -> 10 ms: one page of 24 steps.
      {"EchoImpulse", 800, Key('e'), [](int) { return Page(kTop, 0, -1) + kEnter; }, Impulse(40),
       Echoes(40, 8)},
      {"EchoConstant", 800, Menu(0), [](int) { return Page(kTop, 0, -1) + kEnter; }, Samples(40, 100),
       Then(Samples(8, 100), Samples(32, 127))},
      // Extend (its hot key before the pointer rests on a slider, which would
      // take the key): 64 samples more, the echoes running on past the block.
      {"EchoExtend", 800, Key('e'), [](int) { return "key e\nwait 150\n" + Page(kTop, 0, -1) + kEnter; },
       Impulse(8), Echoes(72, 8)},
      {"Resize3", 8000, Menu(9), [](int n) { return Length(n, 3) + kEnter; }, {0, 100}, {0, 50, 100}},
      {"Resize4", 8000, Menu(9), [](int n) { return Length(n, 4) + kEnter; }, {0, 100}, {0, 33, 67, 100}},
      {"Resize7", 8000, Menu(9), [](int n) { return Length(n, 7) + kEnter; }, {0, 10, 20, 30},
       {0, 5, 10, 15, 20, 25, 30}},
      // Exact halves round away from zero at every place: -25.5 at 7 and
      // -29.5 at 7 (f 7/12 and 1/6 are no short binary fractions).
      {"ResizeHalves", 8000, Menu(9), [](int n) { return Length(n, 11) + kEnter; }, {6, -39},
       {6, 2, -3, -8, -12, -17, -21, -26, -30, -35, -39}},
      {"ResizeHalvesThree", 8000, Menu(9), [](int n) { return Length(n, 13) + kEnter; }, {0, -38, 13},
       {0, -6, -13, -19, -25, -32, -38, -30, -21, -13, -4, 5, 13}},
      // None: the radio button left of Linear.
      {"Resize7None", 8000, Menu(9), [](int n) { return Length(n, 7) + Clicks(227, 176, 1) + kEnter; },
       {0, 10, 20, 30}, {0, 10, 10, 20, 20, 30, 30}},
      // Threshold -30 -> -22, Attack 10 -> 0, Hold 50 -> 5, Release 100 -> 0 ms at 400 Hz.
      {"Gate", 400, Key('n'),
       [](int) {
         return Arrow(kTop5, 0, 8) + Arrow(kTop5, 2, -2) + Page(kTop5, 3, -1) + Arrow(kTop5, 3, 1) +
                Page(kTop5, 4, -2) + kEnter;
       },
       {50, 0, 3, 3, 3, 3, 3, 3, 50}, {50, 0, 3, 0, 0, 0, 0, 0, 50}},
      {"GateAttack", 400, Menu(14),
       [](int) {
         return Arrow(kTop5, 0, 8) + Arrow(kTop5, 2, -1) + Page(kTop5, 3, -1) + Arrow(kTop5, 3, 1) +
                Page(kTop5, 4, -2) + kEnter;
       },
       {50, 0, 3, 3, 3, 3, 3, 3, 50}, {50, 0, 3, 0, 0, 0, 0, 2, 50}},
      // Semitones: pages of 6.
      {"PitchUpOctave", 8000, Key('p'), [](int) { return Page(kTop, 0, 2) + kEnter; }, kRamp, {0, 20, 40, 60}},
      {"PitchUpFifth", 8000, Menu(17), [](int) { return Page(kTop, 0, 1) + Arrow(kTop, 0, 1) + kEnter; }, kRamp,
       {0, 15, 30, 45, 60}},
      {"PitchDownOctave", 8000, Key('p'), [](int) { return Page(kTop, 0, -2) + kEnter; }, {0, 20, 40},
       {0, 10, 20, 30, 40, 40}},
      // Keep length on 8 samples: too short, resampled, and a box says so.
      {"PitchZeroKeepLength", 8000, Key('p'), [](int) { return Clicks(327, 218, 1) + kEnter + kEnter; }, kRamp,
       kRamp},
      // Depth 2 -> 0 ms: two pages; the mix stays at 70 %.
      {"FlangeNoDelay", 8000, Key('a'), [](int) { return Page(kTop5, 1, -2) + kEnter; }, kRamp, kRamp},
      // Delay 0 -> 1 ms (8 samples at 8000 Hz), depth 0, mix 70 -> 100 %.
      {"FlangeDelay", 8000, Menu(18),
       [](int) { return Arrow(kTop5, 0, 2) + Page(kTop5, 1, -2) + Page(kTop5, 4, 2) + Arrow(kTop5, 4, 6) + kEnter; },
       Impulse(12), {50, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0}},
      // Mix 50 -> 0 %: four pages of 12 and two steps.
      {"PhaseMixZero", 8000, Key('t'), [](int) { return Page(kTop6, 5, -4) + Arrow(kTop6, 5, -2) + kEnter; },
       kRamp, kRamp},
      // Stages 4 -> 2, centre 1000 -> 2000 Hz, rate 0.5 -> 0, depth 2 -> 0 octaves.
      {"PhaseStages", 8000, Menu(19),
       [](int) {
         return Arrow(kTop6, 0, -1) + Page(kTop6, 1, 2) + Arrow(kTop6, 1, 2) + Page(kTop6, 2, -1) +
                Arrow(kTop6, 3, -4) + kEnter;
       },
       {100, 0, -100, 0, 100, 0, -100, 0}, {50, 0, 0, 0, 0, 0, 0, 0}},
  };
}

void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }

// "" when equal, else the lengths and the samples around the first difference.
std::string Diff(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  if (got == want) return "";
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  std::string s = "length " + std::to_string(got.size()) + " (want " + std::to_string(want.size()) +
                  "), first difference at " + std::to_string(i) + ":";
  const size_t from = i < 4 ? 0 : i - 4;
  for (const auto* v : {&got, &want}) {
    s += "\n ";
    for (size_t k = from; k < from + 16 && k < v->size(); ++k) s += std::string(" ") + std::to_string((int8_t)((*v)[k] ^ 0x80));
  }
  return s;
}

class StreamRoad : public ::testing::TestWithParam<RoadCase> {};

TEST_P(StreamRoad, BlockInsideAndWholeSample) {
  const RoadCase& c = GetParam();
  const std::vector<uint8_t> x = fxroad::Unsigned(c.x), y = fxroad::Unsigned(c.y);
  Road road(c.name);
  std::string out;

  // 617 samples, one per column, so that the drag marks [100, 100 + n).
  const std::vector<uint8_t> around = fxroad::Around();
  std::vector<uint8_t> data = around;
  std::copy(x.begin(), x.end(), data.begin() + 100);
  std::vector<uint8_t> want;
  want.reserve(around.size() + y.size());
  std::copy(around.begin(), around.begin() + 100, std::back_inserter(want));
  std::copy(y.begin(), y.end(), std::back_inserter(want));
  std::copy(around.begin() + 100 + (long)x.size(), around.end(), std::back_inserter(want));
  EXPECT_EQ(Diff(road.Run(data, c.rate, (int)x.size(), c.entry + c.dialog((int)x.size()), &out), want), "")
      << "block inside\n" << out;

  out.clear();
  EXPECT_EQ(Diff(road.Run(x, c.rate, 0, c.entry + c.dialog((int)x.size()), &out), y), "") << "whole sample\n"
                                                                                         << out;
}

INSTANTIATE_TEST_SUITE_P(Effects, StreamRoad, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<RoadCase>& i) { return std::string(i.param.name); });

// The strongest frequency in [lo, hi] Hz, to 0.5 Hz (Goertzel).
double MainFrequency(const std::vector<uint8_t>& u, size_t from, size_t to, double rate, double lo, double hi) {
  double best = 0, bestF = 0;
  for (double f = lo; f <= hi; f += 0.5) {
    const double c = 2 * std::cos(2 * std::numbers::pi * f / rate);
    double s1 = 0, s2 = 0;
    for (size_t n = from; n < to; ++n) {
      const double s0 = (int8_t)(u[n] ^ 0x80) + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    if (power > best) best = power, bestF = f;
  }
  return bestF;
}

TEST(StreamRoadKeepLength, UpAnOctaveKeepsTheLengthAndDoublesTheFrequency) {
  // Two seconds of 200 Hz at 8000 Hz: as the whole sample, and as a block
  // marked over columns 100 ... 500 of 617 columns of 40 samples each.
  const double rate = 8000;
  auto sine = [&](size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
      v[i] = (uint8_t)((int)std::lround(100 * std::sin(2 * std::numbers::pi * 200 * (double)i / rate)) ^ 0x80);
    return v;
  };
  const std::string steps = Key('p') + Page(kTop, 0, 2) + Clicks(327, 218, 1) + kEnter;
  Road road("keep");
  std::string out;
  const std::vector<uint8_t> whole = sine(16000);
  std::vector<uint8_t> y = road.Run(whole, 8000, 0, steps, &out);
  ASSERT_EQ(y.size(), whole.size()) << out;
  EXPECT_NEAR(MainFrequency(y, 0, y.size(), rate, 50, 1000), 400, 8);

  std::vector<uint8_t> longer(617 * 40);
  for (size_t i = 0; i < longer.size(); ++i) longer[i] = (uint8_t)(i * 37 + 200);
  const std::vector<uint8_t> block = sine(16000);
  std::copy(block.begin(), block.end(), longer.begin() + 4000);
  out.clear();
  y = road.Run(longer, 8000, 400, steps, &out);
  ASSERT_EQ(y.size(), longer.size()) << out;
  EXPECT_TRUE(std::equal(y.begin(), y.begin() + 4000, longer.begin()));
  EXPECT_TRUE(std::equal(y.begin() + 20000, y.end(), longer.begin() + 20000));
  EXPECT_NEAR(MainFrequency(y, 4000, 20000, rate, 50, 1000), 400, 8);
}

// The weakest peak of the 2.5 ms windows of [from, to), as *at its start.
int WeakestPeak(const std::vector<uint8_t>& u, size_t from, size_t to, double rate, size_t* at) {
  const size_t width = (size_t)std::ceil(0.0025 * rate);
  int weakest = 1000;
  for (size_t w = from; w + width <= to; w += width / 4) {
    int peak = 0;
    for (size_t i = w; i < w + width; ++i) peak = std::max(peak, std::abs((int)(int8_t)(u[i] ^ 0x80)));
    if (peak < weakest) weakest = peak, *at = w;
  }
  return weakest;
}

TEST(StreamRoadKeepLength, NoDropoutBeforeTheEnd) {
  // A 200 Hz sine of amplitude 100 at 44100 Hz, about two seconds, up an
  // octave: the last grains used to cancel each other (a window's peak down
  // to 20). As the whole sample (88 300 samples), and as a block over
  // columns 100 ... 564 of 617 columns of 190 samples each (88 350 samples)
  // before an untouched tail.
  const double rate = 44100;
  auto sine = [&](size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
      v[i] = (uint8_t)((int)std::lround(100 * std::sin(2 * std::numbers::pi * 200 * (double)i / rate)) ^ 0x80);
    return v;
  };
  const std::string steps = Key('p') + Page(kTop, 0, 2) + Clicks(327, 218, 1) + kEnter;
  Road road("dropout");
  std::string out;
  const std::vector<uint8_t> whole = sine(88300);
  std::vector<uint8_t> y = road.Run(whole, 44100, 0, steps, &out);
  ASSERT_EQ(y.size(), whole.size()) << out;
  size_t at = 0;
  EXPECT_GE(WeakestPeak(y, 0, y.size(), rate, &at), 90) << "whole sample, at " << at;

  std::vector<uint8_t> longer(617 * 190);
  for (size_t i = 0; i < longer.size(); ++i) longer[i] = (uint8_t)(i * 37 + 200);
  const std::vector<uint8_t> block = sine(88350);
  std::copy(block.begin(), block.end(), longer.begin() + 19000);
  out.clear();
  y = road.Run(longer, 44100, 465, steps, &out);
  ASSERT_EQ(y.size(), longer.size()) << out;
  EXPECT_TRUE(std::equal(y.begin() + 107350, y.end(), longer.begin() + 107350));
  EXPECT_GE(WeakestPeak(y, 19000, 107350, rate, &at), 90) << "block, at " << at;
  EXPECT_NEAR(MainFrequency(y, 19000, 107350, rate, 50, 1000), 400, 8);
}

TEST(StreamRoadResize, KeepPitchRefusesARateNoSampleCanHave) {
  // 10 samples to 1 000 000 at 22050 Hz would make 2 205 000 000 Hz, 100 000
  // to 1 at 8000 Hz 0 Hz: the box names the rate, the dialog stays open, and
  // after CANCEL the sample and its rate are as they were.
  const struct {
    int n, m;
    uint32_t rate;
    const char* text;
  } cases[] = {
      {10, 1000000, 22050, " Keep pitch: the rate would be 2205000000 Hz "},
      {100000, 1, 8000, " Keep pitch: the rate would be 0 Hz "},
  };
  Road road("rate");
  for (const auto& c : cases) {
    std::vector<uint8_t> x((size_t)c.n);
    for (size_t i = 0; i < x.size(); ++i) x[i] = (uint8_t)(i * 37 + 200);
    const std::string steps = Menu(9) + "key p\nwait 150\n" + Length(c.n, c.m) + kEnter +
                              kPark + "snapshot refused.png\nkey Enter\nwait 300\nsnapshot open.png\nkey Esc\nwait 500\n";
    std::string out;
    EXPECT_EQ(road.Run(x, c.rate, 0, steps, &out), x) << out;
    EXPECT_EQ(road.savedRate, c.rate);
    EXPECT_TRUE(BoxSays(road.Snapshot("refused.png"), c.text)) << c.text;
    // Still the dialog: its title at the top of its window (y 123).
    EXPECT_TRUE(road.Snapshot("open.png").Text(320 - 4 * 13, 125, "RESIZE SAMPLE", 0));
  }
}

TEST(StreamRoadResize, AGrownResultMayFillTheCardWhenTheCopyBufferIsEmpty) {
  // On the 1 MiB card with nothing in the copy buffer: 1 048 576 samples fit
  // exactly, one more does not.
  std::vector<uint8_t> x(1000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = (uint8_t)(i * 37 + 200);
  Road road("fill");
  std::string out;
  std::vector<uint8_t> y = road.Run(x, 22050, 0, Menu(9) + Length(1000, 1048576) + kEnter, &out);
  ASSERT_EQ(y.size(), 1048576u) << out;
  EXPECT_EQ(y.front(), x.front());
  EXPECT_EQ(y.back(), x.back());

  out.clear();
  const std::string refused =
      Menu(9) + Length(1000, 1048577) + kEnter + kPark + "snapshot refused.png\nkey Enter\nwait 300\nkey Esc\nwait 500\n";
  EXPECT_EQ(road.Run(x, 22050, 0, refused, &out), x) << out;
  EXPECT_TRUE(BoxSays(road.Snapshot("refused.png"), " Not enough GUS memory "));
}

TEST(StreamRoadUnchanged, SettingsThatChangeNothingTakeNoHoldAndLeaveModified) {
  // Each dialog at settings that give the data back. After Invert (whose
  // automatic hold keeps the sample as loaded) such an effect must not
  // replace the hold: Recall then gives the loaded sample. And straight after
  // loading it leaves nothing unsaved: Quit does not ask. On 2468 samples of
  // 20 ... 119 either side of 0 (the gate at -30 dB finds all of them loud),
  // whole and as a block of 1200 (long enough to keep its length).
  std::vector<uint8_t> x(617 * 4);
  for (size_t i = 0; i < x.size(); ++i) {
    const int v = (int)(i * 37 % 100) + 20;
    x[i] = (uint8_t)((i % 2 ? v : -v) ^ 0x80);
  }
  const struct {
    const char* name;
    std::string steps;
  } cases[] = {
      {"pitch 0", Key('p') + kEnter},
      {"pitch 0 keep length", Key('p') + Clicks(327, 218, 1) + kEnter},
      {"flange depth 0", Key('a') + Page(kTop5, 1, -2) + kEnter},
      {"phase mix 0", Key('t') + Page(kTop6, 5, -4) + Arrow(kTop6, 5, -2) + kEnter},
      {"gate open throughout", Key('n') + kEnter},
      {"resize to the same length", Menu(9) + kEnter},
      {"echo decay 0", Key('e') + Arrow(kTop, 1, -10) + kEnter},
  };
  Road road("unchanged");
  for (const auto& c : cases)
    for (int width : {0, 300}) {
      SCOPED_TRACE(std::string(c.name) + (width ? ", block" : ", whole"));
      std::string out;
      EXPECT_EQ(road.Run(x, 8000, width, Key('i') + c.steps + "key r\nwait 1000\n", &out), x) << out;
      out.clear();
      EXPECT_FALSE(road.QuitAsks(x, 8000, width, c.steps, &out)) << out;
    }
}

TEST(StreamRoadPitch, AResultOfNoSamplesIsRefused) {
  // +24 semitones leave nothing of one sample (1 / 4 rounds to 0), +24 and
  // +100 cents nothing of two: a box, the dialog stays open, and after
  // CANCEL the sample is as it was.
  const std::vector<uint8_t> around = fxroad::Around();
  const struct {
    const char* name;
    std::vector<uint8_t> x;
    int width;
    std::string steps;
  } cases[] = {
      {"one sample", {0x80 + 50}, 0, Key('p') + Page(kTop, 0, 4) + kEnter},
      {"block of two", around, 2, Key('p') + Page(kTop, 0, 4) + Page(kTop, 1, 4) + kEnter},
  };
  Road road("nothing");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    const std::string answered = kPark + "snapshot refused.png\nkey Enter\nwait 300\nkey Esc\nwait 500\n";
    EXPECT_EQ(road.Run(c.x, 8000, c.width, c.steps + answered, &out), c.x) << out;
    EXPECT_TRUE(BoxSays(road.Snapshot("refused.png"), " The result would have no samples "));
  }
}

}  // namespace
