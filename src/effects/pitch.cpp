#include "effects/pitch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t kBounce = 256;

// dot(a, b) over n samples: whole numbers, so the sum is exact in 32 bits
// for any grain (n * 128 * 128 < 2^31) and the order of the additions cannot
// change which place wins. SSE2 multiplies and pairs eight at a time.
int32_t Dot(const int16_t* a, const int16_t* b, int32_t n) {
  int32_t i = 0, total = 0;
#if defined(__SSE2__)
  __m128i s0 = _mm_setzero_si128(), s1 = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_loadu_si128((const __m128i*)(a + i)),
                                          _mm_loadu_si128((const __m128i*)(b + i))));
    s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_loadu_si128((const __m128i*)(a + i + 8)),
                                          _mm_loadu_si128((const __m128i*)(b + i + 8))));
  }
  int32_t part[4];
  _mm_storeu_si128((__m128i*)part, _mm_add_epi32(s0, s1));
  total = (part[0] + part[1]) + (part[2] + part[3]);
#endif
  for (; i < n; ++i) total += a[i] * b[i];
  return total;
}

}  // namespace

double PitchRatio(const PitchSettings& s) {
  return std::exp2((s.semitones + s.cents / 100.0) / 12.0);
}

PitchKeepStream::Sizes PitchKeepStream::SizesFor(int32_t rate_hz) {
  Sizes z;
  z.hop = std::max(1, MsToSamples(20, rate_hz));
  z.grain = 2 * z.hop;
  z.search = MsToSamples(10, rate_hz);
  // The stretch reads from the lower of the next search range and the last
  // grain's continuation up to the top of the search range plus a grain.
  z.stretchSpan = 2 * z.search + 3 * z.grain + kBounce + 16;
  // Finished output can run ahead of the input by less than a hop; it waits
  // here until the input has caught up (the in-place rule).
  z.queue = 2 * z.grain + 16;
  return z;
}

bool PitchKeepStream::Fits(int32_t n, int32_t rate_hz) {
  return n >= 3 * SizesFor(rate_hz).grain;
}

uint32_t PitchKeepStream::WorkBytes(int32_t rate_hz) {
  const Sizes z = SizesFor(rate_hz);
  return (uint32_t)(sizeof(int16_t) * z.stretchSpan + sizeof(float) * 2 * z.grain + z.queue + kBounce);
}

PitchKeepStream::PitchKeepStream(double ratio, int32_t rate_hz, int32_t n, void* work)
    : resampled_(ResampleStream::Pitch(n, ratio)),
      z_(SizesFor(rate_hz)),
      length_(n),
      resampledLength_(resampled_.ResultLength()),
      scale_(n > 0 ? (double)resampledLength_ / n : 1.0),
      straight_(resampledLength_ == n) {
  // The floats first, so that they are aligned as the block is.
  window_ = (float*)work;
  sum_ = window_ + z_.grain;
  stretched_ = (int16_t*)(sum_ + z_.grain);
  queue_ = (int8_t*)(stretched_ + z_.stretchSpan);
  bounce_ = queue_ + z_.queue;
  for (int32_t i = 0; i < z_.grain; ++i)
    window_[i] = (float)(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / z_.grain));
  std::memset(sum_, 0, sizeof(float) * z_.grain);
  // The first grain sits half before the output's start, taken from half a
  // hop before the input's, so the output opens on two grains as everywhere.
  sumBase_ = -z_.hop;
  prevPlace_ = -z_.hop;
}

void PitchKeepStream::Push(const int8_t* in, int32_t n) {
  resampled_.Push(in, n);
  pushed_ += n;
}

void PitchKeepStream::End() {
  resampled_.End();
  ended_ = true;
}

bool PitchKeepStream::HaveStretched(int64_t end) {
  while (base_ + have_ < end) {
    if (keepFrom_ > base_) {   // drop what no grain reads again
      const int64_t drop = std::min<int64_t>(keepFrom_ - base_, have_);
      std::memmove(stretched_, stretched_ + drop, sizeof(int16_t) * (size_t)(have_ - drop));
      have_ -= (int32_t)drop;
      base_ += drop;
    }
    // A steep drop in pitch can leave resampled samples that no grain
    // reads: they are taken from the resampler and passed over.
    const bool skipping = have_ == 0 && base_ < keepFrom_;
    const int32_t want = (int32_t)(skipping ? std::min<int64_t>(keepFrom_ - base_, kBounce)
                                            : std::min<int64_t>({end - (base_ + have_),
                                                                 z_.stretchSpan - have_, kBounce}));
    if (want <= 0) return false;   // cannot happen: the span covers any grain's reach
    int16_t* to = stretched_ + have_;
    int32_t got;
    if (resampledDone_ < resampledLength_) {
      got = resampled_.Pull(bounce_, want);
      if (got == 0) return false;   // needs input
      resampledDone_ += got;
      lastValue_ = bounce_[got - 1];
      if (!skipping)
        for (int32_t i = 0; i < got; ++i) to[i] = bounce_[i];
    } else {
      // Past the end of a very short resampled block the last sample repeats.
      got = want;
      if (!skipping)
        for (int32_t i = 0; i < got; ++i) to[i] = lastValue_;
    }
    if (skipping) base_ += got;
    else have_ += got;
  }
  return true;
}

void PitchKeepStream::SearchRange(int64_t nominal, int64_t* lo, int64_t* hi) const {
  // Every candidate reads a whole grain of the resampled stream. Near either
  // end the range slides inwards rather than shrinking: squeezed to a few
  // places (at the end, where the output runs on past the input's nominal
  // place, it would be one) a grain could not be found in phase with the one
  // before, and the two would cancel where they overlap.
  const int64_t top = std::max<int64_t>(0, (int64_t)resampledLength_ - z_.grain);
  *lo = std::clamp<int64_t>(nominal - z_.search, 0, std::max<int64_t>(0, top - 2 * z_.search));
  *hi = std::min<int64_t>(*lo + 2 * z_.search, top);
}

void PitchKeepStream::NextGrain() {
  const int32_t hop = z_.hop, grain = z_.grain;
  const int64_t outAt = sumBase_;   // this grain's first output position
  int64_t place;
  if (grain_ == 0) {
    place = -hop;
  } else {
    const int64_t nominal = std::llround(outAt * scale_);
    int64_t lo, hi;
    SearchRange(nominal, &lo, &hi);
    const int64_t target = prevPlace_ + hop;
    const int64_t centre = std::clamp<int64_t>(nominal, lo, hi);
    // Normalised cross-correlation of each candidate's first half with the
    // last grain's natural continuation; the energies are exact sums of
    // squares of whole numbers, updated as the candidate slides.
    const int16_t* t = stretched_ + (target - base_);
    double energy = 0;
    for (int32_t i = 0; i < hop; ++i) energy += (double)U(lo + i) * U(lo + i);
    place = centre;
    double best = -1e300;
    for (int64_t p = lo; p <= hi; ++p) {
      const double dot = Dot(stretched_ + (p - base_), t, hop);
      const double score = energy > 0 ? dot * std::fabs(dot) / energy : 0.0;
      if (score > best || (score == best && std::llabs(p - centre) < std::llabs(place - centre))) {
        best = score;
        place = p;
      }
      const double leaving = U(p), entering = U(p + hop);
      energy += entering * entering - leaving * leaving;
    }
  }
  // Overlap-add the grain, then hand on the hop that no later grain touches.
  for (int32_t i = 0; i < grain; ++i) {
    const int64_t k = place + i;
    if (k >= 0) sum_[i] += window_[i] * U(k);
  }
  for (int32_t i = 0; i < hop; ++i) {
    const int64_t at = outAt + i;
    if (at >= 0 && at < length_) {
      queue_[(queueHead_ + queued_) % z_.queue] = Quantize(sum_[i]);
      ++queued_;
    }
  }
  std::memmove(sum_, sum_ + hop, sizeof(float) * (grain - hop));
  std::memset(sum_ + (grain - hop), 0, sizeof(float) * hop);
  sumBase_ += hop;
  prevPlace_ = place;
  ++grain_;
}

int32_t PitchKeepStream::Pull(int8_t* out, int32_t cap) {
  if (straight_) return resampled_.Pull(out, cap);
  int32_t count = 0;
  while (count < cap) {
    if (queued_ > 0) {
      const int64_t allowed = ended_ ? queued_ : std::min<int64_t>(queued_, pushed_ - pulled_);
      const int32_t k = (int32_t)std::min<int64_t>(cap - count, allowed);
      for (int32_t i = 0; i < k; ++i) {
        out[count + i] = queue_[queueHead_];
        queueHead_ = (queueHead_ + 1) % z_.queue;
      }
      queued_ -= k;
      count += k;
      pulled_ += k;
      if (k > 0) continue;
    }
    if (pulled_ + queued_ >= length_) break;   // every grain done
    if (queued_ + z_.hop > z_.queue) break;    // output held back for the input to catch up
    // What the next grain reads: its search range and a grain beyond, and
    // the last grain's continuation.
    int64_t need;
    if (grain_ == 0) {
      need = z_.hop;
      keepFrom_ = 0;
    } else {
      int64_t lo, hi;
      SearchRange(std::llround(sumBase_ * scale_), &lo, &hi);
      need = std::max(hi + z_.grain, prevPlace_ + z_.grain);
      keepFrom_ = std::max<int64_t>(0, std::min(lo, prevPlace_ + z_.hop));
    }
    if (!HaveStretched(need)) break;
    NextGrain();
  }
  return count;
}
