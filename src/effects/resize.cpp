#include "effects/resize.h"

#include <algorithm>
#include <cmath>

namespace {

// num / den (den > 0) rounded half away from zero; between two samples, so
// inside -128 ... 127.
int64_t RoundedRatio(int64_t num, int64_t den) {
  return num >= 0 ? (2 * num + den) / (2 * den) : -((2 * -num + den) / (2 * den));
}

}  // namespace

ResampleStream ResampleStream::Resize(int32_t n, int32_t m, bool linear) {
  ResampleStream s(n, m);
  s.linear_ = linear;
  // With n = 5 and m = 3 the step is 4 / 2, giving positions 0, 2 and 4. A single output takes 0 /
  // 1, since m - 1 would divide by zero.
  s.num_ = m > 1 ? n - 1 : 0;
  s.den_ = m > 1 ? m - 1 : 1;
  return s;
}

int32_t ResampleStream::PitchLength(int32_t n, double ratio) {
  return (int32_t)std::floor(n / ratio + 0.5);
}

ResampleStream ResampleStream::Pitch(int32_t n, double ratio) {
  ResampleStream s(n, PitchLength(n, ratio));
  s.exact_ = false;
  s.ratio_ = ratio;
  return s;
}

void ResampleStream::Push(const int8_t* in, int32_t n) {
  in_ = in;
  inCount_ = n;
}

int32_t ResampleStream::Pull(int8_t* out, int32_t cap) {
  const int32_t available = inBase_ + inCount_;
  const int32_t last = inLength_ - 1;
  int32_t count = 0;
  while (count < cap && done_ < outLength_) {
    const int64_t j = done_;
    int32_t i;
    double f;
    int64_t rem = 0;   // Resize: pos = i + rem / den_
    bool up = false;   // None: round half up (pos >= 0)
    if (exact_) {
      const int64_t p = j * num_;
      i = (int32_t)(p / den_);
      rem = p % den_;
      f = (double)rem / (double)den_;
      up = 2 * rem >= den_;
    } else {
      const double pos = (double)j * ratio_;   // >= 0: the cast is floor
      const int64_t whole = (int64_t)pos;
      i = (int32_t)std::min<int64_t>(whole, last);
      f = pos - (double)whole;
    }
    const int32_t need = (f == 0 || !linear_ || i >= last) ? i + (!linear_ && up) : i + 1;
    if (need >= available) {
      // The caller may fill the chunk anew once this returns 0: keep its
      // last sample, the only one a later output can still need.
      if (inCount_ > 0) prev_ = in_[inCount_ - 1];
      inBase_ += inCount_;
      inCount_ = 0;
      break;
    }
    if (!linear_) {
      out[count] = At(i + up);
    } else if (f == 0 || i >= last) {
      out[count] = At(i);
    } else if (exact_) {
      // x[i] + (rem / den) (x[i + 1] - x[i]) as one fraction of whole
      // numbers, rounded as q rounds: a rounded f would put some exact halves
      // a hair to either side.
      const int64_t a = At(i), d = At(i + 1) - a;
      out[count] = (int8_t)RoundedRatio(a * den_ + rem * d, den_);
    } else {
      const double a = At(i), b = At(i + 1);
      out[count] = Quantize(a + f * (b - a));
    }
    ++count;
    ++done_;
  }
  return count;
}

int64_t ResizedRate(int32_t rate_hz, int32_t n, int32_t m) {
  if (n <= 0) return rate_hz;
  return (int64_t)std::floor((double)rate_hz * m / n + 0.5);   // |rate * m / n| < 2^62
}
