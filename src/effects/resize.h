// Resampling a block of N samples to M by interpolation between neighbours,
// as one stream for Resize and for the Resample mode of Pitch.
//
// Resize is endpoint-aligned: pos(j) = j * (N - 1) / (M - 1) (0 when M = 1),
// kept as an exact fraction, so both ends are the block's own samples.
// Pitch steps by the ratio r: pos(j) = j * r, the last sample repeated past
// the end. Linear: y = x[i] + f * (x[i + 1] - x[i]), i = floor(pos), f its
// fraction; None: y = x[round(pos)].
//
// The stream reads its input lazily and keeps only the previous chunk's last
// sample, so it needs no memory of its own.
#pragma once
#include <cstdint>
#include "effects/effect_stream.h"

class ResampleStream : public EffectStream {
 public:
  // Resize: N to M samples, endpoints aligned.
  static ResampleStream Resize(int32_t n, int32_t m, bool linear);
  // Pitch: by the ratio r to M = round(N / r) samples.
  static int32_t PitchLength(int32_t n, double ratio);
  static ResampleStream Pitch(int32_t n, double ratio);

  void Push(const int8_t* in, int32_t n) override;
  void End() override {}
  int32_t Pull(int8_t* out, int32_t cap) override;
  int32_t ResultLength() const override { return outLength_; }

 private:
  ResampleStream(int32_t n, int32_t m) : inLength_(n), outLength_(m) {}
  // The input at absolute index k, k >= inBase_ - 1.
  int8_t At(int32_t k) const { return k < inBase_ ? prev_ : in_[k - inBase_]; }

  int32_t inLength_, outLength_;
  bool linear_ = true;
  bool exact_ = true;          // Resize's exact fraction, else pos = j * ratio
  int64_t num_ = 0, den_ = 1;  // pos(j) = j * num_ / den_
  double ratio_ = 1;
  int32_t done_ = 0;
  const int8_t* in_ = nullptr;
  int32_t inBase_ = 0, inCount_ = 0;   // in_[0] is input sample inBase_
  int8_t prev_ = 0;                    // input sample inBase_ - 1
};

// The Keep pitch rate: sampleRate * M / N, rounded.
int32_t ResizedRate(int32_t rate_hz, int32_t n, int32_t m);
