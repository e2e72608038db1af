#include "effects/flange.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {
// A power of two above the longest delay, with room for the interpolation's
// second point.
uint32_t RingSize(const FlangeSettings& s, int32_t rate_hz) {
  const double longest = rate_hz / 1000.0 * (s.delay_ms + s.depth_ms);
  uint32_t size = 4;
  while (size < longest + 3) size *= 2;
  return size;
}
}  // namespace

uint32_t FlangeStream::WorkBytes(const FlangeSettings& s, int32_t rate_hz) {
  return RingSize(s, rate_hz) * (uint32_t)sizeof(double);
}

FlangeStream::FlangeStream(const FlangeSettings& s, int32_t rate_hz, int32_t n, void* work)
    : ring_((double*)work),
      mask_(RingSize(s, rate_hz) - 1),
      base_(rate_hz / 1000.0 * s.delay_ms),
      swing_(rate_hz / 1000.0 * s.depth_ms / 2),
      omega_(2 * std::numbers::pi * s.rate_hz / rate_hz),
      feedback_(s.feedback_percent / 100.0),
      length_(n) {
  const double m = s.mix_percent / 100.0;
  dryGain_ = 1 / (1 + m);
  wetGain_ = m * (1 - std::fabs(feedback_)) / (1 + m);
  std::memset(ring_, 0, sizeof(double) * (mask_ + 1));
}

void FlangeStream::Push(const int8_t* in, int32_t n) {
  in_ = in;
  inLeft_ = n;
}

int32_t FlangeStream::Pull(int8_t* out, int32_t cap) {
  const int32_t count = std::min(cap, inLeft_);
  double* ring = ring_;
  const uint32_t mask = mask_;
  const double stepCos = std::cos(omega_), stepSin = std::sin(omega_);
  double v = lastV_, c = 1, s = 0;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t n = done_ + k;
    // cos(omega n) by turning the last one; exact again every 256 samples,
    // so it strays no more than about 1e-14.
    if (k == 0 || n % 256 == 0) {
      c = std::cos(omega_ * n);
      s = std::sin(omega_ * n);
    } else {
      const double c1 = c * stepCos - s * stepSin;
      s = s * stepCos + c * stepSin;
      c = c1;
    }
    const double x = in_[k];
    const double w = x + feedback_ * v;
    ring[(uint32_t)n & mask] = w;
    const double at = n - (base_ + swing_ * (1 - c));
    int32_t i = (int32_t)at;   // towards zero; at may be below 0 at the start
    if (i > at) --i;
    const double f = at - i;
    // Before the block's start w is 0.
    const double w0 = i >= 0 ? ring[(uint32_t)i & mask] : 0.0;
    const double w1 = f == 0 ? 0.0 : (i + 1 >= 0 ? ring[(uint32_t)(i + 1) & mask] : 0.0);
    v = w0 + f * (w1 - w0);
    out[k] = Quantize(x * dryGain_ + v * wetGain_);
  }
  lastV_ = v;
  in_ += count;
  inLeft_ -= count;
  done_ += count;
  return count;
}
