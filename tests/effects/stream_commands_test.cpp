// Echo, Resize, Noise gate, Pitch, Flange and Phase shift through the card on
// the headless machine: each against its stream run over a host copy, on the
// whole sample and on a block; the length-changing ones moving the rest,
// the loop and the mark; the refusals; the hold and Recall.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../files/editor_fixture.h"
#include "effects/echo.h"
#include "effects/effect_run.h"
#include "effects/effects.h"
#include "effects/flange.h"
#include "effects/noise_gate.h"
#include "effects/phaser.h"
#include "effects/pitch.h"
#include "effects/resize.h"
#include "stream_run.h"

namespace {

using edtest::EditorTest;
using Bytes = std::vector<uint8_t>;

// Keys typed one by one while a dialog runs: each once the one before has
// been read, none while a message box waits for its answer; "" waits half a
// second (for a box to come).
void TypeNext(std::shared_ptr<std::vector<std::string>> keys, size_t next) {
  if (next == keys->size()) return;
  bool box = false;
  for (const std::string& t : edtest::KnownMessages()) box = box || edtest::BoxShows(t);
  uint64_t after = 20000;
  if (!box && machine::KeyboardRoom() == 15) {
    if ((*keys)[next].empty()) after = 500000;
    else edtest::PushKeyNamed((*keys)[next]);
    ++next;
  }
  machine::At(machine::NowUs() + after, [keys, next] { TypeNext(keys, next); });
}
void TypeKeys(const std::vector<std::string>& keys) {
  TypeNext(std::make_shared<std::vector<std::string>>(keys), 0);
}

// The keys that replace the Resize dialog's length (which opens at n) by m.
std::vector<std::string> LengthKeys(int32_t n, int32_t m) {
  std::vector<std::string> keys = {"l"};
  for (size_t i = 0; i < std::to_string(n).size(); ++i) keys.push_back("Backspace");
  for (char c : std::to_string(m)) keys.push_back(std::string(1, c));
  keys.push_back("Enter");   // ends the field
  keys.push_back("Enter");   // RESIZE
  return keys;
}

// One effect as a user runs it, and its stream over a host copy of B.
struct StreamEffect {
  const char* name;
  std::function<void(int32_t n)> run;   // sets the dialog, queues the keys, runs the command
  std::function<std::vector<int>(const std::vector<int>& x, int32_t rate)> reference;
};

template <typename Stream>
std::vector<int> Through(Stream&& s, const std::vector<int>& x) {
  return fxtest::RunStream(s, x, 777, 1000);
}

StreamEffect Echo(int delay, int decay, bool extend) {
  return {extend ? "echo extended" : "echo",
          [=](int32_t) {
            EchoDialog.rows[0].value = delay;
            EchoDialog.rows[1].value = decay;
            EchoDialog.rows[2].value = extend;
            edtest::PushKeyNamed("Enter");
            EffectEcho();
          },
          [=](const std::vector<int>& x, int32_t rate) {
            EchoSettings s{delay, decay, extend};
            fxtest::Work w(EchoStream::WorkBytes(s, rate));
            return Through(EchoStream(s, rate, (int32_t)x.size(), w.get()), x);
          }};
}

StreamEffect Resize(double factor, bool linear) {
  return {linear ? "resize" : "resize nearest",
          [=](int32_t n) {
            ResizeDialog.rows[1].value = ResizeWholeDialog.rows[1].value = linear;
            ResizeWholeDialog.rows[2].value = 0;
            TypeKeys(LengthKeys(n, (int32_t)(n * factor)));
            EffectResize();
          },
          [=](const std::vector<int>& x, int32_t) {
            const int32_t n = (int32_t)x.size();
            return Through(ResampleStream::Resize(n, (int32_t)(n * factor), linear), x);
          }};
}

StreamEffect Pitch(int semitones, bool keep) {
  return {keep ? "pitch keep length" : "pitch resample",
          [=](int32_t) {
            PitchDialog.rows[0].value = semitones;
            PitchDialog.rows[1].value = 0;
            PitchDialog.rows[2].value = keep;
            edtest::PushKeyNamed("Enter");
            EffectPitch();
          },
          [=](const std::vector<int>& x, int32_t rate) {
            const double r = PitchRatio({semitones, 0, keep});
            if (!keep) return Through(ResampleStream::Pitch((int32_t)x.size(), r), x);
            fxtest::Work w(PitchKeepStream::WorkBytes(rate));
            return Through(PitchKeepStream(r, rate, (int32_t)x.size(), w.get()), x);
          }};
}

// Gate, flange and phase shift at their dialogs' defaults.
std::vector<StreamEffect> KeepingLength() {
  return {
      Echo(250, 50, false),
      {"gate",
       [](int32_t) {
         edtest::PushKeyNamed("Enter");
         EffectNoiseGate();
       },
       [](const std::vector<int>& x, int32_t rate) {
         GateSettings s;
         fxtest::Work w(GateStream::WorkBytes(s, rate));
         return Through(GateStream(s, rate, (int32_t)x.size(), w.get()), x);
       }},
      Pitch(3, true),
      {"flange",
       [](int32_t) {
         edtest::PushKeyNamed("Enter");
         EffectFlange();
       },
       [](const std::vector<int>& x, int32_t rate) {
         FlangeSettings s;
         fxtest::Work w(FlangeStream::WorkBytes(s, rate));
         return Through(FlangeStream(s, rate, (int32_t)x.size(), w.get()), x);
       }},
      {"phase",
       [](int32_t) {
         edtest::PushKeyNamed("Enter");
         EffectPhaseShift();
       },
       [](const std::vector<int>& x, int32_t rate) {
         return Through(PhaserStream(PhaserSettings{}, rate, (int32_t)x.size(), nullptr), x);
       }},
  };
}

std::vector<int> Signed(const Bytes& b, size_t from, size_t to) {
  std::vector<int> v;
  for (size_t i = from; i < to; ++i) v.push_back((int8_t)b[i]);
  return v;
}
Bytes Unsigned(const std::vector<int>& v) {
  Bytes b;
  for (int s : v) b.push_back((uint8_t)(int8_t)s);
  return b;
}

class StreamEffects : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ws.autohold = 1;
    // The dialogs' defaults, whatever an earlier test left.
    EchoDialog.rows[0].value = 250, EchoDialog.rows[1].value = 50, EchoDialog.rows[2].value = 0;
    const int gate[] = {-30, -100, 10, 50, 100}, flange[] = {0, 20, 5, 0, 70},
              phase[] = {4, 1000, 5, 4, 0, 50};
    for (int i = 0; i < 5; ++i) GateDialog.rows[i].value = gate[i], FlangeDialog.rows[i].value = flange[i];
    for (int i = 0; i < 6; ++i) PhaseDialog.rows[i].value = phase[i];
  }
  // A sine sweep with noise and a quiet stretch: loud and quiet parts for the
  // gate, changing pitch for the stretch.
  static Bytes Signal(uint32_t n) {
    Bytes v(n);
    uint32_t seed = 1;
    for (uint32_t i = 0; i < n; ++i) {
      seed = seed * 1103515245 + 12345;
      const double t = i / 22050.0;
      const double level = (i / 30000) % 3 == 1 ? 2 : 90;
      v[i] = (uint8_t)(int8_t)(level * std::sin(2 * 3.14159265 * (150 + 40 * t) * t) + (int)(seed >> 28) - 8);
    }
    return v;
  }
};

TEST_F(StreamEffects, KeepingTheLengthOnAFullCardWholeAndBlock) {
  const uint32_t n = ws.cardMemory;
  ASSERT_EQ(n, 1u << 20);
  const Bytes original = Signal(n);
  Sample(original);
  const struct {
    const char* name;
    int32_t s, e;
  } ranges[] = {{"whole", 0, 0}, {"block", 23456, 23456 + 5 * EFFECT_CHUNK + 1234}};
  for (const auto& r : ranges) {
    for (const StreamEffect& e : KeepingLength()) {
      SCOPED_TRACE(std::string(r.name) + " " + e.name);
      PutCard(0, original);
      ws.sampleLength = (int32_t)n;
      ws.modified = 0;
      if (r.s < r.e) Mark(r.s, r.e);
      else ws.blockMarked = 0;
      const int32_t s = r.s < r.e ? r.s : 0, end = r.s < r.e ? r.e : (int32_t)n;
      const unsigned long free = coreleft();

      e.run(end - s);

      Bytes want = original;
      const Bytes y = Unsigned(e.reference(Signed(original, s, end), ws.sampleRate));
      std::copy(y.begin(), y.end(), want.begin() + s);
      EXPECT_TRUE(Card(0, n) == want);
      EXPECT_EQ(coreleft(), free);
      EXPECT_EQ(ws.sampleLength, (int32_t)n);
      EXPECT_EQ(Messages(), "");
      EXPECT_EQ(ws.modified, 1);
      EXPECT_EQ(ws.blockMarked, r.s < r.e ? 1 : 0);   // the marks stay as they were
      if (r.s < r.e) {
        EXPECT_TRUE(ws.blockStart == r.s && ws.blockEnd == r.e);
      }
      ASSERT_TRUE(ws.holdExists);
      Recall();
      EXPECT_TRUE(Card(0, n) == original);
      ws.holdExists = 0;
      ClearSeen();
    }
  }
}

TEST_F(StreamEffects, ChangingTheLengthMovesTheRestTheLoopAndTheMark) {
  const int32_t L = 60000, s = 10001, e = s + 9000;
  const Bytes original = Signal(L), buffer = Pattern(3000, 77);
  // The loop start 3000 into the 9000-sample block keeps its third of the
  // result: 26640, 13500, 3600, 7568 and 12014 samples long.
  const struct {
    StreamEffect effect;
    int32_t loopStart;
  } table[] = {{Echo(100, 50, true), 18881}, {Resize(1.5, true), 14501}, {Resize(0.4, false), 11201},
               {Pitch(3, false), 12523},     {Pitch(-5, false), 14005}};
  for (const auto& row : table) {
    const StreamEffect& c = row.effect;
    SCOPED_TRACE(c.name);
    Sample(original);
    Buffer(buffer);
    ws.modified = 0;
    ws.loopOn = 1;
    ws.loopStart = 13001;   // inside B
    ws.loopEnd = 30000;     // after it
    ws.viewStart = 2000;
    ws.viewEnd = 40000;
    Mark(s, e);
    const unsigned long free = coreleft();

    c.run(e - s);

    const Bytes y = Unsigned(c.reference(Signed(original, s, e), ws.sampleRate));
    const int32_t m = (int32_t)y.size(), grow = m - (e - s);
    ASSERT_NE(grow, 0);
    Bytes want(original.begin(), original.begin() + s);
    want.insert(want.end(), y.begin(), y.end());
    want.insert(want.end(), original.begin() + e, original.end());
    EXPECT_EQ(ws.sampleLength, L + grow);
    EXPECT_TRUE(Card(0, (uint32_t)ws.sampleLength) == want);
    EXPECT_TRUE(Card(ws.bufferStart, 3000) == buffer);
    EXPECT_EQ(ws.viewEnd, 40000 + grow);
    EXPECT_EQ(ws.loopStart, row.loopStart);
    EXPECT_EQ(ws.loopEnd, 30000 + grow);
    EXPECT_TRUE(ws.blockMarked && ws.blockStart == s && ws.blockEnd == s + m);
    EXPECT_EQ(coreleft(), free);
    EXPECT_EQ(Messages(), "");
    // Recall brings back the bytes and the length from before.
    ASSERT_TRUE(ws.holdExists);
    Recall();
    EXPECT_EQ(ws.sampleLength, L);
    EXPECT_TRUE(Card(0, L) == original);
    ws.holdExists = 0;
    ws.loopOn = 0;
  }
}

TEST_F(StreamEffects, AResultReachingTheCopyBufferIsRefused) {
  const int32_t L = 40000;
  const Bytes original = Signal(L);
  Sample(original);
  Mark(1000, 9000);
  // Echo at 100 ms and 50 % adds 8 * 2205 samples; two octaves down
  // quadruples the block: each would end exactly at the copy buffer.
  const struct {
    StreamEffect effect;
    int32_t grow;
  } cases[] = {{Echo(100, 50, true), 8 * 2205}, {Pitch(-24, false), 3 * 8000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.effect.name);
    ws.bufferStart = (uint32_t)(L + c.grow);
    c.effect.run(8000);
    EXPECT_EQ(Messages(), "[ Not enough GUS memory ]");
    EXPECT_TRUE(Card(0, L) == original);
    EXPECT_EQ(ws.sampleLength, L);
    EXPECT_EQ(ws.modified, 0);
    EXPECT_EQ(ws.holdExists, 0);
    EXPECT_TRUE(ws.blockStart == 1000 && ws.blockEnd == 9000);
    ClearSeen();
  }
  // Resize says so before its dialog closes, and stays open for another
  // length: 0, then one too long, then Escape.
  ws.bufferStart = (uint32_t)(L + 100);
  std::vector<std::string> keys = LengthKeys(8000, 0);
  const std::vector<std::string> longer = LengthKeys(1, 8101);   // "0" holds one digit
  keys.push_back("");
  keys.insert(keys.end(), longer.begin(), longer.end());
  keys.push_back("");
  keys.push_back("Esc");
  TypeKeys(keys);
  EffectResize();
  EXPECT_EQ(Messages(), "[ The length must be at least 1 ][ Not enough GUS memory ]");
  EXPECT_TRUE(Card(0, L) == original);
  EXPECT_EQ(ws.sampleLength, L);
  EXPECT_EQ(ws.holdExists, 0);
  EXPECT_EQ(ResizeDialog.rows[0].value, 8000);   // the refused lengths were not taken
}

TEST_F(StreamEffects, SixHundredKibResizeToNineHundredOnAOneMibCard) {
  // 600 KiB and 900 KiB together exceed the card: the result is written over
  // the sample's own place, nothing beside it.
  const int32_t n = 600 * 1024, m = 900 * 1024;
  const Bytes original = Signal((uint32_t)n);
  Sample(original);
  ws.sampleRate = 22050;
  ResizeWholeDialog.rows[1].value = 1;
  ResizeWholeDialog.rows[2].value = 0;
  std::vector<std::string> keys = LengthKeys(n, m);
  keys.insert(keys.end() - 1, "p");   // Keep pitch
  TypeKeys(keys);
  EffectResize();
  EXPECT_EQ(Messages(), "");
  ASSERT_EQ(ws.sampleLength, m);
  const Bytes want = Unsigned(Through(ResampleStream::Resize(n, m, true), Signed(original, 0, n)));
  EXPECT_TRUE(Card(0, (uint32_t)m) == want);
  EXPECT_EQ(ws.sampleRate, 33075);   // sounds as before
  EXPECT_EQ((int32_t)ws.playRate, 33075);
  EXPECT_TRUE(ws.blockMarked && ws.blockStart == 0 && ws.blockEnd == m);
}

TEST_F(StreamEffects, KeepLengthOnAShortBlockResamplesAndSaysSo) {
  const Bytes original = Signal(20000);
  Sample(original);
  Mark(5000, 5000 + 2000);   // under three grains of 882 at 22050 Hz
  Pitch(12, true).run(2000);
  EXPECT_EQ(Messages(), "[ Block too short to keep its length: resampled ]");
  EXPECT_EQ(ws.sampleLength, 19000);
  const Bytes y = Unsigned(Through(ResampleStream::Pitch(2000, 2.0), Signed(original, 5000, 7000)));
  EXPECT_TRUE(Card(5000, 1000) == y);
}

TEST_F(StreamEffects, CancelAndNoMemoryChangeNothing) {
  const Bytes original = Signal(30000);
  Sample(original);
  Mark(1000, 21000);
  void (*const commands[])() = {EffectEcho, EffectResize, EffectNoiseGate, EffectPitch, EffectFlange,
                                EffectPhaseShift};
  for (auto command : commands) {
    edtest::PushKeyNamed("Esc");
    command();
  }
  // Two seconds of echo at 44100 Hz want a line of 352800 bytes.
  ws.sampleRate = 44100;
  EchoDialog.rows[0].value = 2000;
  const unsigned long free = coreleft();
  void* hog = farmalloc(free - 300000);
  ASSERT_NE(hog, nullptr);
  const unsigned long left = coreleft();
  edtest::PushKeyNamed("Enter");
  EffectEcho();
  EXPECT_EQ(coreleft(), left);
  farfree(hog);
  EXPECT_EQ(Messages(), "[  Not enough memory  ]");
  EXPECT_TRUE(Card(0, 30000) == original);
  EXPECT_EQ(ws.modified, 0);
  EXPECT_EQ(ws.holdExists, 0);
  EXPECT_TRUE(ws.blockMarked && ws.blockStart == 1000 && ws.blockEnd == 21000);
}

}  // namespace
