/*
 * Works on signed 8-bit samples in place or just measures them, chunk by chunk. GainRamp,
 * LevelScan and OnePole carry position, totals or filter memory between calls, so the chunks of a
 * range must arrive in order with the same record. A finished LevelScan then feeds MaximiseGain
 * and CentringOffset.
 */
#include "effects/effect_dsp.h"

#include <algorithm>
#include <cmath>

void ReverseSamples(int8_t* x, int32_t n) { std::reverse(x, x + n); }

void InvertSamples(int8_t* x, int32_t n) {
  // Negating -128 gives 128, which does not fit, so it becomes 127.
  for (int32_t i = 0; i < n; ++i) x[i] = x[i] == -128 ? 127 : (int8_t)-x[i];
}

void ScaleSamples(int8_t* x, int32_t n, double factor) {
  for (int32_t i = 0; i < n; ++i) x[i] = Quantize(x[i] * factor);
}

void OffsetSamples(int8_t* x, int32_t n, int offset) {
  for (int32_t i = 0; i < n; ++i) {
    const int v = x[i] + offset;
    x[i] = (int8_t)(v > 127 ? 127 : v < -128 ? -128 : v);
  }
}

void RampSamples(GainRamp* r, int8_t* x, int32_t n) {
  const double g0 = r->startPercent, span = r->endPercent - r->startPercent;
  const double last = r->length > 1 ? (double)(r->length - 1) : 1.0;
  for (int32_t i = 0; i < n; ++i) {
    // Counting from done makes the gain continue smoothly across chunk borders.
    const int32_t k = r->done + i;
    // k / last reaches exactly 1 at the last sample, so both ends are exact.
    const double g = r->length > 1 ? g0 + span * ((double)k / last) : g0;
    x[i] = Quantize(x[i] * g / 100.0);
  }
  r->done += n;
}

void ScanLevels(LevelScan* s, const int8_t* x, int32_t n) {
  int hi = s->positivePeak, lo = s->negativePeak, mag = s->peakAt < 0 ? 0 : std::abs(s->peakValue);
  int64_t sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int v = x[i];
    sum += v;
    if (v > hi) hi = v;
    if (-v > lo) lo = -v;
    const int m = v < 0 ? -v : v;
    // The strict comparison keeps the first of equal peaks.
    if (m > mag) {
      mag = m;
      s->peakValue = v;
      s->peakAt = s->count + i;
    }
  }
  s->positivePeak = hi;
  s->negativePeak = lo;
  s->sum += sum;
  s->count += n;
}

double MaximiseGain(const LevelScan& s) {
  if (s.positivePeak == 0 && s.negativePeak == 0) return 0;
  // Peaks of 100 and 64 allow 1.27 and 2.0, and the smaller wins.
  double g = HUGE_VAL;
  if (s.positivePeak > 0) g = 127.0 / s.positivePeak;
  if (s.negativePeak > 0) g = std::min(g, 128.0 / s.negativePeak);
  return g;
}

int CentringOffset(const LevelScan& s) {
  if (s.count == 0) return 0;
  const double mean = (double)s.sum / s.count;
  // A mean of -2.5 rounds to -3, giving an offset of 3.
  const int r = (int)(mean >= 0 ? std::floor(mean + 0.5) : -std::floor(0.5 - mean));
  return std::clamp(-r, -128, 127);
}

double LevelDb(int value) {
  if (value == 0) return -HUGE_VAL;
  return 20.0 * std::log10(std::abs(value) / 127.0);
}

static double PoleOf(double cutoffHz, double rateHz) {
  // A header may give a rate of 0; the cap then stands for the cutoff.
  const double ratio = rateHz > 0 ? std::min(cutoffHz / rateHz, 0.45) : 0.45;
  // A higher cutoff gives a smaller pole, hence a shorter memory.
  return std::exp(-2.0 * M_PI * ratio);
}

OnePole LowPassFilter(double cutoffHz, double rateHz) {
  return {false, PoleOf(cutoffHz, rateHz), 0, 0, false};
}

OnePole HighPassFilter(double cutoffHz, double rateHz) {
  return {true, PoleOf(cutoffHz, rateHz), 0, 0, false};
}

void FilterSamples(OnePole* f, int8_t* x, int32_t n) {
  if (n <= 0) return;
  // Starting from the first sample avoids a jump from 0 at the start of the range.
  if (!f->started) {
    f->w = f->highPass ? 0.0 : x[0];
    f->xPrev = x[0];
    f->started = true;
  }
  const double b = f->b;
  double w = f->w, xp = f->xPrev;
  if (f->highPass) {
    const double a = (1.0 + b) / 2.0;
    for (int32_t i = 0; i < n; ++i) {
      const double v = x[i];
      w = a * (v - xp) + b * w;
      xp = v;
      x[i] = Quantize(w);
    }
  } else {
    const double a = 1.0 - b;
    for (int32_t i = 0; i < n; ++i) {
      w = a * x[i] + b * w;
      x[i] = Quantize(w);
    }
  }
  // The unrounded state is saved, so rounding errors do not feed back.
  f->w = w;
  f->xPrev = xp;
}

int32_t LoopAfterReplace(int32_t p, int32_t s, int32_t e, int32_t m) {
  if (p < s) return p;
  if (p >= e) return p + (m - (e - s));
  // With [100, 300) replaced by 100 samples, 150 becomes 125. Here s <= p < e, so the divisor is
  // above zero, and the 64-bit product cannot overflow.
  return s + (int32_t)((int64_t)(p - s) * m / (e - s));
}
