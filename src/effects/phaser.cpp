#include "effects/phaser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

PhaserStream::PhaserStream(const PhaserSettings& s, int32_t rate_hz, int32_t n, void*)
    : stages_(std::clamp(s.stages, 0, MAX_STAGES)),
      centre_(std::min<double>(s.centre_hz, 0.45 * rate_hz)),
      depthHalf_(s.depth_octaves / 2),
      omega_(2 * std::numbers::pi * s.rate_hz / rate_hz),
      piOverRate_(std::numbers::pi / rate_hz),
      highest_(0.45 * rate_hz),
      feedback_(s.feedback_percent / 100.0),
      mix_(s.mix_percent / 100.0),
      length_(n) {}

double PhaserStream::Coefficient(int32_t n) const {
  double f = centre_;
  if (omega_ != 0 && depthHalf_ != 0) f *= std::exp2(depthHalf_ * std::sin(omega_ * n));
  f = std::min(f, highest_);
  const double t = std::tan(piOverRate_ * f);
  return (1 - t) / (1 + t);
}

void PhaserStream::Push(const int8_t* in, int32_t n) {
  in_ = in;
  inLeft_ = n;
}

int32_t PhaserStream::Pull(int8_t* out, int32_t cap) {
  const int32_t count = std::min(cap, inLeft_);
  const bool sweeps = omega_ != 0 && depthHalf_ != 0;
  double a = Coefficient(done_);
  for (int32_t k = 0; k < count; ++k) {
    if (sweeps) a = Coefficient(done_ + k);
    const double x = in_[k];
    double sig = x + feedback_ * chainOut_;
    for (int st = 0; st < stages_; ++st) {
      const double u = prevIn_[st] + a * (prevOut_[st] - sig);
      prevIn_[st] = sig;
      prevOut_[st] = u;
      sig = u;
    }
    chainOut_ = sig;
    out[k] = QuantiseSample((1 - mix_) * x + mix_ * sig);
  }
  in_ += count;
  inLeft_ -= count;
  done_ += count;
  return count;
}
