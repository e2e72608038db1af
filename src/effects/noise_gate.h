// Noise gate. A sample is loud when |x| >= T = 128 * 10^(threshold / 20);
// the gate is open at n when some loud sample lies in [n - H, n]. Open: gain
// 1. Closed: max(up, down, c), c = 10^(reduction / 20) (0 at -100 dB), the
// attack ramp up = 1 - (1 - c) * a / A towards the next open sample a
// samples ahead (a <= A) and the release ramp down = 1 - (1 - c) * r / R
// after the last open sample r samples back (r <= R).
//
// The attack looks A samples ahead, so the stream's output trails its input
// by up to A samples; it keeps that window in a ring of A + 1 samples.
#pragma once
#include <cstdint>
#include "effects/effect_stream.h"

struct GateSettings {
  int threshold_db = -30;   // -60 ... 0
  int reduction_db = -100;  // -100 ... 0; -100 mutes
  int attack_ms = 10;       // 0 ... 500 in steps of 5
  int hold_ms = 50;
  int release_ms = 100;
};

class GateStream : public EffectStream {
 public:
  static uint32_t WorkBytes(const GateSettings& s, int32_t rate_hz);
  GateStream(const GateSettings& s, int32_t rate_hz, int32_t n, void* work);
  void Push(const int8_t* in, int32_t n) override;
  void End() override {}   // the block's length ends the look-ahead
  int32_t Pull(int8_t* out, int32_t cap) override;
  int32_t ResultLength() const override { return length_; }

 private:
  double Gain(int32_t n);   // n is done_, at ring_[readAt_]
  int32_t Wrap(int32_t i) const { return i == ringSize_ ? 0 : i; }
  int8_t* ring_;          // x[m] at ring_[m % ringSize_] for the window
  int32_t ringSize_;
  double threshold_, floor_;
  int32_t attack_, hold_, release_;
  int32_t length_;
  int32_t received_ = 0;  // samples taken into the ring
  int32_t done_ = 0;      // samples written out
  int32_t lastLoud_;      // the last loud sample at or before done_ (or far back)
  int32_t nextLoud_;      // the first loud sample at or after done_ found so far, or -1
  int32_t scanned_ = 0;   // samples looked at for nextLoud_
  // The ring places of received_, done_ and scanned_, kept as they advance
  // rather than divided out for every sample.
  int32_t writeAt_ = 0, readAt_ = 0, scanAt_ = 0;
  const int8_t* in_ = nullptr;
  int32_t inLeft_ = 0;
};
