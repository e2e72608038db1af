// Resize and pitch: the definitions' check values, the in-place rule of the
// growing and shrinking streams, and the keep-length stretch judged by its
// length and its main frequency.
#include <cmath>
#include <numbers>
#include <random>

#include "effects/pitch.h"
#include "effects/resize.h"
#include "stream_run.h"

namespace {

using namespace fxtest;

std::vector<int> Resize(const std::vector<int>& x, int32_t m, bool linear, int32_t chunk = 4096,
                        int32_t cap = 4096) {
  ResampleStream s = ResampleStream::Resize((int32_t)x.size(), m, linear);
  return RunStream(s, x, chunk, cap);
}

TEST(Resize, EndpointAlignedLinearAndNone) {
  struct Case {
    std::vector<int> x;
    int32_t m;
    bool linear;
    std::vector<int> want;
  } cases[] = {
      {{0, 100}, 3, true, {0, 50, 100}},
      {{0, 100}, 4, true, {0, 33, 67, 100}},
      {{0, 10, 20, 30}, 7, true, {0, 5, 10, 15, 20, 25, 30}},
      {{0, 10, 20, 30}, 7, false, {0, 10, 10, 20, 20, 30, 30}},   // halves round up
      {{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}, 4, true, {0, 30, 60, 90}},
      {{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}, 3, false, {0, 50, 90}},   // 4.5 -> 5
      {{7, 9, 11}, 1, true, {7}},
      {{-5}, 4, true, {-5, -5, -5, -5}},
      {{0, 10, 20, 30}, 4, true, {0, 10, 20, 30}},
      // Exact halves (1.5, -7.5, -16.5, -25.5, -34.5; -29.5) all round away
      // from zero, whether f is a short binary fraction or not.
      {{6, -39}, 11, true, {6, 2, -3, -8, -12, -17, -21, -26, -30, -35, -39}},
      {{0, -38, 13}, 13, true, {0, -6, -13, -19, -25, -32, -38, -30, -21, -13, -4, 5, 13}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Resize(c.x, c.m, c.linear), c.want) << c.x.size() << " -> " << c.m;
    EXPECT_EQ(Resize(c.x, c.m, c.linear, 1, 1), c.want) << "one at a time";
  }
}

TEST(Resize, InPlaceRuleOverManyShapes) {
  // RunStream checks the rule at every pull; lengths either side of N with
  // awkward chunks.
  std::mt19937 rng(7);
  std::vector<int> x(5000);
  for (int& v : x) v = (int)(rng() % 256) - 128;
  for (int32_t m : {1, 2, 3, 4999, 5000, 5001, 7500, 12345, 40000}) {
    for (int32_t chunk : {1, 97, 2048}) {
      const std::vector<int> y = Resize(x, m, true, chunk, 333);
      EXPECT_EQ(y.front(), x.front());
      if (m > 1) {
        EXPECT_EQ(y.back(), x.back()) << m;
      }
    }
  }
}

TEST(Resize, KeepPitchRate) {
  EXPECT_EQ(ResizedRate(22050, 600, 900), 33075);
  EXPECT_EQ(ResizedRate(8000, 3, 2), 5333);
  EXPECT_EQ(ResizedRate(8000, 3, 4), 10667);
  EXPECT_EQ(ResizedRate(22050, 10, 1000000), 2205000000);   // refused by the dialog, not wrapped
  EXPECT_EQ(ResizedRate(8000, 100000, 1), 0);
}

std::vector<int> Pitch(const PitchSettings& s, int32_t rate, const std::vector<int>& x,
                       int32_t chunk = 4096, int32_t cap = 4096) {
  const double r = PitchRatio(s);
  if (!s.keepLength) {
    ResampleStream p = ResampleStream::Pitch((int32_t)x.size(), r);
    return RunStream(p, x, chunk, cap);
  }
  Work work(PitchKeepStream::WorkBytes(rate));
  PitchKeepStream p(r, rate, (int32_t)x.size(), work.get());
  return RunStream(p, x, chunk, cap);
}

TEST(Pitch, ResampleChecks) {
  const std::vector<int> ramp = {0, 10, 20, 30, 40, 50, 60, 70};
  struct Case {
    int semitones, cents;
    std::vector<int> x, want;
  } cases[] = {
      {12, 0, ramp, {0, 20, 40, 60}},
      {7, 0, ramp, {0, 15, 30, 45, 60}},
      {-12, 0, {0, 20, 40}, {0, 10, 20, 30, 40, 40}},   // the last sample repeats
      {0, 0, ramp, ramp},
      {11, 100, ramp, {0, 20, 40, 60}},   // cents count as hundredths of a semitone
  };
  for (const Case& c : cases) {
    PitchSettings s;
    s.semitones = c.semitones;
    s.cents = c.cents;
    EXPECT_EQ(Pitch(s, 8000, c.x), c.want) << c.semitones;
    EXPECT_EQ(Pitch(s, 8000, c.x, 1, 1), c.want) << c.semitones << " one at a time";
  }
}

// The strongest frequency of y in [lo, hi], to 0.5 Hz (Goertzel).
double MainFrequency(const std::vector<int>& y, int32_t rate, double lo, double hi) {
  double best = 0, bestF = 0;
  for (double f = lo; f <= hi; f += 0.5) {
    const double c = 2 * std::cos(2 * std::numbers::pi * f / rate);
    double s1 = 0, s2 = 0;
    for (int v : y) {
      const double s0 = v + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    if (power > best) best = power, bestF = f;
  }
  return bestF;
}

std::vector<int> Sine(double hz, int32_t rate, double seconds, double amplitude = 100) {
  std::vector<int> v((size_t)(rate * seconds));
  for (size_t n = 0; n < v.size(); ++n)
    v[n] = (int)std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * (double)n / rate));
  return v;
}

TEST(Pitch, KeepLengthMovesTheFrequencyNotTheLength) {
  const int32_t rate = 8000;
  const std::vector<int> x = Sine(200, rate, 2.0);
  struct Case { int semitones; double hz; } cases[] = {{12, 400}, {-12, 100}, {5, 267.0}};
  for (const Case& c : cases) {
    PitchSettings s;
    s.semitones = c.semitones;
    s.keepLength = true;
    const std::vector<int> y = Pitch(s, rate, x, 1000, 700);
    ASSERT_EQ(y.size(), x.size()) << c.semitones;
    EXPECT_NEAR(MainFrequency(y, rate, 50, 1000), c.hz, 0.02 * c.hz) << c.semitones;
    // The level holds in every 10 ms: grains joined out of phase would
    // cancel where they overlap.
    int weakest = 127;
    for (size_t at = 0; at + 80 <= y.size(); at += 80) {
      int peak = 0;
      for (size_t i = at; i < at + 80; ++i) peak = std::max(peak, std::abs(y[i]));
      weakest = std::min(weakest, peak);
    }
    EXPECT_GE(weakest, 90) << c.semitones;
  }
  PitchSettings zero;
  zero.keepLength = true;
  EXPECT_EQ(Pitch(zero, rate, x), x);
}

// The weakest peak over the windows of y, each half a period of `hz` long
// but at least 2.5 ms: on a steady sine every such window holds a crest.
// Sets *at to the weakest window's start.
int WeakestPeak(const std::vector<int>& y, int32_t rate, double hz, size_t* at) {
  const size_t width = (size_t)std::ceil(std::max(0.0025, 0.5 / hz) * rate);
  int weakest = 1000;
  for (size_t from = 0; from + width <= y.size(); from += std::max<size_t>(1, width / 4)) {
    int peak = 0;
    for (size_t i = from; i < from + width; ++i) peak = std::max(peak, std::abs(y[i]));
    if (peak < weakest) weakest = peak, *at = from;
  }
  return weakest;
}

TEST(Pitch, KeepLengthHoldsTheLevelUpToTheEnd) {
  // Grains taken out of phase near the range's end, where the search range
  // met the resampled stream's end, cancelled each other for 5 ... 10 ms.
  for (int32_t rate : {8000, 22050, 44100})
    for (double hz : {200.0, 330.0})
      for (int semitones : {-19, -12, -7, -5, -3, -1, 1, 3, 5, 7, 9, 12, 15, 17}) {
        PitchSettings s;
        s.semitones = semitones;
        s.keepLength = true;
        const std::vector<int> y = Pitch(s, rate, Sine(hz, rate, 2.0));
        ASSERT_EQ(y.size(), (size_t)(2 * rate));
        size_t at = 0;
        EXPECT_GE(WeakestPeak(y, rate, hz * PitchRatio(s), &at), 90)
            << rate << " Hz, " << hz << " Hz sine, " << semitones << " semitones: "
            << (double)(y.size() - at) * 1000 / rate << " ms before the end";
      }
}

TEST(Pitch, KeepLengthInPlaceAtTheExtremes) {
  // Two octaves down the stretch runs furthest ahead of its input, two up
  // it skips most of the resampled stream; both in small chunks, a noise
  // burst among silence, a block just long enough.
  const int32_t rate = 8000;
  ASSERT_FALSE(PitchKeepStream::Fits(959, rate));
  ASSERT_TRUE(PitchKeepStream::Fits(960, rate));   // three grains of 320
  std::mt19937 rng(3);
  std::vector<int> x(12000, 0);
  for (size_t i = 4000; i < 6000; ++i) x[i] = (int)(rng() % 200) - 100;
  for (int semitones : {-24, -19, 24, 5}) {
    PitchSettings s;
    s.semitones = semitones;
    s.keepLength = true;
    // However the block comes in, the same result: a stream that read a
    // chunk after letting go of it would show here.
    const std::vector<int> whole = Pitch(s, rate, x, 12000, 12000);
    EXPECT_EQ(whole.size(), x.size());
    for (int32_t chunk : {1, 50, 4096}) EXPECT_EQ(Pitch(s, rate, x, chunk, 77), whole) << semitones;
    const std::vector<int> shortest(960, 50);
    EXPECT_EQ(Pitch(s, rate, shortest, 64, 64), shortest) << semitones;
  }
}

}  // namespace
