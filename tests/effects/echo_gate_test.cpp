// Echo and noise gate: the definitions' check values, the echo's extension,
// and the gate's look-ahead across chunks.
#include "effects/echo.h"
#include "effects/noise_gate.h"
#include "stream_run.h"

namespace {

using namespace fxtest;

std::vector<int> Echo(const EchoSettings& s, int32_t rate, const std::vector<int>& x,
                      int32_t chunk = 4096, int32_t cap = 4096) {
  Work work(EchoStream::WorkBytes(s, rate));
  EchoStream e(s, rate, (int32_t)x.size(), work.get());
  return RunStream(e, x, chunk, cap);
}

TEST(Echo, ImpulseAndConstant) {
  // fs 8000 and a delay of 1 ms: D = 8.
  EchoSettings s;
  s.delay_ms = 1;
  s.decay_percent = 50;
  std::vector<int> want(40, 0);
  want[0] = 100, want[8] = 50, want[16] = 25, want[24] = 13, want[32] = 6;
  EXPECT_EQ(Echo(s, 8000, Impulse(40)), want);
  // The line keeps the unclamped sums: 100, 150, 175, ... all write 127.
  std::vector<int> constant(8, 100);
  constant.resize(40, 127);
  EXPECT_EQ(Echo(s, 8000, std::vector<int>(40, 100)), constant);
  // In chunks of 3 pulled 2 at a time, and the delay reaching across them.
  EXPECT_EQ(Echo(s, 8000, Impulse(40), 3, 2), want);
}

TEST(Echo, DelayInSamples) {
  struct Case { int ms; int32_t rate; int32_t d; } cases[] = {
      {1, 8000, 8}, {250, 22050, 5513}, {10, 22050, 221}, {2000, 44100, 88200}, {10, 40, 1}};
  for (const Case& c : cases) {
    EchoSettings s;
    s.delay_ms = c.ms;
    EXPECT_EQ(EchoStream::DelaySamples(s, c.rate), c.d) << c.ms << " ms at " << c.rate;
  }
}

TEST(Echo, ExtendAddsTheFadingEchoes) {
  struct Case { int decay; int64_t k; } cases[] = {{50, 8}, {0, 0}, {5, 2}, {95, 108}};
  for (const Case& c : cases) {
    EchoSettings s;
    s.delay_ms = 1;
    s.decay_percent = c.decay;
    s.extend = true;
    EXPECT_EQ(EchoStream::Extension(s, 8000), 8 * c.k) << c.decay << " %";
    s.extend = false;
    EXPECT_EQ(EchoStream::Extension(s, 8000), 0);
  }
  // An impulse at the block's last sample echoes on past the end, for
  // exactly 64 samples at 50 %, the last echo at 100 / 2^8 = 0.39 -> 0.
  EchoSettings s;
  s.delay_ms = 1;
  s.extend = true;
  const std::vector<int> y = Echo(s, 8000, Impulse(4, 100, 3), 2, 5);
  ASSERT_EQ(y.size(), 68u);
  std::vector<int> want(68, 0);
  want[3] = 100, want[11] = 50, want[19] = 25, want[27] = 13, want[35] = 6, want[43] = 3,
  want[51] = 2, want[59] = 1;
  EXPECT_EQ(y, want);
}

std::vector<int> Gate(const GateSettings& s, int32_t rate, const std::vector<int>& x,
                      int32_t chunk = 4096, int32_t cap = 4096) {
  Work work(GateStream::WorkBytes(s, rate));
  GateStream g(s, rate, (int32_t)x.size(), work.get());
  return RunStream(g, x, chunk, cap);
}

TEST(NoiseGate, HoldAttackReleaseAndReduction) {
  // fs 400: 5 ms is 2 samples. T = 128 * 10^(-22/20) = 10.2.
  const std::vector<int> x = {50, 0, 3, 3, 3, 3, 3, 3, 50};
  struct Case {
    int attack, release, reduction;
    std::vector<int> want;
  } cases[] = {
      {0, 0, -100, {50, 0, 3, 0, 0, 0, 0, 0, 50}},
      {5, 0, -100, {50, 0, 3, 0, 0, 0, 0, 2, 50}},   // 1.5 one sample before the loud one
      {0, 5, -100, {50, 0, 3, 2, 0, 0, 0, 0, 50}},   // 1.5 one sample after the hold
      {10, 10, -100, {50, 0, 3, 2, 2, 1, 2, 2, 50}}, // ramps of 4 samples both ways
      {0, 0, -6, {50, 0, 3, 2, 2, 2, 2, 2, 50}},     // c = 0.501
      {0, 0, 0, x},                                  // 0 dB reduces nothing
  };
  for (const Case& c : cases) {
    GateSettings s;
    s.threshold_db = -22;
    s.hold_ms = 5;
    s.attack_ms = c.attack;
    s.release_ms = c.release;
    s.reduction_db = c.reduction;
    EXPECT_EQ(Gate(s, 400, x), c.want) << c.attack << " " << c.release << " " << c.reduction;
    EXPECT_EQ(Gate(s, 400, x, 1, 1), c.want) << "one sample at a time";
  }
}

TEST(NoiseGate, LookaheadAcrossChunks) {
  // A loud sample two chunks ahead opens the attack ramp before it; the
  // threshold is inclusive and -128 counts as 128.
  GateSettings s;
  s.threshold_db = 0;   // T = 128: only -128 is loud
  s.attack_ms = 10;     // 4 samples at 400 Hz
  s.hold_ms = 0;
  s.release_ms = 0;
  std::vector<int> x(12, 40);
  x[9] = -128;
  x[3] = 127;
  // 127 is below 128 and stays closed; the ramp is 0, 1/4, 2/4, 3/4 of 40.
  EXPECT_EQ(Gate(s, 400, x, 2, 3), (std::vector<int>{0, 0, 0, 0, 0, 0, 10, 20, 30, -128, 0, 0}));
}

}  // namespace
