// The effects through the card on the headless machine: every effect on a
// 1 MiB sample filling a 1 MiB card, on the whole sample and on a block at an
// odd place, against the processing applied to a copy in one piece; the hold
// it takes and Recall; CANCEL; the refusals; the length-changing replace.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../files/editor_fixture.h"
#include "effects/effect_dsp.h"
#include "effects/effect_run.h"
#include "effects/effects.h"
#include "expr/evaluator.h"

namespace {

using edtest::EditorTest;
using Bytes = std::vector<uint8_t>;

// One effect: the command, the keys queued for its dialog (or box), and what
// it does to a range of a host copy.
struct Effect {
  const char* name;
  void (*command)();
  const char* key;   // nullptr: none
  std::function<void(int8_t*, int32_t)> reference;
};

void Maximise(int8_t* x, int32_t n) {
  LevelScan s;
  ScanLevels(&s, x, n);
  if (double g = MaximiseGain(s); g > 0) ScaleSamples(x, n, g);
}

void Centre(int8_t* x, int32_t n) {
  LevelScan s;
  ScanLevels(&s, x, n);
  OffsetSamples(x, n, CentringOffset(s));
}

std::vector<Effect> Effects(double rate) {
  return {
      {"backward", EffectBackward, nullptr, ReverseSamples},
      {"invert", EffectInvert, nullptr, InvertSamples},
      {"ramp", EffectRampVolume, "Enter",
       [](int8_t* x, int32_t n) {
         GainRamp r = {100, 0, n, 0};
         RampSamples(&r, x, n);
       }},
      {"volume", EffectSetVolume, "Enter", [](int8_t* x, int32_t n) { ScaleSamples(x, n, 0.35); }},
      {"maximise", EffectMaximiseVolume, nullptr, Maximise},
      {"dc offset", EffectDcOffset, "Enter", Centre},
      {"low pass", EffectLowPass, nullptr,
       [rate](int8_t* x, int32_t n) {
         OnePole f = LowPassFilter(2000, rate);
         FilterSamples(&f, x, n);
       }},
      {"high pass", EffectHighPass, nullptr,
       [rate](int8_t* x, int32_t n) {
         OnePole f = HighPassFilter(200, rate);
         FilterSamples(&f, x, n);
       }},
      {"find peak", EffectFindPeak, "Enter", [](int8_t*, int32_t) {}},
  };
}

class EffectsOnCard : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ws.autohold = 1;
    VolumeDialog.rows[0].value = 35;
    RampDialog.rows[0].value = 100;
    RampDialog.rows[1].value = 0;
  }
  // Runs an effect with its key queued, as the menu would.
  static void Run(const Effect& e) {
    if (e.key) edtest::PushKeyNamed(e.key);
    e.command();
  }
  // A sample that is not symmetric, with a DC offset and a quiet start.
  static Bytes Signal(uint32_t n) {
    Bytes v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = (uint8_t)(i < 50 ? 3 : (i * 7 + (i >> 9) * 13) % 200 - 80);
    return v;
  }
};

TEST_F(EffectsOnCard, EveryEffectOnAFullCardWholeAndBlock) {
  const uint32_t n = ws.cardMemory;   // the sample fills the card
  ASSERT_EQ(n, 1u << 20);
  const Bytes original = Signal(n);
  Sample(original);
  ws.sampleRate = 11025;
  const struct {
    const char* name;
    int32_t s, e;   // the block; s == e: nothing marked
  } ranges[] = {{"whole", 0, 0}, {"block", 12345, 12345 + 3 * EFFECT_CHUNK + 77}};
  for (const auto& r : ranges) {
    for (const Effect& e : Effects(ws.sampleRate)) {
      SCOPED_TRACE(std::string(r.name) + " " + e.name);
      PutCard(0, original);
      ws.sampleLength = (int32_t)n;
      ws.modified = 0;
      if (r.s < r.e) Mark(r.s, r.e);
      else ws.blockMarked = 0;
      const int32_t s = r.s < r.e ? r.s : 0, end = r.s < r.e ? r.e : (int32_t)n;
      const unsigned long free = coreleft();

      Run(e);

      Bytes want = original;
      e.reference((int8_t*)want.data() + s, end - s);
      EXPECT_TRUE(Card(0, n) == want);
      EXPECT_EQ(coreleft(), free);
      EXPECT_EQ(ws.sampleLength, (int32_t)n);
      EXPECT_EQ(Messages(), "");
      const bool changed = want != original;
      EXPECT_EQ(ws.modified, changed ? 1 : 0);
      if (changed) {
        // The hold taken before the change brings the bytes back.
        ASSERT_TRUE(ws.holdExists);
        Recall();
        EXPECT_TRUE(Card(0, n) == original);
        EXPECT_EQ(ws.modified, 0);
      }
      ws.holdExists = 0;
      ClearSeen();
    }
  }
}

TEST_F(EffectsOnCard, CancelChangesNothing) {
  const Bytes original = Signal(20000);
  Sample(original);
  Mark(100, 5000);
  for (const Effect& e : Effects(ws.sampleRate)) {
    if (!e.key || e.command == EffectFindPeak) continue;
    SCOPED_TRACE(e.name);
    edtest::PushKeyNamed("Esc");
    e.command();
    EXPECT_TRUE(Card(0, 20000) == original);
    EXPECT_EQ(ws.modified, 0);
    EXPECT_EQ(ws.holdExists, 0);
    EXPECT_TRUE(ws.blockMarked && ws.blockStart == 100 && ws.blockEnd == 5000);
  }
  // The dialog keeps what it had, not what was set before CANCEL.
  EXPECT_EQ(VolumeDialog.rows[0].value, 35);
}

TEST_F(EffectsOnCard, NoHoldWhenNothingChanges) {
  Sample(Bytes(5000, 0));
  VolumeDialog.rows[0].value = 400;
  for (const Effect& e : Effects(ws.sampleRate)) {
    Run(e);
    EXPECT_EQ(ws.holdExists, 0) << e.name;
    EXPECT_EQ(ws.modified, 0) << e.name;
  }
  EXPECT_FALSE(Exists("tkl_hold.tmp"));
}

TEST_F(EffectsOnCard, Refusals) {
  // No sample: one box per effect and nothing else.
  for (const Effect& e : Effects(ws.sampleRate)) e.command();
  std::string boxes;
  for (size_t i = 0; i < Effects(0).size(); ++i) boxes += "[ No sample loaded ]";
  EXPECT_EQ(Messages(), boxes);
  ClearSeen();

  // Room for one chunk buffer but not for two (and for the box once it is freed).
  const Bytes original = Signal(9000);
  Sample(original);
  const unsigned long free = coreleft();
  void* hog = farmalloc(free - 7500);
  ASSERT_NE(hog, nullptr);
  const unsigned long left = coreleft();
  for (const Effect& e : Effects(ws.sampleRate)) {
    if (e.key) continue;   // the dialog would come first
    e.command();
    EXPECT_EQ(coreleft(), left) << e.name;
  }
  farfree(hog);
  EXPECT_EQ(Messages(), "[  Not enough memory  ][  Not enough memory  ][  Not enough memory  ]"
                        "[  Not enough memory  ][  Not enough memory  ]");
  EXPECT_TRUE(Card(0, 9000) == original);
  EXPECT_EQ(ws.modified, 0);
  EXPECT_EQ(ws.holdExists, 0);
}

TEST_F(EffectsOnCard, AFailedAutoHoldChangesNothing) {
  // An older snapshot is held; the disk then fills before the new one is
  // written. The effect must not run: Recall would bring back the old one.
  Sample(Signal(20000));
  Hold();
  ASSERT_EQ(ws.holdExists, 1);
  const Bytes old = Get("tkl_hold.tmp");
  const Bytes original = Signal(30000);
  Sample(original);
  Mark(100, 25000);
  std::vector<Effect> all = Effects(ws.sampleRate);
  all.push_back({"echo", EffectEcho, "Enter", nullptr});
  for (const Effect& e : all) {
    if (e.command == EffectFindPeak) continue;
    SCOPED_TRACE(e.name);
    ClearSeen();
    ws.modified = 0;
    ASSERT_NO_FATAL_FAILURE(edtest::OnAFullDisk(5000, [&] { Run(e); }));
    EXPECT_EQ(Messages(), "[Write error (disk full?)][ Hold failed: nothing changed ]");
    EXPECT_TRUE(Card(0, 30000) == original);
    EXPECT_EQ(ws.sampleLength, 30000);
    EXPECT_EQ(ws.modified, 0);
    EXPECT_EQ(Get("tkl_hold.tmp"), old);
  }
  // The evaluator's calculation (its menu entry, the last) the same way.
  ClearSeen();
  ASSERT_NO_FATAL_FAILURE(edtest::OnAFullDisk(5000, [] { CalculateBlock("0", "0"); }));
  EXPECT_EQ(Messages(), "[Write error (disk full?)][ Hold failed: nothing changed ]");
  EXPECT_TRUE(Card(0, 30000) == original);
  EXPECT_EQ(ws.modified, 0);
  EXPECT_EQ(Get("tkl_hold.tmp"), old);
  // With Auto hold off nothing is held, so nothing can fail.
  ws.autohold = 0;
  ClearSeen();
  ASSERT_NO_FATAL_FAILURE(edtest::OnAFullDisk(5000, EffectInvert));
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(ws.modified, 1);
}

// B is the marked block when it holds a sample inside the sample; a mark
// outside it is cleared (the rule of every command on the block) and B is
// then the whole sample, as it is for an insert place or no mark.
TEST_F(EffectsOnCard, TheRangeIsTheBlockInsideTheSampleElseAllOfIt) {
  const struct {
    const char* what;
    int32_t start, end;
    int16_t marked;
    EffectRange b;
    int16_t markedAfter;
  } cases[] = {
      {"a block", 100, 900, 1, {100, 900}, 1},
      {"the whole sample", 0, 1000, 1, {0, 1000}, 1},
      {"an insert place", 400, 400, 1, {0, 1000}, 1},
      {"no mark", 100, 900, 0, {0, 1000}, 0},
      {"past the end", 900, 1001, 1, {0, 1000}, 0},
      {"before the start", -1, 900, 1, {0, 1000}, 0},
      {"reversed", 900, 100, 1, {0, 1000}, 0},
  };
  Sample(Signal(1000));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Mark(c.start, c.end);
    ws.blockMarked = c.marked;
    const EffectRange b = CurrentEffectRange();
    EXPECT_EQ(b.start, c.b.start);
    EXPECT_EQ(b.end, c.b.end);
    EXPECT_EQ(ws.blockMarked, c.markedAfter);
  }
}

// Find peak moves the insert place, and the view when the peak is outside it.
TEST_F(EffectsOnCard, FindPeakMarksTheInsertPlace) {
  Bytes v(30000, 0);
  v[100] = (uint8_t)-50;
  v[20000] = (uint8_t)90;
  v[25000] = (uint8_t)-90;
  Sample(v);
  ws.viewStart = 0;
  ws.viewEnd = 1000;
  edtest::PushKeyNamed("Enter");
  EffectFindPeak();
  EXPECT_TRUE(ws.blockMarked && ws.blockStart == 20000 && ws.blockEnd == 20000);
  EXPECT_EQ(ws.viewStart, 19500);
  EXPECT_EQ(ws.viewEnd, 20500);
  EXPECT_EQ(ws.prevViewEnd, 1000);
  EXPECT_EQ(ws.modified, 0);

  // Inside a block the block is B; the view stays when it shows the peak.
  ws.viewStart = 0;
  ws.viewEnd = 30000;
  Mark(0, 10000);
  edtest::PushKeyNamed("Enter");
  EffectFindPeak();
  EXPECT_TRUE(ws.blockMarked && ws.blockStart == 100 && ws.blockEnd == 100);
  EXPECT_EQ(ws.viewStart, 0);
  EXPECT_EQ(ws.viewEnd, 30000);
  EXPECT_TRUE(Card(0, 30000) == v);
}

// A dialog with a check box row above a slider row, driven by the mouse: the
// box toggles, the arrows step, the action button ends it with the values;
// CANCEL (Escape) keeps them.
TEST_F(EffectsOnCard, DialogRowsAndButtons) {
  Dialog d = {"TEST", " GO ", 2, {{"Extend", 0, 1, 1, 0, nullptr}, {"Gain:", 0, 100, 10, 50, GainTexts}}};
  uint64_t at = machine::NowUs();
  auto click = [&](int x, int y) {
    at += 200000;
    machine::At(at, [=] { machine::MouseHostMove(x, y); });
    machine::At(at + 20000, [] { machine::MouseHostButtons(1); });
    machine::At(at + 40000, [] { machine::MouseHostButtons(0); });
  };
  // The window is centred at x 210, y 123: the box at (222, 143), the
  // slider's track from x 232 at y 157 with its right arrow at 416, the
  // buttons at y 187.
  click(227, 147);
  click(416, 162);
  click(416, 162);
  click(260, 192);
  EXPECT_EQ(RunEffectDialog(&d), 1);
  EXPECT_EQ(d.rows[0].value, 1);
  EXPECT_EQ(d.rows[1].value, 70);

  at = machine::NowUs();
  click(227, 147);
  click(225, 162);
  machine::At(at + 800000, [] { edtest::PushKeyNamed("Esc"); });
  EXPECT_EQ(RunEffectDialog(&d), 0);
  EXPECT_EQ(d.rows[0].value, 1);
  EXPECT_EQ(d.rows[1].value, 70);
}

// ---- the length-changing replace, on made-up effects ----------------------------

void Double(void*, EffectReader& in, EffectWriter& out) {
  while (in.Left() > 0) {
    const int v = in.Next();
    out.Put((int8_t)v);
    out.Put((int8_t)v);
  }
}

void Halve(void*, EffectReader& in, EffectWriter& out) {
  while (in.Left() > 0) {
    out.Put((int8_t)in.Next());
    in.Next();
  }
}

TEST_F(EffectsOnCard, ReplaceMovesTheTailScalesTheLoopAndMarksTheResult) {
  const int32_t L = 50000, s = 10001, e = s + 9000;
  const Bytes original = edtest::EditorTest::Pattern(L, 5), buffer = Pattern(3000, 77);
  const struct {
    const char* name;
    EffectProducer produce;
    int32_t m;
    int32_t loopStart;   // 3000 into the 9000-sample block: its third of the result
    int percent;         // the last status step's: 3 chunks read, 5 or 2 written, 10 or 8 moved
  } cases[] = {{"double", Double, 18000, 16001, 94}, {"halve", Halve, 4500, 11501, 92}};   // 17 of 18, 12 of 13
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sample(original);
    Buffer(buffer);
    ws.loopOn = 1;
    ws.loopStart = 13001;   // inside B
    ws.loopEnd = 30000;     // after it
    ws.viewStart = 2000;
    ws.viewEnd = 40000;
    Mark(s, e);
    const unsigned long free = coreleft();
    const EffectRange b = CurrentEffectRange();
    {
      EffectRun run;
      const int32_t steps = ReplaceSteps(b, c.m);
      ASSERT_TRUE(run.Open("Stretching", steps));
      ASSERT_TRUE(run.Replace(b, c.m, c.produce, nullptr));
      // One status step per chunk moved, read and written, as counted.
      EXPECT_EQ(lastPercent, c.percent);
    }
    Bytes want(original.begin(), original.begin() + s);
    for (int32_t i = 0; i < c.m; ++i) want.push_back(original[s + (int64_t)i * 9000 / c.m]);
    want.insert(want.end(), original.begin() + e, original.end());
    const int32_t grow = c.m - 9000;
    EXPECT_EQ(ws.sampleLength, L + grow);
    EXPECT_TRUE(Card(0, (uint32_t)ws.sampleLength) == want);
    EXPECT_TRUE(Card(ws.bufferStart, 3000) == buffer);
    EXPECT_EQ(ws.viewEnd, 40000 + grow);
    EXPECT_EQ(ws.loopStart, c.loopStart);
    EXPECT_EQ(ws.loopEnd, 30000 + grow);
    EXPECT_TRUE(ws.blockMarked && ws.blockStart == s && ws.blockEnd == s + c.m);
    EXPECT_EQ(ws.modified, 1);
    EXPECT_EQ(coreleft(), free);
    ws.modified = 0;
  }
  EXPECT_EQ(Messages(), "");
}

TEST_F(EffectsOnCard, ReplaceRefusedWhenTheResultReachesTheCopyBuffer) {
  const int32_t L = 40000;
  const Bytes original = Pattern(L, 9);
  Sample(original);
  // The doubled block would end the sample exactly at the copy buffer.
  ws.bufferStart = (uint32_t)(L + 8000);
  Mark(1000, 9000);
  const EffectRange b = CurrentEffectRange();
  {
    EffectRun run;
    ASSERT_TRUE(run.Open("Stretching", ReplaceSteps(b, 16000)));
    EXPECT_FALSE(run.Replace(b, 16000, Double, nullptr));
  }
  EXPECT_EQ(Messages(), "[ Not enough GUS memory ]");
  EXPECT_TRUE(Card(0, L) == original);
  EXPECT_EQ(ws.sampleLength, L);
  EXPECT_EQ(ws.modified, 0);
  EXPECT_EQ(ws.holdExists, 0);
  EXPECT_TRUE(ws.blockStart == 1000 && ws.blockEnd == 9000);
  // One sample less fits.
  ws.bufferStart += 1;
  EXPECT_TRUE(ReplaceFits(b, 16000));
}

}  // namespace
