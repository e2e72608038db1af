// The card's voices through raw port writes: pitch, loop modes, direction,
// interpolation, 16-bit data, volume law, pan, ramps, and their interrupts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "gf1_ports.h"

using namespace gf1test;

namespace {

class Gf1Voice : public ::testing::Test {
 protected:
  void SetUp() override {
    machine::Start(Headless());
    machine::gf1::HoldClock(true);  // frames come from Render() only
    ResetCard();
    Mix(0x09);  // line in off, output on, latches on
  }
  void TearDown() override { machine::Stop(); }

  static std::vector<int16_t> Render(size_t frames) {
    std::vector<int16_t> out(frames * 2);
    machine::gf1::RenderFrames(out.data(), frames);
    return out;
  }
};

// Rising zero crossings of the left channel, interpolated between frames.
double MeasureHz(const std::vector<int16_t>& lr, double rate_hz) {
  double first = -1, last = -1;
  int n = 0;
  for (size_t i = 1; i < lr.size() / 2; ++i) {
    const int a = lr[2 * (i - 1)], b = lr[2 * i];
    if (a < 0 && b >= 0) {
      const double t = (i - 1) + static_cast<double>(-a) / (b - a);
      if (first < 0) first = t;
      last = t;
      ++n;
    }
  }
  return n > 1 ? (n - 1) * rate_hz / (last - first) : 0;
}

std::vector<uint8_t> Sine8(double hz, double rate_hz, size_t n, double amp = 100) {
  std::vector<uint8_t> s(n);
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<uint8_t>(static_cast<int8_t>(std::lrint(amp * std::sin(2 * M_PI * hz * i / rate_hz))));
  return s;
}

TEST_F(Gf1Voice, SinePlaysAtItsPitchForEachVoiceCount) {
  // A 440 Hz sine stored at 22050 Hz, looped over whole periods (22050 samples
  // = 440 periods), played at 22050 Hz: FC = round(f * 512 / mix rate) * 2.
  const auto sine = Sine8(440, 22050, 22050);
  machine::gf1::DramWrite(0, sine.data(), sine.size());
  for (int voices : {14, 20, 32}) {
    SCOPED_TRACE(voices);
    ResetCard(voices);
    const double mix_hz = 617400.0 / voices;
    ASSERT_EQ(machine::gf1::MixRateHz(), static_cast<uint32_t>(mix_hz));
    VoiceSetup s;
    s.end = 22050;
    s.fc = static_cast<int>(std::lround(22050 * 512 / mix_hz)) * 2;
    s.ctrl = 0x08;
    StartVoice(0, s);
    const double played_hz = 440 * (s.fc / 1024.0) * mix_hz / 22050;  // what FC rounding leaves
    const auto out = Render(static_cast<size_t>(mix_hz));  // one second
    EXPECT_NEAR(MeasureHz(out, mix_hz), played_hz, 0.05);
    EXPECT_NEAR(played_hz, 440, 1.0);
  }
}

TEST_F(Gf1Voice, LoopModesMoveThePositionAsTheControlBitsSay) {
  machine::gf1::DramWrite(0, Sine8(100, 1000, 300).data(), 300);
  struct Case {
    const char* name;
    int ctrl, ramp_ctrl;
    uint32_t pos;
    size_t frames;
    uint32_t want_pos;
    bool stopped, down, irq;
  };
  const Case cases[] = {
      {"forward once", 0x20, 3, 0, 150, 100, true, false, true},
      {"forward loop", 0x28, 3, 0, 150, 50, false, false, true},
      {"bidirectional", 0x38, 3, 0, 150, 50, false, true, true},
      {"backward once", 0x60, 3, 100, 150, 0, true, true, true},
      {"backward loop", 0x68, 3, 100, 150, 50, false, true, true},
      {"rollover runs past the end", 0x20, 7, 0, 150, 150, false, false, true},
      {"loop wins over rollover", 0x28, 7, 0, 150, 50, false, false, true},
      {"no IRQ without bit 5", 0x00, 3, 0, 150, 100, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetCard();
    VoiceSetup s;
    s.end = 100;
    s.pos = c.pos;
    s.ctrl = c.ctrl;
    s.ramp_ctrl = c.ramp_ctrl;
    StartVoice(0, s);
    Render(c.frames);
    Select(0);
    EXPECT_EQ(Position(), c.want_pos);
    const int ctrl = R8(0x80);
    EXPECT_EQ((ctrl & 1) != 0, c.stopped);
    EXPECT_EQ((ctrl & 0x40) != 0, c.down);
    EXPECT_EQ((inp(kBase + 6) & 0x20) != 0, c.irq);
    // One boundary hit, one pending flag: 8F reports it once, then nothing.
    if (c.irq) {
      EXPECT_EQ(R8(0x8F), 0x20 | 0x40);
    }
    EXPECT_EQ(R8(0x8F) & 0xC0, 0xC0);
  }
}

TEST_F(Gf1Voice, BackwardsPlayReadsMemoryInReverseAndStopsAtStart) {
  std::vector<uint8_t> ramp(64);
  for (int i = 0; i < 64; ++i) ramp[i] = static_cast<uint8_t>(i);
  machine::gf1::DramWrite(0x1000, ramp.data(), ramp.size());
  VoiceSetup s;
  s.start = 0x1000;
  s.end = 0x1000 + 63;
  s.pos = s.end;
  s.ctrl = 0x40;
  s.pan = 0;
  StartVoice(0, s);
  const auto out = Render(80);
  for (int i = 1; i < 63; ++i) EXPECT_LT(out[2 * i], out[2 * (i - 1)]) << "frame " << i;
  // Stopped voices are silent.
  EXPECT_EQ(out[2 * 70], 0);
  Select(0);
  EXPECT_EQ(Position(), 0x1000u);
  EXPECT_EQ(R8(0x80) & 1, 1);
}

TEST_F(Gf1Voice, InterpolatesBetweenMemorySamplesWithTheFraction) {
  const uint8_t data[] = {0, 64, static_cast<uint8_t>(-64), 0};
  machine::gf1::DramWrite(0, data, sizeof data);
  VoiceSetup s;
  s.end = 3;
  s.fc = 256;  // a quarter sample per frame
  s.pan = 0;
  StartVoice(0, s);
  const auto out = Render(8);
  const double unit = out[2 * 4];  // frame 4 sits exactly on sample 1 (64)
  ASSERT_GT(unit, 0);
  const double want[] = {0, 16, 32, 48, 64, 32, 0, -32};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(out[2 * i] / unit * 64, want[i], 0.2) << "frame " << i;
}

TEST_F(Gf1Voice, SixteenBitVoiceReadsWordsInsideItsBank) {
  // 16-bit sample a lives at byte (a & 0xC0000) | ((a & 0x1FFFF) << 1).
  const uint32_t a = 0x40005;
  const uint32_t byte = (a & 0xC0000) | ((a & 0x1FFFF) << 1);
  const int16_t value = 12000;
  machine::gf1::DramPoke(byte, value & 0xFF);
  machine::gf1::DramPoke(byte + 1, (value >> 8) & 0xFF);
  VoiceSetup s;
  s.start = s.pos = a;
  s.end = a + 10;
  s.fc = 0;  // stand still on the sample
  s.ctrl = 0x04;
  s.pan = 0;
  StartVoice(0, s);
  const auto out = Render(4);
  // Full volume 0xFFF: gain (256 + 255) * 2^-9.
  EXPECT_NEAR(out[0], value * 511.0 / 512, 1.0);
}

TEST_F(Gf1Voice, VolumeFollowsTheLogLawAndPanTheLinearLaw) {
  std::vector<uint8_t> dc(64, 64);
  machine::gf1::DramWrite(0, dc.data(), dc.size());
  struct Case {
    int vol, pan;
  };
  const Case cases[] = {{0xFFF, 0}, {0xFFF, 15}, {0xFFF, 7}, {0x880, 0}, {0x940, 0}, {0xC00, 3}, {0, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vol " << std::hex << c.vol << " pan " << c.pan);
    ResetCard();
    VoiceSetup s;
    s.end = 60;
    s.fc = 0;
    s.vol = c.vol;
    s.pan = c.pan;
    StartVoice(0, s);
    const auto out = Render(2);
    const double gain = c.vol == 0 ? 0 : std::ldexp(256.0 + (c.vol & 0xFF), (c.vol >> 8) - 24);
    const double full = 64 * 256 * gain;
    EXPECT_NEAR(out[0], full * (15 - c.pan) / 15, 1.0);
    EXPECT_NEAR(out[1], full * c.pan / 15, 1.0);
  }
}

TEST_F(Gf1Voice, OutputMuteAndDacGateSilenceTheMix) {
  std::vector<uint8_t> dc(64, 64);
  machine::gf1::DramWrite(0, dc.data(), dc.size());
  VoiceSetup s;
  s.end = 60;
  s.ctrl = 0x08;
  StartVoice(0, s);
  EXPECT_NE(Render(1)[0], 0);
  Mix(0x0B);  // output off
  EXPECT_EQ(Render(1)[0], 0);
  Mix(0x08);
  Select(0);
  const uint32_t before = Position();
  W8(0x4C, 0x05);  // DAC off: silent and frozen
  Render(10);
  Select(0);
  EXPECT_EQ(Position(), before);
  W8(0x4C, 0x07);
  Render(10);
  Select(0);
  EXPECT_NE(Position(), before);
}

// How many frames a ramp takes, read through its stop bit in 64-frame steps.
size_t RampFrames(int rate, int from_vol, int lo, int hi, int ramp_ctrl) {
  Select(0);
  W8(0x0D, 3);
  W8(0x06, rate);
  W8(0x07, lo);
  W8(0x08, hi);
  W16(0x09, from_vol << 4);
  W8(0x0D, ramp_ctrl);
  size_t frames = 0;
  int16_t buf[2 * 64];
  while (!(R8(0x8D) & 1) && frames < 4000000) {
    machine::gf1::RenderFrames(buf, 64);
    frames += 64;
  }
  return frames;
}

TEST_F(Gf1Voice, RampTakesTheTimeItsRateByteSays) {
  struct Case {
    int rate, from, lo, hi, ctrl;
    double want_frames;
  };
  // I added every 8^R frames: frames = ceil(range / I) * 8^R.
  const Case cases[] = {
      {0x89, 0, 0x04, 0xFF, 0x00, std::ceil(0xFF0 / 9.0) * 64},   // 455 updates of 64 frames
      {0x3F, 0, 0x04, 0xFF, 0x00, std::ceil(0xFF0 / 63.0)},
      {0x41, 0x400, 0x10, 0x48, 0x00, (0x480 - 0x400) * 8.0},
      {0xC1, 0x200, 0x10, 0x20, 0x40, (0x200 - 0x100) * 512.0},   // decreasing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << std::hex << c.rate);
    ResetCard();
    const double got = static_cast<double>(RampFrames(c.rate, c.from, c.lo, c.hi, c.ctrl));
    EXPECT_NEAR(got, c.want_frames, 64);
  }
  ResetCard();
  const double seconds = RampFrames(0x89, 0, 0x04, 0xFF, 0) / 44100.0;
  EXPECT_NEAR(seconds, 0.66, 0.66 * 0.05);
  Select(0);
  EXPECT_EQ(R16(0x89) >> 4, 0xFF0u);
}

TEST_F(Gf1Voice, RampLoopsAndRaisesItsIrqAtEachEnd) {
  Select(0);
  W8(0x06, 0x3F);
  W8(0x07, 0x10);
  W8(0x08, 0x20);
  W16(0x09, 0x100 << 4);
  W8(0x0D, 0x38);  // bidirectional loop, IRQ
  int hits = 0, lowest = 4095, highest = 0;
  int16_t buf[2];
  for (int i = 0; i < 200; ++i) {
    machine::gf1::RenderFrames(buf, 1);
    Select(0);
    const int v = static_cast<int>(R16(0x89) >> 4);
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
    if (!(R8(0x8F) & 0x40)) ++hits;
  }
  // 0x100..0x200 at 63 a frame: a turn about every 4 frames.
  EXPECT_GE(hits, 40);
  EXPECT_GE(lowest, 0x100);
  EXPECT_LE(highest, 0x200);
  EXPECT_EQ(R8(0x8D) & 1, 0);
}

TEST_F(Gf1Voice, IrqSourceReportsLowestVoiceFirstAndOnlyActiveVoices) {
  for (int v : {7, 3, 1, 20}) {
    Select(v);
    W8(0x00, 0xA3);  // bits 7 and 5 force the wave flag on
  }
  Select(3);
  W8(0x0D, 0xA3);  // and the ramp flag of voice 3
  EXPECT_EQ(inp(kBase + 6) & 0x60, 0x60);
  EXPECT_EQ(R8(0x8F), 0x20 | 0x40 | 1);
  EXPECT_EQ(R8(0x8F), 0x20 | 3);
  EXPECT_EQ(R8(0x8F), 0x20 | 0x40 | 7);
  EXPECT_EQ(R8(0x8F) & 0xE0, 0xE0);  // voice 20 is beyond the 14 active voices
  EXPECT_EQ(inp(kBase + 6) & 0x60, 0);
  ResetCard(32);
  EXPECT_EQ(R8(0x8E), 0xC0 | 31);
  Select(20);
  W8(0x00, 0xA3);
  EXPECT_EQ(R8(0x8F), 0x20 | 0x40 | 20);
  // Writing the control register with bit 7 clear clears the flag.
  W8(0x00, 0xA3);
  W8(0x00, 0x23);
  EXPECT_EQ(R8(0x8F) & 0xE0, 0xE0);
}

// ---- interrupts on machine time ----------------------------------------

int irq_count = 0;
std::vector<uint64_t> irq_times;
void CountVoiceIrq() {
  for (;;) {
    const int v = R8(0x8F);
    if ((v & 0xC0) == 0xC0) break;
    if (!(v & 0x80)) {
      ++irq_count;
      irq_times.push_back(machine::NowUs());
    }
  }
  outp(0xA0, 0x20);
  outp(0x20, 0x20);
}

class Gf1VoiceIrq : public Gf1Voice {
 protected:
  void SetUp() override {
    Gf1Voice::SetUp();
    machine::gf1::HoldClock(false);  // these run on machine time
    irq_count = 0;
    irq_times.clear();
    SetLatches(1, 1);
    Mix(0x08);
    setvect(0x73, CountVoiceIrq);
    outp(0xA1, inp(0xA1) & ~0x08);
    outp(0x21, inp(0x21) & ~0x04);
    std::vector<uint8_t> dc(4096, 10);
    machine::gf1::DramWrite(0, dc.data(), dc.size());
  }
};

TEST_F(Gf1VoiceIrq, OneShotVoiceInterruptsOnceOnTimeAndStops) {
  VoiceSetup s;
  s.end = 1000;
  s.ctrl = 0x20;
  const uint64_t t0 = machine::NowUs();
  StartVoice(0, s);
  machine::AdvanceUs(100000);
  EXPECT_EQ(irq_count, 1);
  ASSERT_EQ(irq_times.size(), 1u);
  // 1000 frames at 44100 Hz, give or take the card's half-millisecond tick.
  EXPECT_NEAR(static_cast<double>(irq_times[0] - t0), 1000 * 1e6 / 44100, 700);
  Select(0);
  EXPECT_EQ(R8(0x80) & 1, 1);
  EXPECT_EQ(Position(), 1000u);
}

TEST_F(Gf1VoiceIrq, LoopingVoiceInterruptsOnEveryPass) {
  VoiceSetup s;
  s.end = 441;  // 100 passes a second
  s.ctrl = 0x28;
  StartVoice(0, s);
  machine::AdvanceUs(505000);
  EXPECT_EQ(irq_count, 50);
  Select(0);
  EXPECT_EQ(R8(0x80) & 1, 0);
}

TEST_F(Gf1VoiceIrq, VoiceIrqsNeedTheMasterEnable) {
  W8(0x4C, 0x03);  // running, DAC on, voice IRQs off
  VoiceSetup s;
  s.end = 100;
  s.ctrl = 0x20;
  StartVoice(0, s);
  machine::AdvanceUs(10000);
  EXPECT_EQ(irq_count, 0);
  EXPECT_EQ(inp(kBase + 6) & 0x20, 0x20);  // pending all the same
  W8(0x4C, 0x07);
  machine::AdvanceUs(1000);
  EXPECT_EQ(irq_count, 1);
}

}  // namespace
