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
      length_(n) {
  // The cubic's error grows as (grid * omega * (1 + depth / 2))^4: the grid
  // is as wide as keeps it near 1e-12, at most 8 (the default sweep at
  // 22050 Hz), 1 for fast deep sweeps, which take Coefficient throughout. A
  // sweep that would take the corner above 0.45 * rate has kinks where it
  // is held, which no cubic follows.
  const double pace = std::fabs(omega_) * (1 + depthHalf_);
  grid_ = pace > 0 ? (int32_t)std::clamp(5.6e-3 / pace, 1.0, (double)MAX_GRID) : MAX_GRID;
  if (centre_ * std::exp2(depthHalf_) > highest_) grid_ = 1;
  // Lagrange weights of the grid values at -1, 0, 1, 2 for each place of a cell.
  for (int32_t k = 0; k < grid_; ++k) {
    const double t = (double)k / grid_;
    weights_[k][0] = -t * (t - 1) * (t - 2) / 6;
    weights_[k][1] = (t + 1) * (t - 1) * (t - 2) / 2;
    weights_[k][2] = -(t + 1) * t * (t - 2) / 2;
    weights_[k][3] = (t + 1) * t * (t - 1) / 6;
  }
}

double PhaserStream::Coefficient(int32_t n) const {
  double f = centre_;
  if (omega_ != 0 && depthHalf_ != 0) f *= std::exp2(depthHalf_ * std::sin(omega_ * n));
  f = std::min(f, highest_);
  const double t = std::tan(piOverRate_ * f);
  return (1 - t) / (1 + t);
}

double PhaserStream::SweepAt(int32_t n) {
  if (grid_ == 1) return Coefficient(n);
  const int32_t g = grid_;
  const int32_t cell = n >= 0 ? n / g : -((-n + g - 1) / g);
  if (cell != cell_) {
    if (cell == cell_ + 1) {
      at_[0] = at_[1], at_[1] = at_[2], at_[2] = at_[3];
      at_[3] = Coefficient((cell + 2) * g);
    } else {
      for (int i = 0; i < 4; ++i) at_[i] = Coefficient((cell + i - 1) * g);
    }
    cell_ = cell;
  }
  const double* w = weights_[n - cell * g];
  return w[0] * at_[0] + w[1] * at_[1] + w[2] * at_[2] + w[3] * at_[3];
}

void PhaserStream::Push(const int8_t* in, int32_t n) {
  in_ = in;
  inLeft_ = n;
}

// S stages, known when compiling, so that their state stays in registers;
// without feedback a sample's chain does not wait for the one before. The
// coefficients come first, a block at a time: a call inside the chain's loop
// would push its state out to memory.
template <int S, bool FEEDBACK>
void PhaserStream::Run(int32_t count, int8_t* out) {
  const bool sweeps = omega_ != 0 && depthHalf_ != 0;
  double pin[S > 0 ? S : 1], pout[S > 0 ? S : 1];
  for (int st = 0; st < S; ++st) pin[st] = prevIn_[st], pout[st] = prevOut_[st];
  double chain = chainOut_;
  const double fb = feedback_, mix = mix_, dry = 1 - mix_;
  const double fixed = Coefficient(0);
  enum { BLOCK = 256 };
  double coefficient[BLOCK];
  for (int32_t from = 0; from < count; from += BLOCK) {
    const int32_t n = std::min<int32_t>(BLOCK, count - from);
    for (int32_t k = 0; k < n; ++k) coefficient[k] = sweeps ? SweepAt(done_ + from + k) : fixed;
    const int8_t* x = in_ + from;
    int8_t* y = out + from;
    for (int32_t k = 0; k < n; ++k) {
      const double a = coefficient[k];
      double sig = FEEDBACK ? x[k] + fb * chain : x[k];
#pragma GCC unroll 12
      for (int st = 0; st < S; ++st) {
        // -a in[n] + in[n - 1] + a u[n - 1]: the term of u[n - 1] last, so
        // that each stage's own recursion is one multiply and one add long.
        const double u = (pin[st] - a * sig) + a * pout[st];
        pin[st] = sig;
        pout[st] = u;
        sig = u;
      }
      chain = sig;
      y[k] = Quantize(dry * x[k] + mix * sig);
    }
  }
  for (int st = 0; st < S; ++st) prevIn_[st] = pin[st], prevOut_[st] = pout[st];
  chainOut_ = chain;
}

int32_t PhaserStream::Pull(int8_t* out, int32_t cap) {
  const int32_t count = std::min(cap, inLeft_);
  const bool fb = feedback_ != 0;
  switch (stages_) {
#define STAGES(n) \
  case n: fb ? Run<n, true>(count, out) : Run<n, false>(count, out); break;
    STAGES(0) STAGES(1) STAGES(2) STAGES(3) STAGES(4) STAGES(5)
    STAGES(6) STAGES(7) STAGES(8) STAGES(9) STAGES(10) STAGES(11)
#undef STAGES
    default: fb ? Run<12, true>(count, out) : Run<12, false>(count, out); break;
  }
  in_ += count;
  inLeft_ -= count;
  done_ += count;
  return count;
}
