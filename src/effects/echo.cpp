/*
 * Computes a feedback echo over a stream of chunks. The caller supplies a work area of WorkBytes,
 * which serves as a circular delay line; Push hands in input, Pull turns it into output, and End
 * releases the fading tail.
 */
#include "effects/echo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int32_t EchoStream::DelaySamples(const EchoSettings& s, int32_t rate_hz) {
  const double d = std::floor(s.delay_ms * (double)rate_hz / 1000.0 + 0.5);
  // The upper limit keeps WorkBytes, four bytes per sample, within 32 bits.
  return (int32_t)std::clamp(d, 1.0, (double)INT32_MAX / 4);
}

int64_t EchoStream::Extension(const EchoSettings& s, int32_t rate_hz) {
  if (!s.extend || s.decay_percent <= 0) return 0;
  const double g = s.decay_percent / 100.0;
  int64_t k = 1;
  // Below 0.5 an echo is written as 0. At 50 percent the levels run 63.5, 31.75 and on to 0.496,
  // giving k = 8; the loop ends only for g below 1.
  for (double level = 127.0 * g; level >= 0.5; level *= g) ++k;
  return k * DelaySamples(s, rate_hz);
}

uint32_t EchoStream::WorkBytes(const EchoSettings& s, int32_t rate_hz) {
  return (uint32_t)DelaySamples(s, rate_hz) * (uint32_t)sizeof(float);
}

EchoStream::EchoStream(const EchoSettings& s, int32_t rate_hz, int32_t n, void* work)
    : line_((float*)work),
      delay_(DelaySamples(s, rate_hz)),
      gain_(s.decay_percent / 100.0),
      blockLength_(n),
      length_((int32_t)std::min<int64_t>(INT32_MAX, n + Extension(s, rate_hz))) {
  std::memset(line_, 0, sizeof(float) * (size_t)delay_);
}

// The pointer is kept, so the chunk must stay valid until Pull has used it up.
void EchoStream::Push(const int8_t* in, int32_t n) {
  in_ = in;
  inLeft_ = n;
}

int32_t EchoStream::Pull(int8_t* out, int32_t cap) {
  // Within the block the input comes from the pushed chunk; past it (Extend)
  // the input is silence and only the line speaks.
  int32_t count = done_ < blockLength_ ? std::min(cap, inLeft_)
                                       : (ended_ ? std::min(cap, length_ - done_) : 0);
  count = std::max(count, 0);
  const bool silent = done_ >= blockLength_;
  float* line = line_;
  int32_t tap = tap_;
  const int32_t d = delay_;
  const double g = gain_;
  for (int32_t k = 0; k < count; ++k) {
    const double w = (silent ? 0.0 : in_[k]) + g * line[tap];
    // The unclamped value replaces the oldest one and is read again delay_ samples later.
    line[tap] = (float)w;
    if (++tap == d) tap = 0;
    out[k] = Quantize(w);
  }
  tap_ = tap;
  if (!silent) {
    in_ += count;
    inLeft_ -= count;
  }
  done_ += count;
  return count;
}
