// The effects through the real editor, run headless from a script: a WAV
// loaded from the chooser, the entry chosen from the Effects menu by its hot
// key or by the mouse, its dialog driven with the mouse and the keys, the
// sample saved. Each case runs twice: on a block inside a longer sample
// (the bytes around it must stay) and on a sample that is the whole range.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "road.h"

namespace {

using Samples = std::vector<int>;

// Screen places. The Effects menu opens under the pointer on the bar; its
// entries are 9 pixels apart. A one-row dialog's slider track runs from x
// 232 at y 143 (the next row 30 lower): clicks at x 240 and 400 page it
// down and up, x 225 and 416 are its arrows; the action button is at y 178
// + 30 per further row, CANCEL right of it.
std::string Menu(int y) {
  return "move 120 5\nwait 300\nclick 120 5\nwait 300\nclick 150 " + std::to_string(y) + "\nwait 500\n";
}
std::string Key(char k) { return std::string("key e\nwait 200\nkey ") + k + "\nwait 500\n"; }
std::string Clicks(int x, int y, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += "click " + std::to_string(x) + " " + std::to_string(y) + "\nwait 150\n";
  return s;
}
const std::string kEnter = "key Enter\nwait 500\n";

struct RoadCase {
  const char* name;
  std::string entry;    // how the entry is chosen
  std::string dialog;   // what is done in the dialog (or box) it opens
  Samples x, y;
};

std::vector<RoadCase> Cases() {
  return {
      {"Backward", Key('b'), "", {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
      {"Invert", Menu(44), "", {100, -128, 127, 0}, {-100, 127, -127, 0}},
      {"RampUp", Key('r'), Clicks(240, 148, 2) + Clicks(400, 178, 2) + kEnter,
       {100, 100, 100, 100, 100}, {0, 25, 50, 75, 100}},
      {"Volume50", Key('s'), Clicks(240, 148, 1) + kEnter, {100, -100, 3, -3}, {50, -50, 2, -2}},
      {"Volume200", Menu(71), Clicks(400, 148, 2) + Clicks(260, 178, 1) + "wait 500\n",
       {64, -64, 100}, {127, -128, 127}},
      {"VolumeCancelled", Key('s'), Clicks(240, 148, 1) + "key Esc\nwait 500\n", {100, -100}, {100, -100}},
      {"VolumeCancelledByMouse", Key('s'), Clicks(400, 148, 1) + Clicks(370, 178, 1), {100, -100}, {100, -100}},
      {"Maximise", Key('m'), "", {0, 32, 64}, {0, 64, 127}},
      {"MaximiseBothSides", Menu(80), "", {64, -64}, {127, -127}},
      {"MaximiseNegative", Key('m'), "", {-64, 32}, {-128, 64}},
      {"MaximiseFull", Key('m'), "", {-128, 10}, {-128, 10}},
      {"DcCentre", Key('d'), kEnter, {10, 12, 14}, {-2, 0, 2}},
      {"DcCentreHalf", Menu(107), kEnter, {-1, -1, -1, 0}, {0, 0, 0, 1}},
      // Opens at -60: two pages of 31 and eight arrow steps make +10.
      {"DcPlus10", Key('d'), Clicks(400, 148, 2) + Clicks(416, 148, 8) + kEnter, {120, 0}, {127, 10}},
      {"LowPassConstant", Key('l'), "", {50, 50, 50, 50}, {50, 50, 50, 50}},
      {"LowPassImpulse", Menu(125), "", {0, 100, 0, 0, 0}, {0, 79, 16, 3, 1}},
      {"HighPassConstant", Key('h'), "", {-128, -128, -128, -128}, {0, 0, 0, 0}},
      {"HighPassStep", Menu(134), "", {0, 0, 100, 100, 100, 100}, {0, 0, 93, 79, 68, 58}},
      {"FindPeak", Key('f'), kEnter, {3, -7, 7, 2}, {3, -7, 7, 2}},
  };
}

void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }

class EffectsRoad : public ::testing::TestWithParam<RoadCase> {};

TEST_P(EffectsRoad, BlockInsideAndWholeSample) {
  const RoadCase& c = GetParam();
  const std::vector<uint8_t> x = fxroad::Unsigned(c.x), y = fxroad::Unsigned(c.y);
  const std::string steps = c.entry + c.dialog;
  fxroad::Road road(c.name);
  std::string out;

  // Around the block, bytes that no effect leaves alone.
  const std::vector<uint8_t> around = fxroad::Around();
  std::vector<uint8_t> data = around;
  std::copy(x.begin(), x.end(), data.begin() + 100);
  std::vector<uint8_t> want = around;
  std::copy(y.begin(), y.end(), want.begin() + 100);
  EXPECT_EQ(road.Run(data, 8000, (int)x.size(), steps, &out), want) << "block inside\n" << out;

  out.clear();
  EXPECT_EQ(road.Run(x, 8000, 0, steps, &out), y) << "whole sample\n" << out;
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectsRoad, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<RoadCase>& i) { return std::string(i.param.name); });

TEST(EffectsRoadFindPeak, TheLevelSignedAndThePositionAsTheReadoutsWriteIt) {
  // 617 quiet samples with one peak, at 8000 Hz; positions in seconds come
  // from the settings file's "measure".
  const struct {
    int at, value, measure;
    const char* text;
  } cases[] = {
      {300, -128, 0, " Peak -128 (+0.1 dB) at sample 300 "},
      {301, 127, 1, " Peak 127 (+0.0 dB) at 0.03762 s "},
      {1, -7, 0, " Peak -7 (-25.2 dB) at sample 1 "},
  };
  fxroad::Road road("peak");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<int> x(617);
    for (size_t i = 0; i < x.size(); ++i) x[i] = (int)(i % 7) - 3;
    x[(size_t)c.at] = c.value;
    road.Put("tonekiln.set", "version=2.0\nconfirm=1\nautohold=1\nmeasure=" + std::to_string(c.measure) + "\n");
    std::string out;
    EXPECT_EQ(road.Run(fxroad::Unsigned(x), 8000, 0, Key('f') + fxroad::kPark + "snapshot peak.png\n" + kEnter, &out),
              fxroad::Unsigned(x))
        << out;
    EXPECT_TRUE(fxroad::BoxSays(road.Snapshot("peak.png"), c.text));
  }
}

}  // namespace
