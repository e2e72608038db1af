// The effects' processing: plain functions over signed 8-bit samples, one
// chunk at a time, with the state that runs from chunk to chunk in small
// records. Nothing here knows the card, the screen or the Workspace.
//
// Arithmetic is in double; a result is written as Quantize(v). Recursive
// state (the filters') stays unclamped: only what is written is clamped.
#pragma once
#include <cstdint>

// q(v): v rounded half away from zero, clamped to -128 ... 127.
inline int8_t Quantize(double v) {
  if (v >= 126.5) return 127;
  if (!(v > -127.5)) return -128;   // also NaN, which no effect makes
  // Towards zero, then the half away from it: exact (v + 0.5 is not, for
  // the double just below 0.5), and without a branch the data would make
  // unpredictable.
  const int t = (int)v;
  const double frac = v - t;
  return (int8_t)(t + (frac >= 0.5) - (frac <= -0.5));
}

// y[i] = x[n - 1 - i].
void ReverseSamples(int8_t* x, int32_t n);
// y = q(-x).
void InvertSamples(int8_t* x, int32_t n);
// y = q(x * factor).
void ScaleSamples(int8_t* x, int32_t n, double factor);
// y = q(x + offset).
void OffsetSamples(int8_t* x, int32_t n, int offset);

// A linear gain ramp over `length` samples from startPercent to endPercent:
// g(i) = g0 + (g1 - g0) * i / (length - 1) (g0 alone for length 1),
// y = q(x * g / 100). `done` counts the samples already ramped.
struct GainRamp {
  double startPercent, endPercent;
  int32_t length;
  int32_t done;
};
void RampSamples(GainRamp* ramp, int8_t* x, int32_t n);

// What one pass over a range finds: the largest positive sample, the largest
// magnitude of a negative one (0 when a side has none), the sum, and the
// first position of the largest magnitude (|-128| = 128) with its value.
struct LevelScan {
  int positivePeak = 0;
  int negativePeak = 0;
  int64_t sum = 0;
  int32_t count = 0;
  int peakValue = 0;
  int32_t peakAt = -1;   // counted from the range's start; -1 while all are 0
};
void ScanLevels(LevelScan* scan, const int8_t* x, int32_t n);
// The largest gain that clips nothing, min(127 / P+, 128 / P-), a side with
// no samples not limiting; 0 for an all-zero range (nothing to change).
double MaximiseGain(const LevelScan& scan);
// The offset that centres the range: -round(mean), half away from zero, kept
// inside -128 ... 127; 0 for an empty range.
int CentringOffset(const LevelScan& scan);
// A sample's level in dB of full scale (127 = 0 dB); -inf for 0.
double LevelDb(int value);

// One-pole filters. b = e^(-2 pi fc / fs), fc at most 0.45 fs.
//   low pass:  w[n] = (1 - b) x[n] + b w[n - 1],            w[-1] = x[0]
//   high pass: w[n] = (1 + b) / 2 (x[n] - x[n - 1]) + b w[n - 1], x[-1] = x[0], w[-1] = 0
// The first sample of the range sets the start state; y = q(w).
struct OnePole {
  bool highPass;
  double b;
  double w;       // the previous output, unclamped
  double xPrev;   // the previous input (high pass)
  bool started;
};
OnePole LowPassFilter(double cutoffHz, double rateHz);
OnePole HighPassFilter(double cutoffHz, double rateHz);
void FilterSamples(OnePole* f, int8_t* x, int32_t n);

// Where a loop position p goes when [s, e) is replaced by m samples: inside
// the range it scales with it, at or after e it shifts by m - (e - s).
int32_t LoopAfterReplace(int32_t p, int32_t s, int32_t e, int32_t m);
