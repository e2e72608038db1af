/*
 * Measures how closely the samples around a loop's start match those around its end, picks the
 * position with the smallest difference, and blends samples to smooth a join. SeamCandidates gives
 * the bounds SearchSeam scans, and both the search and SeamError rest on the same integer sum. The
 * best position so far lives in the SeamSearch record, so a range can be searched in several
 * calls.
 */
#include "effects/loop_seam.h"

#include <algorithm>
#include <cmath>

#include "effects/effect_dsp.h"

namespace {

constexpr int32_t K = kSeamHalfWidth;

// 2K E^2, summed in integers so that equal seams compare equal.
int64_t SeamSum(const SampleSpan& nearStart, const SampleSpan& nearEnd, int32_t s, int32_t e) {
  int64_t sum = 0;
  for (int32_t k = -K; k < K; ++k) {
    const int d = nearStart[int64_t(s) + k] - nearEnd[int64_t(e) + k];
    sum += d * d;
  }
  return sum;
}

}  // namespace

double SeamError(const SampleSpan& nearStart, const SampleSpan& nearEnd, int32_t s, int32_t e) {
  return std::sqrt(double(SeamSum(nearStart, nearEnd, s, e)) / (2 * K));
}

// The error relative to the RMS level around e: a tenth of that level gives -20 dB. Silence there
// with a nonzero error gives +infinity, avoiding a division by zero.
double SeamErrorDb(double error, const SampleSpan& nearEnd, int32_t e) {
  if (error == 0) return -HUGE_VAL;
  int64_t squares = 0;
  for (int32_t k = -K; k < K; ++k) {
    const int v = nearEnd[int64_t(e) + k];
    squares += v * v;
  }
  if (squares == 0) return HUGE_VAL;
  return 20 * std::log10(error / std::sqrt(double(squares) / (2 * K)));
}

void SearchSeam(SeamSearch* search, const SampleSpan& fixedSpan, const SampleSpan& movingSpan, int32_t lo,
                int32_t hi) {
  for (int32_t c = lo; c <= hi; ++c) {
    const int64_t sum = search->movingEnd ? SeamSum(fixedSpan, movingSpan, search->fixed, c)
                                          : SeamSum(movingSpan, fixedSpan, c, search->fixed);
    // A negative best means no candidate has been taken yet, so the first one always wins.
    bool better = search->best < 0 || sum < search->bestSum;
    if (!better && sum == search->bestSum) {
      // Among equals the nearest to where the end was; of two as near, the earlier.
      const int64_t d = std::llabs(int64_t(c) - search->from);
      const int64_t bestD = std::llabs(int64_t(search->best) - search->from);
      better = d < bestD || (d == bestD && c < search->best);
    }
    if (better) {
      search->best = c;
      search->bestSum = sum;
    }
  }
}

SeamRange SeamCandidates(bool movingEnd, int32_t s, int32_t e, int32_t length, int32_t radius) {
  const int64_t at = movingEnd ? e : s;
  int64_t lo = at - radius, hi = at + radius;
  if (movingEnd) {
    // Keeps the loop at least one sample long: s = 100, e = 105, radius 10 gives 101 ... 115, not
    // 95 ... 115.
    lo = std::max<int64_t>(lo, int64_t(s) + 1);
    hi = std::min<int64_t>(hi, length);
  } else {
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, int64_t(e) - 1);
  }
  // An empty range, which SearchSeam's loop passes over.
  if (lo > hi) return {1, 0};
  return {int32_t(lo), int32_t(hi)};
}

int32_t LongestCrossfade(int32_t s, int32_t e) {
  if (e <= s) return 0;
  return std::min(s, (e - s) / 2);
}

void CrossfadeSamples(int8_t* tail, const int8_t* before, int32_t n, int32_t fadeLength, int32_t done,
                      FadeCurve curve) {
  const double quarter = std::acos(-1.0) / 2;
  for (int32_t j = 0; j < n; ++j) {
    // done carries the fade across chunks; with fadeLength 4, u runs 0.25, 0.5, 0.75, 1, so the
    // last sample comes from before alone.
    const double u = double(done + j + 1) / fadeLength;
    double a, b;
    if (curve == FadeCurve::kLinear) {
      a = 1 - u;
      b = u;
    } else {
      a = std::cos(quarter * u);
      b = std::sin(quarter * u);
    }
    tail[j] = Quantize(a * tail[j] + b * before[j]);
  }
}
