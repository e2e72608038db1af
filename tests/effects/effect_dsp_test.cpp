// The effects' processing on tables of samples, without a machine: the
// rounding of q(v), each effect's check values, that a range processed
// in several chunks gives what it gives in one, and the dialog and box texts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/effect_dsp.h"
#include "effects/effect_run.h"
#include "effects/effects.h"

namespace {

using Samples = std::vector<int8_t>;

// The entry 0.49999999999999994 is the largest double below 0.5. Adding 0.5 to it gives exactly
// 1.0 in double arithmetic, so rounding by floor(v + 0.5) would return 1 and fail here.
TEST(EffectDsp, QuantizeRoundsHalfAwayFromZeroAndClamps) {
  const struct {
    double v;
    int q;
  } cases[] = {{0.0, 0},     {0.49, 0},    {0.5, 1},     {2.5, 3},       {-0.5, -1},     {-2.5, -3},
               {-0.49, 0},   {126.49, 126}, {126.5, 127}, {300.0, 127},  {-127.49, -127}, {-127.5, -128},
               {-1e9, -128}, {1e9, 127},   {0.49999999999999994, 0}, {6.25, 6}, {12.5, 13}};
  for (const auto& c : cases) EXPECT_EQ(Quantize(c.v), c.q) << c.v;
}

// Each effect as one call over a whole range, with its check values.
struct Case {
  const char* name;
  // Works in place on n samples, so in and out of a case have the same length.
  std::function<void(int8_t*, int32_t)> effect;
  Samples in, out;
};

// The pole b is e^(-pi/2) = 0.208, so an impulse of 100 gives 79.21, 16.47, 3.42 and 0.71 before
// rounding.
OnePole Low8k() { return LowPassFilter(2000, 8000); }
// With b = 0.855 a step of 100 comes out as 100 * (1 + b) / 2 = 92.7 and then shrinks by the
// factor b per sample: 79.2, 67.7, 57.9.
OnePole High8k() { return HighPassFilter(200, 8000); }

std::vector<Case> Cases() {
  // The ramp spans the n samples of the call, both ends included: from 0 to 100 % over five
  // samples the gain rises by 100 / 4 = 25 per sample. A single sample gets g0.
  auto ramp = [](double g0, double g1) {
    return [=](int8_t* x, int32_t n) {
      GainRamp r = {g0, g1, n, 0};
      RampSamples(&r, x, n);
    };
  };
  auto scale = [](double f) { return [=](int8_t* x, int32_t n) { ScaleSamples(x, n, f); }; };
  // One gain serves both signs, so the tighter side sets it: {64, -64} gets 127 / 64 and ends at
  // -127, while {-64, 32} can take 128 / 64 = 2.
  auto maximise = [](int8_t* x, int32_t n) {
    LevelScan s;
    ScanLevels(&s, x, n);
    if (const double g = MaximiseGain(s); g > 0) ScaleSamples(x, n, g);
  };
  // The offset is the negated mean, rounded: {-1, -1, -1, 0} has the mean -0.75 and moves up by 1.
  // {-128, -128} would need 128 but moves by 127, to -1.
  auto centre = [](int8_t* x, int32_t n) {
    LevelScan s;
    ScanLevels(&s, x, n);
    OffsetSamples(x, n, CentringOffset(s));
  };
  auto offset = [](int o) { return [=](int8_t* x, int32_t n) { OffsetSamples(x, n, o); }; };
  // Takes the maker instead of a filter, so each run starts with fresh state. The constant inputs
  // show that the first sample settles the filter: 50 stays 50 from the start, and the high pass
  // gives 0 at once.
  auto filter = [](OnePole (*make)()) {
    return [=](int8_t* x, int32_t n) {
      OnePole f = make();
      FilterSamples(&f, x, n);
    };
  };
  return {
      {"reverse", ReverseSamples, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
      {"invert", InvertSamples, {100, -128, 127, 0}, {-100, 127, -127, 0}},
      {"ramp 0 to 100", ramp(0, 100), {100, 100, 100, 100, 100}, {0, 25, 50, 75, 100}},
      {"ramp 100 to 0", ramp(100, 0), {100, 100, 100, 100, 100}, {100, 75, 50, 25, 0}},
      {"ramp of one sample", ramp(50, 400), {100}, {50}},
      {"ramp ends exact", ramp(400, 5), {31, 0, 100}, {124, 0, 5}},
      {"volume 50 %", scale(0.5), {100, -100, 3, -3}, {50, -50, 2, -2}},
      {"volume 200 %", scale(2.0), {64, -64, 100}, {127, -128, 127}},
      {"maximise", maximise, {0, 32, 64}, {0, 64, 127}},
      {"maximise both sides", maximise, {64, -64}, {127, -127}},
      {"maximise negative limits", maximise, {-64, 32}, {-128, 64}},
      {"maximise full scale", maximise, {-128, 10}, {-128, 10}},
      {"maximise silence", maximise, {0, 0, 0}, {0, 0, 0}},
      {"centre", centre, {10, 12, 14}, {-2, 0, 2}},
      {"centre rounds half away", centre, {-1, -1, -1, 0}, {0, 0, 0, 1}},
      {"centre at full scale", centre, {-128, -128}, {-1, -1}},
      {"offset +10", offset(10), {120, 0}, {127, 10}},
      {"offset -128", offset(-128), {-5, 127}, {-128, -1}},
      {"low pass of a constant", filter(Low8k), {50, 50, 50, 50}, {50, 50, 50, 50}},
      {"low pass impulse", filter(Low8k), {0, 100, 0, 0, 0}, {0, 79, 16, 3, 1}},
      {"high pass of a constant", filter(High8k), {-128, -128, -128, -128}, {0, 0, 0, 0}},
      {"high pass step", filter(High8k), {0, 0, 100, 100, 100, 100}, {0, 0, 93, 79, 68, 58}},
  };
}

TEST(EffectDsp, CheckValues) {
  for (const Case& c : Cases()) {
    Samples x = c.in;
    c.effect(x.data(), (int32_t)x.size());
    EXPECT_EQ(x, c.out) << c.name;
  }
}

// The state that runs from chunk to chunk: a long range cut into uneven
// pieces gives the bytes it gives in one piece.
TEST(EffectDsp, ChunkedEqualsWhole) {
  Samples in(10007);
  // The shifted term breaks the period of 256 that the low byte of i * 37 has by itself.
  for (size_t i = 0; i < in.size(); ++i) in[i] = (int8_t)((i * 37) ^ (i >> 5));
  const struct {
    const char* name;
    // The state is untyped so that one table can hold both GainRamp and OnePole; each entry casts
    // it back to its own type.
    std::function<void(void* state, int8_t*, int32_t)> chunk;
    // Makes a new state per call, because the whole run leaves its state changed and the run in
    // pieces must start from the same point.
    std::function<std::shared_ptr<void>()> state;
  } cases[] = {
      {"ramp", [](void* s, int8_t* x, int32_t n) { RampSamples((GainRamp*)s, x, n); },
       [&] { return std::make_shared<GainRamp>(GainRamp{400, 0, (int32_t)in.size(), 0}); }},
      {"low pass", [](void* s, int8_t* x, int32_t n) { FilterSamples((OnePole*)s, x, n); },
       [] { return std::make_shared<OnePole>(LowPassFilter(2000, 22050)); }},
      {"high pass", [](void* s, int8_t* x, int32_t n) { FilterSamples((OnePole*)s, x, n); },
       [] { return std::make_shared<OnePole>(HighPassFilter(200, 11025)); }},
  };
  for (const auto& c : cases) {
    Samples whole = in, pieces = in;
    auto s1 = c.state();
    c.chunk(s1.get(), whole.data(), (int32_t)whole.size());
    auto s2 = c.state();
    // The piece lengths run 1, 4, 13, 40, 121 and so on; the + 1 keeps them above zero, so the
    // loop ends. The last one, 3384, is cut to the 123 samples left.
    for (int32_t at = 0, n = 1; at < (int32_t)pieces.size(); at += n, n = n * 3 % 4099 + 1)
      c.chunk(s2.get(), pieces.data() + at, std::min(n, (int32_t)pieces.size() - at));
    EXPECT_EQ(pieces, whole) << c.name;
  }
}

TEST(EffectDsp, PeakScan) {
  const struct {
    Samples x;
    int value, at;
  } cases[] = {
      {{3, -7, 7, 2}, -7, 1},     // the first of equal magnitudes
      {{0, 127, -128, 0}, -128, 2},
      {{0, 0, 0}, 0, -1},         // silence: no peak
  };
  for (const auto& c : cases) {
    // Scanning in two calls checks that peakAt counts from the start of the scan: -128 is first in
    // the second piece but is reported at 2. An equal magnitude there, 7 after -7, must not
    // replace the earlier peak.
    LevelScan s;
    ScanLevels(&s, c.x.data(), 2);
    ScanLevels(&s, c.x.data() + 2, (int32_t)c.x.size() - 2);
    EXPECT_EQ(s.peakAt, c.at);
    if (c.at >= 0) {
      EXPECT_EQ(s.peakValue, c.value);
    }
  }
  // Levels are relative to 127, so -7 gives 20 * log10(7 / 127) = -25.17 dB.
  EXPECT_NEAR(LevelDb(127), 0.0, 1e-12);
  EXPECT_NEAR(LevelDb(-7), -25.17, 0.01);
  EXPECT_TRUE(std::isinf(LevelDb(0)));
}

TEST(EffectDsp, FilterCutoffCappedBelowNyquist) {
  // 2000 Hz on a 1000 Hz sample is cut to 450 Hz; a rate of 0 takes the cap.
  // The pole is e^(-2 pi cutoff / rate).
  EXPECT_DOUBLE_EQ(LowPassFilter(2000, 1000).b, 0.059164511294077585);
  EXPECT_DOUBLE_EQ(LowPassFilter(2000, 0).b, 0.059164511294077585);
  // This cutoff is under the cap: the exponent is -2 pi * 200 / 8000 = -0.157.
  EXPECT_DOUBLE_EQ(HighPassFilter(200, 8000).b, 0.8546359991532334);
}

// Positions before the range stay, those from 200 on shift by m - 100, and those inside scale with
// it, fractions dropped: 199 with m = 50 gives 100 + 99 * 50 / 100 = 149.
TEST(EffectDsp, LoopAfterReplace) {
  // [100, 200) replaced by 50 samples, then by 300.
  const struct {
    int32_t p, m, want;
  } cases[] = {
      {99, 50, 99},  {100, 50, 100}, {150, 50, 125}, {199, 50, 149}, {200, 50, 150}, {900, 50, 850},
      {99, 300, 99}, {150, 300, 250}, {199, 300, 397}, {200, 300, 400}, {900, 300, 1100},
  };
  for (const auto& c : cases) EXPECT_EQ(LoopAfterReplace(c.p, 100, 200, c.m), c.want) << c.p << " " << c.m;
}

}  // namespace

namespace {

TEST(EffectTexts, GainReadoutsAndPeakMessage) {
  const struct {
    int32_t percent;
    const char *first, *second;
  } gains[] = {{0, "  0 %", "-inf dB"}, {5, "  5 %", "-26.0 dB"}, {50, " 50 %", "-6.0 dB"},
               {100, "100 %", "+0.0 dB"}, {200, "200 %", "+6.0 dB"}, {400, "400 %", "+12.0 dB"}};
  for (const auto& g : gains) {
    char first[16], second[16];
    GainTexts(g.percent, first, second);
    EXPECT_STREQ(first, g.first);
    EXPECT_STREQ(second, g.second);
  }
  const struct {
    int value;
    int32_t at;
    // 0 gives the position as a sample number, 1 as milliseconds: 4410 / 22050 s is 200.0 ms.
    int measure;
    long double rate;
    const char* text;
  } peaks[] = {
      {-7, 1, 0, 8000, " Peak -7 (-25.2 dB) at sample 1 "},
      {127, 4410, 1, 22050, " Peak 127 (0.0 dB) at 200.0 ms "},
      {-128, 0, 0, 8000, " Peak -128 (0.1 dB) at sample 0 "},
      {0, -1, 0, 8000, " Silence: every sample is 0 "},
  };
  // Position -1, which the scan leaves for silence, selects the message without a level. A peak of
  // -128 reads 0.1 dB because it lies just above the reference of 127.
  for (const auto& p : peaks) {
    char text[80];
    PeakMessage(p.value, p.at, p.measure, p.rate, text, sizeof text);
    EXPECT_STREQ(text, p.text);
  }
}

}  // namespace
