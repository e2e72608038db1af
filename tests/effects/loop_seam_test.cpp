// The loop seam's processing on made-up samples, without a machine: the seam
// error and its dB form, the search for the best end or start, the crossfade.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "effects/effect_dsp.h"
#include "effects/loop_seam.h"

namespace {

using Samples = std::vector<int8_t>;

// Each value is computed from its own index, so no error builds up, and samples a whole period
// apart quantise to the same byte; the exact zeros expected below rest on that.
Samples Sine(int32_t n, int period, double amplitude) {
  Samples x(n);
  for (int32_t i = 0; i < n; ++i) x[i] = Quantize(amplitude * std::sin(2 * M_PI * i / period));
  return x;
}

// A span is a pointer, the position of its first sample, the count it holds and the length of the
// whole sample. It points into x, so x must outlive it.
SampleSpan Whole(const Samples& x) { return {x.data(), 0, int32_t(x.size()), int32_t(x.size())}; }

// The definition, written out with x = 0 outside the sample.
double SeamErrorByHand(const Samples& x, int32_t s, int32_t e) {
  auto at = [&](int64_t i) { return i < 0 || i >= int64_t(x.size()) ? 0.0 : double(x[i]); };
  double sum = 0;
  // The sample at e is the first one not played, so s + k is compared with e + k: 32 places before
  // the jump and 32 from it on.
  for (int k = -32; k < 32; ++k) sum += (at(s + k) - at(e + k)) * (at(s + k) - at(e + k));
  return std::sqrt(sum / 64);
}

TEST(LoopSeam, ErrorOfAPeriodIsZeroAndOfOneSampleShortIsTheDefinition) {
  // 1000 to 1300 is exactly three periods, so both windows hold the same bytes; 1299 breaks the
  // match.
  const Samples x = Sine(4000, 100, 100);
  const SampleSpan all = Whole(x);
  EXPECT_EQ(SeamError(all, all, 1000, 1300), 0.0);
  EXPECT_EQ(SeamErrorDb(0.0, all, 1300), -HUGE_VAL);

  const double e = SeamError(all, all, 1000, 1299);
  EXPECT_DOUBLE_EQ(e, SeamErrorByHand(x, 1000, 1299));
  EXPECT_GT(e, 3.0);  // about 2 pi / 100 of the RMS: a step the ear hears
  // Against the RMS of the sine around e (about 100 / sqrt 2).
  double squares = 0;
  for (int k = -32; k < 32; ++k) squares += double(x[1299 + k]) * x[1299 + k];
  EXPECT_NEAR(SeamErrorDb(e, all, 1299), 20 * std::log10(e / std::sqrt(squares / 64)), 1e-12);

  // Near the sample's edges x reads as 0, and a span that holds only the
  // needed pieces gives the same as the whole sample.
  EXPECT_DOUBLE_EQ(SeamError(all, all, 5, 3990), SeamErrorByHand(x, 5, 3990));
  // The window at 5 needs positions up to 36, the one at 3990 begins at 3958, so these spans cover
  // both. The length 4000 tells that positions past the end read as 0.
  const SampleSpan nearStart{x.data(), 0, 40, 4000};
  const SampleSpan nearEnd{x.data() + 3950, 3950, 50, 4000};
  EXPECT_DOUBLE_EQ(SeamError(nearStart, nearEnd, 5, 3990), SeamErrorByHand(x, 5, 3990));
  EXPECT_EQ(SeamErrorDb(3.0, SampleSpan{x.data(), 0, 0, 0}, 0), HUGE_VAL);  // against silence
}

TEST(LoopSeam, FindTakesThePeriodOfASineWhateverEndMoves) {
  const Samples x = Sine(6000, 50, 90);
  const SampleSpan all = Whole(x);
  // The end may move over 1137 to 1177, where 1150 is the only whole number of periods from s, so
  // the minimum is unique.
  const int32_t s = 1000, e = s + 3 * 50 + 7;
  const SeamRange ends = SeamCandidates(true, s, e, int32_t(x.size()), 20);
  SeamSearch byEnd{true, s, e};
  SearchSeam(&byEnd, all, all, ends.lo, ends.hi);
  EXPECT_EQ(byEnd.best, s + 150);
  EXPECT_EQ(byEnd.bestSum, 0);

  const SeamRange starts = SeamCandidates(false, s, e, int32_t(x.size()), 20);
  // The second field is the point that stays, the third the one that moves, so here e comes first.
  // Three periods before 1157 is 1007.
  SeamSearch byStart{false, e, s};
  SearchSeam(&byStart, all, all, starts.lo, starts.hi);
  EXPECT_EQ(byStart.best, s + 7);
}

TEST(LoopSeam, FindOnNoiseIsTheBruteForceMinimumAndPiecesGiveTheSame) {
  std::mt19937 rng(7);
  Samples x(20000);
  for (auto& v : x) v = int8_t(int(rng() % 256) - 128);
  const SampleSpan all = Whole(x);
  const int32_t s = 3000, e = 15000, radius = 900;
  const SeamRange r = SeamCandidates(true, s, e, int32_t(x.size()), radius);
  int32_t best = -1;
  double bestE = 0;
  for (int32_t c = r.lo; c <= r.hi; ++c) {
    const double v = SeamErrorByHand(x, s, c);
    // On equal errors the candidate nearer the old end wins; at equal distance too, the lower one,
    // met first, stays.
    if (best < 0 || v < bestE || (v == bestE && std::abs(c - e) < std::abs(best - e))) best = c, bestE = v;
  }
  SeamSearch whole{true, s, e};
  SearchSeam(&whole, all, all, r.lo, r.hi);
  EXPECT_EQ(whole.best, best);
  EXPECT_DOUBLE_EQ(std::sqrt(whole.bestSum / 64.0), bestE);

  // The same search fed in pieces through spans that hold just what each needs.
  SeamSearch pieces{true, s, e};
  const SampleSpan fixed{x.data() + s - 32, s - 32, 64, int32_t(x.size())};
  // The 1801 candidates go in steps of 137, the last piece holding 20; the best so far carries
  // over in the same SeamSearch.
  for (int32_t lo = r.lo; lo <= r.hi; lo += 137) {
    const int32_t hi = std::min(r.hi, lo + 136);
    // From 32 before lo to 31 after hi: for 14100 to 14236 that is 200 samples from 14068.
    const SampleSpan moving{x.data() + lo - 32, lo - 32, hi - lo + 64, int32_t(x.size())};
    SearchSeam(&pieces, fixed, moving, lo, hi);
  }
  EXPECT_EQ(pieces.best, whole.best);
}

TEST(LoopSeam, CandidatesKeepTheLoopInsideTheSampleAndNonEmpty) {
  const struct {
    bool movingEnd;
    int32_t s, e, length, radius, lo, hi;
  } cases[] = {
      {true, 100, 500, 1000, 50, 450, 550},   {true, 100, 980, 1000, 50, 930, 1000},
      {true, 100, 120, 1000, 50, 101, 170},   {false, 20, 500, 1000, 50, 0, 70},
      {false, 480, 500, 1000, 50, 430, 499},  {true, 100, 101, 101, 0, 101, 101},
  };
  for (const auto& c : cases) {
    const SeamRange r = SeamCandidates(c.movingEnd, c.s, c.e, c.length, c.radius);
    EXPECT_EQ(r.lo, c.lo) << c.s << " " << c.e;
    EXPECT_EQ(r.hi, c.hi) << c.s << " " << c.e;
  }
  // With the end at 1 the only start left is 0, so lo and hi are both 0.
  EXPECT_GT(SeamCandidates(false, 0, 1, 10, 5).lo, SeamCandidates(false, 0, 1, 10, 5).hi - 1);
}

TEST(LoopSeam, CrossfadeIsTheFormulaInPiecesAndEndsOnTheSampleBeforeTheStart) {
  std::mt19937 rng(3);
  Samples x(3000);
  for (auto& v : x) v = int8_t(int(rng() % 256) - 128);
  const int32_t s = 700, e = 2500;
  EXPECT_EQ(LongestCrossfade(s, e), 700);
  EXPECT_EQ(LongestCrossfade(1500, 2500), 500);
  EXPECT_EQ(LongestCrossfade(0, 2500), 0);
  for (FadeCurve curve : {FadeCurve::kLinear, FadeCurve::kEqualPower}) {
    const int32_t n = 333;
    Samples want = x;
    for (int32_t i = 0; i < n; ++i) {
      // u ends at exactly 1, where the old sample's weight vanishes and only x[s - 1] is left.
      const double u = double(i + 1) / n;
      const double a = curve == FadeCurve::kLinear ? 1 - u : std::cos(M_PI / 2 * u);
      const double b = curve == FadeCurve::kLinear ? u : std::sin(M_PI / 2 * u);
      want[e - n + i] = Quantize(a * x[e - n + i] + b * x[s - n + i]);
    }
    Samples got = x;
    for (int32_t done = 0; done < n; done += 100) {
      const int32_t step = std::min(100, n - done);
      // The full length and the count already done go along, so the curve runs on across pieces of
      // 100, 100, 100 and 33.
      CrossfadeSamples(&got[e - n + done], &got[s - n + done], step, n, done, curve);
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(got[e - 1], x[s - 1]);
  }
}

}  // namespace
