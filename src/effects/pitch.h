// Pitch: r = 2^((semitones + cents / 100) / 12).
//
// Resample: the block read at pos = j * r (ResampleStream::Pitch), its
// length becoming round(N / r). Keep length: the same resampled stream, then
// stretched back to exactly N samples by WSOLA: Hann-windowed grains of
// 40 ms at half overlap, each taken from where it best continues the grain
// before it within +-10 ms of its nominal place. The stretch works on a
// window of the resampled stream a few grains long, never on the whole block.
#pragma once
#include <cstdint>
#include "effects/effect_stream.h"
#include "effects/resize.h"

struct PitchSettings {
  int semitones = 0;        // -24 ... 24
  int cents = 0;            // -100 ... 100 in steps of 5
  bool keepLength = false;  // false: Resample, the length changes
};

double PitchRatio(const PitchSettings& s);

class PitchKeepStream : public EffectStream {
 public:
  // Keep length needs a block of at least three grains; shorter ones take
  // the Resample mode.
  static bool Fits(int32_t n, int32_t rate_hz);
  static uint32_t WorkBytes(int32_t rate_hz);
  PitchKeepStream(double ratio, int32_t rate_hz, int32_t n, void* work);
  void Push(const int8_t* in, int32_t n) override;
  void End() override;
  int32_t Pull(int8_t* out, int32_t cap) override;
  int32_t ResultLength() const override { return length_; }

 private:
  struct Sizes {
    int32_t grain, hop, search, stretchSpan, queue;
  };
  static Sizes SizesFor(int32_t rate_hz);
  bool HaveStretched(int64_t end);   // the resampled stream up to `end`, false: needs input
  int U(int64_t k) const { return stretched_[k - base_]; }
  // The places a grain whose nominal place is `nominal` may be taken from.
  void SearchRange(int64_t nominal, int64_t* lo, int64_t* hi) const;
  void NextGrain();

  ResampleStream resampled_;
  Sizes z_;
  int32_t length_;       // N
  int32_t resampledLength_;   // M
  double scale_;         // M / N: resampled positions per output position
  int16_t* stretched_;   // resampled samples [base_, base_ + have_)
  float* window_;        // Hann, grain long
  float* sum_;           // overlap-add of output [sumBase_, sumBase_ + grain)
  int8_t* queue_;        // finished output waiting for Pull
  int8_t* bounce_;       // from the resampler, converted into stretched_
  int64_t base_ = 0;
  int32_t have_ = 0;
  int64_t resampledDone_ = 0;   // samples taken from the resampler
  int16_t lastValue_ = 0;       // the last of them
  int64_t keepFrom_ = 0;        // nothing below this is read again
  int64_t grain_ = 0;           // the next grain's number
  int64_t prevPlace_ = 0;       // where the last grain was taken from
  int64_t sumBase_ = 0;
  int32_t queued_ = 0, queueHead_ = 0;
  int64_t pushed_ = 0, pulled_ = 0;
  bool ended_ = false;
  bool straight_ = false;       // M = N: nothing to stretch
};
