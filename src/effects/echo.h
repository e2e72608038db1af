// Echo: w[n] = x[n] + g * w[n - D], w = 0 before the block, written as
// Quantize(w). With Extend the block grows by D * K samples of fading
// echoes (the input being silence past its end), K the least k with
// 127 * g^k < 0.5.
#pragma once
#include <cstdint>
#include "effects/effect_stream.h"

struct EchoSettings {
  int delay_ms = 250;       // 10 ... 2000 in steps of 10
  int decay_percent = 50;   // 0 ... 95 in steps of 5
  bool extend = false;
};

class EchoStream : public EffectStream {
 public:
  // D = max(1, round(delay * rate / 1000)).
  static int32_t DelaySamples(const EchoSettings& s, int32_t rate_hz);
  // D * K with Extend (0 when the decay is 0), 0 without. 64 bits: a long
  // delay at a high decay asks for more than any card holds.
  static int64_t Extension(const EchoSettings& s, int32_t rate_hz);
  // The delay line: D unclamped values. Floats, not doubles, so that two
  // seconds at 48 kHz fit in conventional memory; their 24 bits are far
  // finer than the 8 that are written.
  static uint32_t WorkBytes(const EchoSettings& s, int32_t rate_hz);

  EchoStream(const EchoSettings& s, int32_t rate_hz, int32_t n, void* work);
  void Push(const int8_t* in, int32_t n) override;
  void End() override { ended_ = true; }
  int32_t Pull(int8_t* out, int32_t cap) override;
  int32_t ResultLength() const override { return length_; }

 private:
  float* line_;
  int32_t delay_;
  double gain_;
  int32_t blockLength_, length_;
  int32_t done_ = 0;     // samples of the result made so far
  int32_t tap_ = 0;      // the line's oldest value, w[n - D]
  const int8_t* in_ = nullptr;
  int32_t inLeft_ = 0;
  bool ended_ = false;
};
