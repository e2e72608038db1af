// Flanger: a delay swept by a raised cosine, with feedback.
//   d(n) = rate / 1000 * (delay + depth * (1 - cos(2 pi * lfo * n / rate)) / 2)
//   w[n] = x[n] + fb * v[n - 1],  v[n] = w at n - d(n), linearly interpolated,
//   y = x / (1 + m) + v * m * (1 - |fb|) / (1 + m),
// n counted from the block's start, w = 0 before it. The history of w lives
// in a ring of doubles a little longer than the longest delay.
#pragma once
#include <cstdint>
#include "effects/effect_stream.h"

struct FlangeSettings {
  double delay_ms = 0;        // 0 ... 10 in steps of 0.5
  double depth_ms = 2;        // 0 ... 10 in steps of 0.5
  double rate_hz = 0.5;       // 0.1 ... 5 in steps of 0.1
  int feedback_percent = 0;   // -90 ... 90
  int mix_percent = 70;       // 0 ... 100
};

class FlangeStream : public EffectStream {
 public:
  static uint32_t WorkBytes(const FlangeSettings& s, int32_t rate_hz);
  FlangeStream(const FlangeSettings& s, int32_t rate_hz, int32_t n, void* work);
  void Push(const int8_t* in, int32_t n) override;
  void End() override {}
  int32_t Pull(int8_t* out, int32_t cap) override;
  int32_t ResultLength() const override { return length_; }

 private:
  double* ring_;
  uint32_t mask_;
  double base_, swing_;   // d(n) = base_ + swing_ * (1 - cos(omega_ * n))
  double omega_;
  double feedback_, dryGain_, wetGain_;
  int32_t length_;
  int32_t done_ = 0;
  double lastV_ = 0;
  const int8_t* in_ = nullptr;
  int32_t inLeft_ = 0;
};
