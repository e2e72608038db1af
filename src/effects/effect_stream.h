// The processing side of the effects: plain streams of signed samples,
// knowing nothing of the card, the screen or the workspace.
//
// A command reads the block from card memory in chunks, pushes each chunk
// into the effect's stream and writes what it pulls back, so no effect ever
// holds the sample as a whole. A stream's own memory (delay lines, windows)
// is one block the caller allocates (`WorkBytes`), so that a command can take
// it from conventional memory and refuse the effect when it does not fit.
#pragma once
#include <cstdint>

#include "effects/effect_dsp.h"   // Quantize, what every effect writes

// One pass of an effect over a block of N samples, giving a result of
// ResultLength() samples.
//
// Push hands over the block's next samples. The stream reads them lazily:
// `in` must stay valid and unchanged until Pull has returned 0. Pull writes
// up to `cap` finished samples and returns how many; it returns 0 when it
// needs the next Push, or, after End, when the result is complete.
//
// In-place rule, so that a command may write the result over the block it
// is reading: at every moment the samples pulled so far never outnumber the
// samples pushed so far plus the growth max(0, ResultLength() - N). A
// command that writes the result from the block's start while it reads the
// block from (start + growth) therefore never overwrites a sample it has
// not read yet.
class EffectStream {
 public:
  virtual ~EffectStream() = default;
  virtual void Push(const int8_t* in, int32_t n) = 0;
  virtual void End() = 0;
  virtual int32_t Pull(int8_t* out, int32_t cap) = 0;
  virtual int32_t ResultLength() const = 0;
};

// Rounds ms * rate / 1000 half away from zero: the effects' times in samples.
inline int32_t MsToSamples(double ms, int32_t rate_hz) {
  const double v = ms * rate_hz / 1000.0;
  return (int32_t)(v + 0.5);   // v >= 0
}
