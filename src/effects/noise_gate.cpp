#include "effects/noise_gate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
int32_t Lookahead(const GateSettings& s, int32_t rate_hz) {
  return MsToSamples(s.attack_ms, rate_hz);
}
}  // namespace

uint32_t GateStream::WorkBytes(const GateSettings& s, int32_t rate_hz) {
  return (uint32_t)Lookahead(s, rate_hz) + 1;
}

GateStream::GateStream(const GateSettings& s, int32_t rate_hz, int32_t n, void* work)
    : ring_((int8_t*)work),
      ringSize_(Lookahead(s, rate_hz) + 1),
      threshold_(128.0 * std::pow(10.0, s.threshold_db / 20.0)),
      floor_(s.reduction_db <= -100 ? 0.0 : std::pow(10.0, s.reduction_db / 20.0)),
      attack_(Lookahead(s, rate_hz)),
      hold_(MsToSamples(s.hold_ms, rate_hz)),
      release_(MsToSamples(s.release_ms, rate_hz)),
      length_(n),
      lastLoud_(INT32_MIN / 2),
      nextLoud_(-1) {}

void GateStream::Push(const int8_t* in, int32_t n) {
  in_ = in;
  inLeft_ = n;
}

double GateStream::Gain(int32_t n) {
  // lastLoud_ and nextLoud_ describe the loud samples around n: the last at
  // or before it, the first at or after it within the ring's lookahead.
  while (nextLoud_ < 0 && scanned_ < received_) {
    if (std::abs(ring_[scanAt_]) >= threshold_) nextLoud_ = scanned_;
    ++scanned_;
    scanAt_ = Wrap(scanAt_ + 1);
  }
  if (nextLoud_ == n) {
    lastLoud_ = n;
    nextLoud_ = -1;
    scanned_ = n + 1;
    scanAt_ = Wrap(readAt_ + 1);
  }
  if (n - lastLoud_ <= hold_) return 1.0;
  // Closed: when it is closed at n, the next open sample is the next loud
  // one, and the last open one is hold samples past the last loud one.
  double gain = floor_;
  if (nextLoud_ >= 0 && nextLoud_ - n <= attack_)
    gain = std::max(gain, 1.0 - (1.0 - floor_) * (nextLoud_ - n) / attack_);
  const int32_t r = n - (lastLoud_ + hold_);
  if (r <= release_)
    gain = std::max(gain, 1.0 - (1.0 - floor_) * r / release_);
  return gain;
}

int32_t GateStream::Pull(int8_t* out, int32_t cap) {
  int32_t count = 0;
  while (count < cap && done_ < length_) {
    // Fill the ring until sample done_ sees its whole lookahead.
    while (received_ < length_ && received_ <= done_ + attack_ && inLeft_ > 0) {
      ring_[writeAt_] = *in_++;
      writeAt_ = Wrap(writeAt_ + 1);
      --inLeft_;
      ++received_;
    }
    if (received_ <= done_ + attack_ && received_ < length_) break;   // needs input
    const int8_t x = ring_[readAt_];
    out[count++] = Quantize(x * Gain(done_));
    ++done_;
    readAt_ = Wrap(readAt_ + 1);
  }
  return count;
}
