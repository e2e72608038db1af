#include "platform/audio/resampler.h"

#include <cmath>

namespace audio {

namespace {

// The kernel sampled finely once (Kaiser-windowed sinc, beta 9: side lobes
// near -90 dB) and read with linear interpolation between table points.
constexpr int kTableSteps = 512;  // points per input sample
constexpr int kTableSize = kSincHalfTaps * kTableSteps + 2;

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

struct KernelTable {
  float v[kTableSize];
  KernelTable() {
    const double beta = 9.0;
    const double norm = BesselI0(beta);
    for (int i = 0; i < kTableSize; ++i) {
      const double x = static_cast<double>(i) / kTableSteps;
      double w = 0;
      if (x < kSincHalfTaps) {
        const double r = x / kSincHalfTaps;
        w = BesselI0(beta * std::sqrt(1 - r * r)) / norm;
      }
      const double s = x == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
      v[i] = static_cast<float>(s * w);
    }
  }
};

const KernelTable& Table() {
  static const KernelTable t;
  return t;
}

inline float KernelFast(const float* t, double x) {
  x = std::fabs(x) * kTableSteps;
  if (x >= kSincHalfTaps * kTableSteps) return 0;
  const int i = static_cast<int>(x);
  const float f = static_cast<float>(x - i);
  return t[i] + (t[i + 1] - t[i]) * f;
}

// Upsampling and equal rates keep everything below the input's Nyquist
// frequency but leave a little room for the kernel's transition band, so that
// the images above it stay down.
constexpr double kUpCutoff = 0.92;
constexpr int kUpReach = 18;  // ceil(kSincHalfTaps / kUpCutoff)
constexpr int kUpTaps = 2 * kUpReach;
constexpr int kPhases = 256;

// The stream's kernel at kPhases fractional offsets, read with linear
// interpolation between neighbouring phases: tap t weighs input frame
// floor(pos) - kUpReach + 1 + t.
struct PhaseTable {
  float c[kPhases + 1][kUpTaps];
  PhaseTable() {
    for (int p = 0; p <= kPhases; ++p)
      for (int t = 0; t < kUpTaps; ++t) {
        const double x = static_cast<double>(p) / kPhases + (kUpReach - 1 - t);
        c[p][t] = static_cast<float>(kUpCutoff * SincKernel(x * kUpCutoff));
      }
  }
};

const PhaseTable& Phases() {
  static const PhaseTable t;
  return t;
}

}  // namespace

float SincKernel(double x) { return KernelFast(Table().v, x); }

StereoF BandLimitedAt(const StereoF* x, size_t n, double pos, double cutoff) {
  const float* t = Table().v;
  const int reach = static_cast<int>(std::ceil(kSincHalfTaps / cutoff));
  const long base = static_cast<long>(std::floor(pos));
  long lo = base - reach + 1, hi = base + reach;
  if (lo < 0) lo = 0;
  if (hi > static_cast<long>(n) - 1) hi = static_cast<long>(n) - 1;
  float l = 0, r = 0;
  for (long k = lo; k <= hi; ++k) {
    const float h = static_cast<float>(cutoff) * KernelFast(t, (pos - k) * cutoff);
    l += x[k].l * h;
    r += x[k].r * h;
  }
  return {l, r};
}

void StreamResampler::Reset(uint32_t in_rate_hz, uint32_t out_rate_hz) {
  written_ = 0;
  pos_int_ = 0;
  pos_frac_ = 0;
  out_rate_hz_ = out_rate_hz;
  for (StereoF& f : hist_) f = {};
  Phases();  // built now rather than in the first audio callback
  SetInputRate(in_rate_hz);
}

void StreamResampler::SetInputRate(uint32_t in_rate_hz) {
  in_rate_hz_ = in_rate_hz;
  step_ = (static_cast<uint64_t>(in_rate_hz) << 32) / out_rate_hz_;
  identity_ = in_rate_hz == out_rate_hz_;
}

size_t StreamResampler::Room() const {
  // Frames still needed: from kSincHalfTaps before the next output position.
  const uint64_t keep_from = pos_int_ > kSincHalfTaps * 2 ? pos_int_ - kSincHalfTaps * 2 : 0;
  const uint64_t held = written_ - keep_from;
  return held >= kHistory ? 0 : kHistory - static_cast<size_t>(held);
}

void StreamResampler::Push(const StereoF* frames, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const size_t at = (written_ + i) & (kHistory - 1);
    hist_[at] = hist_[at + kHistory] = frames[i];
  }
  written_ += n;
}

size_t StreamResampler::Available() const {
  if (identity_ && pos_frac_ == 0) return static_cast<size_t>(written_ - pos_int_);
  // The last input needed is pos + kUpReach; each output frame moves step_.
  const uint64_t need_end = pos_int_ + kUpReach + 1;
  if (written_ < need_end) return 0;
  const unsigned __int128 span = static_cast<unsigned __int128>(written_ - need_end) << 32;
  return static_cast<size_t>((span + (0xFFFFFFFFull - pos_frac_)) / step_) + 1;
}

size_t StreamResampler::Pull(StereoF* out, size_t max) {
  const size_t avail = Available();
  const size_t n = avail < max ? avail : max;
  const uint64_t mask = kHistory - 1;
  if (identity_ && pos_frac_ == 0) {
    for (size_t i = 0; i < n; ++i) out[i] = hist_[(pos_int_ + i) & mask];
    pos_int_ += n;
    return n;
  }
  const PhaseTable& ph = Phases();
  float h[kUpTaps];
  for (size_t i = 0; i < n; ++i) {
    // The fraction's top 8 bits pick the phase, the rest weigh the next one
    // (in integers: a float product could round up to kPhases itself).
    static_assert(kPhases == 256);
    const int p = static_cast<int>(pos_frac_ >> 24);
    const float w = static_cast<float>(pos_frac_ & 0xFFFFFF) * (1.0f / 16777216.0f);
    const float* c0 = ph.c[p];
    const float* c1 = ph.c[p + 1];
    for (int t = 0; t < kUpTaps; ++t) h[t] = c0[t] + (c1[t] - c0[t]) * w;
    float l = 0, r = 0;
    if (pos_int_ + 1 >= static_cast<uint64_t>(kUpReach)) {
      const StereoF* s = hist_ + ((pos_int_ + 1 - kUpReach) & mask);
      for (int t = 0; t < kUpTaps; ++t) {
        l += s[t].l * h[t];
        r += s[t].r * h[t];
      }
    } else {
      // Before the first input there is only silence.
      for (int t = 0; t < kUpTaps; ++t) {
        const int64_t k = static_cast<int64_t>(pos_int_) + 1 - kUpReach + t;
        if (k < 0) continue;
        l += hist_[k].l * h[t];
        r += hist_[k].r * h[t];
      }
    }
    out[i] = {l, r};
    const uint64_t q = (static_cast<uint64_t>(pos_frac_) + (step_ & 0xFFFFFFFFull));
    pos_frac_ = static_cast<uint32_t>(q);
    pos_int_ += (step_ >> 32) + (q >> 32);
  }
  return n;
}

}  // namespace audio
