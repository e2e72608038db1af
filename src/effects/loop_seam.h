// The loop's seam: what is heard when the voice jumps from the loop end e
// back to the loop start s (the loop plays [s, e), then s again). Plain
// functions over spans of samples, as the effects' processing is; the loop
// window reads the spans from the card and writes the crossfade back.
#pragma once
#include <cstdint>

// x[first, first + count) of a sample `length` long. x reads as 0 outside
// [0, length); inside the sample, a read outside the span is the caller's
// fault (it brought too short a span).
struct SampleSpan {
  const int8_t* data;
  int32_t first;
  int32_t count;
  int32_t length;

  int operator[](int64_t i) const {
    if (i < 0 || i >= length) return 0;
    return data[i - first];
  }
};

// Half the seam's width: the error looks K samples either side of the jump.
constexpr int32_t kSeamHalfWidth = 32;

// E = sqrt( 1/2K * sum over k = -K ... K-1 of (x[s + k] - x[e + k])^2 ).
// `nearStart` must hold [s - K, s + K) and `nearEnd` [e - K, e + K) (both
// clipped to the sample); one span may serve both.
double SeamError(const SampleSpan& nearStart, const SampleSpan& nearEnd, int32_t s, int32_t e);

// E in dB against the RMS of x over [e - K, e + K); -inf for a perfect seam
// (E = 0), +inf for an error against silence.
double SeamErrorDb(double error, const SampleSpan& nearEnd, int32_t e);

// A search for the best seam with one end fixed: each candidate c of the
// moving end is scored by E, the smallest wins, the nearest to `from`
// (the end's position when the search began) among equals. Candidates may
// be fed in pieces (the spans of a long range read a chunk at a time).
struct SeamSearch {
  bool movingEnd;     // true: e moves, s fixed; false: s moves, e fixed
  int32_t fixed;      // the fixed end's position
  int32_t from;       // the moving end's position before the search
  int32_t best = -1;  // the best candidate so far (-1: none yet)
  int64_t bestSum = 0;  // its sum of squared differences (2K E^2), exact
};
// Scores the candidates [lo, hi]: `fixedSpan` holds [fixed - K, fixed + K),
// `movingSpan` holds [lo - K, hi + K) (both clipped to the sample).
void SearchSeam(SeamSearch* search, const SampleSpan& fixedSpan, const SampleSpan& movingSpan, int32_t lo,
                int32_t hi);

// The candidates a search may take: within `radius` of the end, the loop
// kept non-empty and inside [0, length] (start < end). Empty (lo > hi) when
// there is none.
struct SeamRange {
  int32_t lo, hi;
};
SeamRange SeamCandidates(bool movingEnd, int32_t s, int32_t e, int32_t length, int32_t radius);

// The crossfade: the last N samples of the loop fade into the N samples
// before s, so that the jump joins continuous sound:
//   y[e - N + i] = q( a(i) x[e - N + i] + b(i) x[s - N + i] ),  u = (i + 1) / N,
//   linear a = 1 - u, b = u; equal power a = cos(pi/2 u), b = sin(pi/2 u).
enum class FadeCurve { kLinear, kEqualPower };

// The longest crossfade the loop [s, e) takes: at most s and at most (e - s) / 2.
int32_t LongestCrossfade(int32_t s, int32_t e);

// n samples of the fade from i = done on: `tail` holds x[e - N + done ...]
// and becomes y; `before` holds x[s - N + done ...].
void CrossfadeSamples(int8_t* tail, const int8_t* before, int32_t n, int32_t fadeLength, int32_t done,
                      FadeCurve curve);
