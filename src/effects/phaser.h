// Phase shifter: a chain of first-order all-pass stages whose corner sweeps
// around the centre frequency,
//   f(n) = centre * 2^(depth * sin(2 pi * lfo * n / rate) / 2),
//   a = (1 - tan(pi f / rate)) / (1 + tan(pi f / rate)),
//   u[n] = -a * in[n] + in[n - 1] + a * u[n - 1]  (each stage),
// the chain fed x[n] + fb * chain[n - 1], y = (1 - mix) * x + mix * chain.
// The swept corner is held at or below 0.45 * rate: above the Nyquist
// frequency tan changes sign and a stage's pole leaves the unit circle.
#pragma once
#include <cstdint>
#include "effects/effect_stream.h"

struct PhaserSettings {
  int stages = 4;             // 2 ... 12, even
  int centre_hz = 1000;       // 100 ... 4000 in steps of 100, at most 0.45 * rate
  double rate_hz = 0.5;       // 0 ... 4 in steps of 0.1; 0 is a fixed shift
  double depth_octaves = 2;   // 0 ... 4 in steps of 0.5
  int feedback_percent = 0;   // -90 ... 90
  int mix_percent = 50;       // 0 ... 100
};

class PhaserStream : public EffectStream {
 public:
  static constexpr int MAX_STAGES = 12;
  static uint32_t WorkBytes(const PhaserSettings&, int32_t) { return 0; }
  PhaserStream(const PhaserSettings& s, int32_t rate_hz, int32_t n, void* work);
  void Push(const int8_t* in, int32_t n) override;
  void End() override {}
  int32_t Pull(int8_t* out, int32_t cap) override;
  int32_t ResultLength() const override { return length_; }

  // The all-pass coefficient at sample n of the block, from the library's
  // sin, exp2 and tan.
  double Coefficient(int32_t n) const;

 private:
  // The sweep is smooth: Coefficient is taken at every grid_-th sample and
  // the samples between follow the cubic through the four grid values
  // around them, within about 1e-12 of Coefficient (see the constructor).
  enum : int32_t { MAX_GRID = 8 };
  double SweepAt(int32_t n);
  template <int S, bool FEEDBACK> void Run(int32_t count, int8_t* out);

  int stages_;
  double centre_, depthHalf_, omega_, piOverRate_, highest_;
  double feedback_, mix_;
  int32_t length_;
  int32_t done_ = 0;
  // The grid values Coefficient((cell_ + i - 1) * grid_), i = 0 ... 3, and
  // the cubic's weights for each place of a cell.
  int32_t grid_ = 1;
  int32_t cell_ = INT32_MIN;
  double at_[4] = {};
  double weights_[MAX_GRID][4] = {};
  double prevIn_[MAX_STAGES] = {};
  double prevOut_[MAX_STAGES] = {};
  double chainOut_ = 0;
  const int8_t* in_ = nullptr;
  int32_t inLeft_ = 0;
};
