// Flanger and phase shifter: the definitions' check values, feedback, the
// fractional delay, and the phaser's corner held below the Nyquist frequency.
#include <cmath>
#include <numbers>

#include "effects/flange.h"
#include "effects/phaser.h"
#include "stream_run.h"

namespace {

using namespace fxtest;

std::vector<int> Flange(const FlangeSettings& s, int32_t rate, const std::vector<int>& x,
                        int32_t chunk = 4096) {
  Work work(FlangeStream::WorkBytes(s, rate));
  FlangeStream f(s, rate, (int32_t)x.size(), work.get());
  return RunStream(f, x, chunk, chunk);
}

std::vector<int> Ramp(int n, int step) {
  std::vector<int> v((size_t)n);
  for (int i = 0; i < n; ++i) v[(size_t)i] = std::clamp(i * step - 100, -128, 127);
  return v;
}

TEST(Flange, NoDelayGivesBackTheInputAtAnyMix) {
  const std::vector<int> x = Ramp(60, 4);
  for (int mix : {0, 30, 70, 100}) {
    FlangeSettings s;
    s.delay_ms = 0;
    s.depth_ms = 0;
    s.mix_percent = mix;
    EXPECT_EQ(Flange(s, 8000, x), x) << mix << " %";
  }
}

TEST(Flange, FixedDelayFeedbackAndSweep) {
  // fs 8000: 1 ms is 8 samples. Mix 100 % halves the dry signal.
  FlangeSettings s;
  s.delay_ms = 1;
  s.depth_ms = 0;
  s.mix_percent = 100;
  std::vector<int> want(30, 0);
  want[0] = 50, want[8] = 50;
  EXPECT_EQ(Flange(s, 8000, Impulse(30)), want);
  // Feedback 50 %: w[n] = x[n] + 0.5 v[n - 1], so each pass is one sample
  // longer than the delay; the wet part is scaled by 1 - |fb|.
  s.feedback_percent = -50;
  std::vector<int> fb(30, 0);
  fb[0] = 50, fb[8] = 25, fb[17] = -13, fb[26] = 6;   // 12.5, 6.25 half away from zero
  EXPECT_EQ(Flange(s, 8000, Impulse(30), 5), fb);
  // A sweep fast enough to see: depth 10 samples, lfo at fs / 6, so d(7) =
  // 10 * (1 - cos(7 pi / 3)) / 2 = 2.5 and v[7] lies halfway between x[4]
  // and x[5]: (49 + (16 + 25) / 2) / 2 = 34.75.
  FlangeSettings sweep;
  sweep.delay_ms = 0;
  sweep.depth_ms = 1.25;
  sweep.rate_hz = 8000.0 / 6;
  sweep.mix_percent = 100;
  std::vector<int> x(10);
  for (int i = 0; i < 10; ++i) x[(size_t)i] = i * i;
  EXPECT_EQ(Flange(sweep, 8000, x, 3)[7], 35);
}

std::vector<int> Phase(const PhaserSettings& s, int32_t rate, const std::vector<int>& x,
                       int32_t chunk = 4096) {
  PhaserStream p(s, rate, (int32_t)x.size(), nullptr);
  return RunStream(p, x, chunk, chunk);
}

TEST(Phaser, MixZeroAndPureDelayStages) {
  const std::vector<int> x = Ramp(50, 5);
  PhaserSettings s;
  s.mix_percent = 0;
  EXPECT_EQ(Phase(s, 8000, x), x);
  // Centre 2000 Hz at fs 8000 with no sweep: a = 0, each stage a delay of
  // one sample.
  PhaserSettings d;
  d.centre_hz = 2000;
  d.rate_hz = 0;
  d.depth_octaves = 0;
  d.stages = 2;
  d.mix_percent = 50;
  EXPECT_NEAR(PhaserStream(d, 8000, 1, nullptr).Coefficient(0), 0.0, 1e-15);
  EXPECT_EQ(Phase(d, 8000, {100, 0, -100, 0, 100, 0, -100, 0}, 3),
            (std::vector<int>{50, 0, 0, 0, 0, 0, 0, 0}));
  // Feedback takes the chain's previous output: the impulse comes round
  // every three samples, halved each time.
  d.mix_percent = 100;
  d.feedback_percent = 50;
  EXPECT_EQ(Phase(d, 8000, Impulse(10), 4), (std::vector<int>{0, 0, 100, 0, 0, 50, 0, 0, 25, 0}));
}

TEST(Phaser, SweepAboveNyquistStaysStable) {
  // Centre 4000 Hz at fs 8000 swept 2 octaves up would put the corner past
  // fs / 2, where a stage's pole leaves the unit circle.
  PhaserSettings s;
  s.centre_hz = 4000;
  s.depth_octaves = 4;
  s.rate_hz = 4;
  s.stages = 12;
  s.mix_percent = 100;
  PhaserStream p(s, 8000, 1, nullptr);
  for (int32_t n = 0; n < 2000; n += 7) {
    const double a = p.Coefficient(n);
    EXPECT_GT(a, -1.0);
    EXPECT_LT(a, 1.0);
  }
  std::vector<int> square(16000);
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 3) % 2 ? 40 : -40;
  const std::vector<int> y = Phase(s, 8000, square);
  // An all-pass chain keeps the level; a runaway one sits at full scale.
  int64_t energy = 0;
  for (size_t i = y.size() - 8000; i < y.size(); ++i) energy += y[i] * y[i];
  EXPECT_LT(energy, 8000LL * 4 * 40 * 40);
}

// The definitions evaluated plainly, sample by sample, with the library's
// cos, sin, exp2 and tan: the streams' faster sweeps must give the same bytes.
std::vector<int> Material(int n) {
  std::vector<int> x((size_t)n);
  for (int i = 0; i < n; ++i) x[(size_t)i] = (int)std::lround(90 * std::sin(i * 0.07) + 30 * std::sin(i * 1.3));
  return x;
}

TEST(Flange, SweepFollowsTheDefinition) {
  const struct { double delay, depth, rate; int feedback, mix; int32_t fs; } cases[] = {
      {0, 2, 0.5, 0, 70, 22050}, {2.5, 10, 5, -90, 100, 8000}, {10, 10, 0.1, 90, 40, 44100}};
  const std::vector<int> x = Material(60000);
  for (const auto& c : cases) {
    FlangeSettings s{c.delay, c.depth, c.rate, c.feedback, c.mix};
    const double fb = c.feedback / 100.0, m = c.mix / 100.0;
    std::vector<double> w(x.size());
    std::vector<int> want;
    double v = 0;
    for (size_t n = 0; n < x.size(); ++n) {
      w[n] = x[n] + fb * v;
      const double d = c.fs / 1000.0 * (c.delay + c.depth * (1 - std::cos(2 * std::numbers::pi * c.rate * (double)n / c.fs)) / 2);
      const double at = (double)n - d, i = std::floor(at), f = at - i;
      auto W = [&](double k) { return k >= 0 ? w[(size_t)k] : 0.0; };
      v = W(i) + f * (W(i + 1) - W(i));
      want.push_back(Quantize(x[n] / (1 + m) + v * m * (1 - std::fabs(fb)) / (1 + m)));
    }
    EXPECT_EQ(Flange(s, c.fs, x, 1000), want) << c.depth << " ms at " << c.rate << " Hz";
  }
}

TEST(Phaser, SweepFollowsTheDefinition) {
  // The default, a sweep between (a coarser grid), a fast deep one (no
  // grid), and one held at 0.45 * fs.
  const struct { int stages, centre; double rate, depth; int feedback, mix; int32_t fs; } cases[] = {
      {4, 1000, 0.5, 2, 0, 50, 22050}, {6, 700, 1.5, 2, 50, 100, 22050},
      {2, 100, 4, 4, -90, 100, 8000}, {12, 4000, 4, 4, 90, 100, 44100}};
  const std::vector<int> x = Material(100000);
  for (const auto& c : cases) {
    PhaserSettings s{c.stages, c.centre, c.rate, c.depth, c.feedback, c.mix};
    double in[12] = {}, out[12] = {}, chain = 0;
    std::vector<int> want;
    for (size_t n = 0; n < x.size(); ++n) {
      double f = std::min(c.centre, (int)(0.45 * c.fs)) *
                 std::exp2(c.depth * std::sin(2 * std::numbers::pi * c.rate * (double)n / c.fs) / 2);
      f = std::min(f, 0.45 * c.fs);
      const double t = std::tan(std::numbers::pi * f / c.fs), a = (1 - t) / (1 + t);
      double sig = x[n] + c.feedback / 100.0 * chain;
      for (int k = 0; k < c.stages; ++k) {
        const double u = -a * sig + in[k] + a * out[k];
        in[k] = sig;
        out[k] = u;
        sig = u;
      }
      chain = sig;
      want.push_back(Quantize((1 - c.mix / 100.0) * x[n] + c.mix / 100.0 * sig));
    }
    EXPECT_EQ(Phase(s, c.fs, x, 1000), want) << c.stages << " stages at " << c.rate << " Hz";
  }
}

}  // namespace
