#include "platform/audio/input_source.h"

#include <cmath>

#include "platform/audio/wav.h"

namespace audio {

namespace {
// How far behind the capture's newest frame a reader starts: two capture
// buffers of 512 frames, so that the next one arrives before it is needed.
constexpr double kCaptureLagFrames = 1024;
// A tape of a higher rate is resampled to this one once, as it loads: its
// reader's kernel widens with the tape's rate over the card's, and so would
// the cost of every card sample.
constexpr uint32_t kTapeRateCapHz = 192000;
}  // namespace

bool InputSource::LoadTape(const std::string& path, std::string* error) {
  ring_ = nullptr;
  tape_loaded_ = ReadWav(path, &tape_, &tape_rate_hz_, error);
  if (tape_loaded_ && tape_rate_hz_ > kTapeRateCapHz) {
    const double step = static_cast<double>(tape_rate_hz_) / kTapeRateCapHz;
    const size_t n = static_cast<size_t>(std::ceil(static_cast<double>(tape_.size()) / step));
    std::vector<StereoF> lower(n > 0 ? n : 1);
    for (size_t j = 0; j < lower.size(); ++j)
      lower[j] = BandLimitedAt(tape_.data(), tape_.size(), static_cast<double>(j) * step, 1.0 / step);
    tape_.swap(lower);
    tape_rate_hz_ = kTapeRateCapHz;
  }
  return tape_loaded_;
}

bool InputSource::SameSignalAs(const InputSource& other) const {
  const InputSource& a = Source();
  const InputSource& b = other.Source();
  return &a == &b || (a.ring_ != nullptr && a.ring_ == b.ring_);
}

StereoF InputSource::TapeAt(double pos, double cutoff) const {
  const size_t n = tape_.size();
  const int reach = static_cast<int>(std::ceil(kSincHalfTaps / cutoff));
  const long base = static_cast<long>(std::floor(pos));
  if (base - reach + 1 >= 0 && base + reach < static_cast<long>(n))
    return BandLimitedAt(tape_.data(), n, pos, cutoff);
  float l = 0, r = 0;
  for (long k = base - reach + 1; k <= base + reach; ++k) {
    long i = k % static_cast<long>(n);
    if (i < 0) i += static_cast<long>(n);
    const float h = static_cast<float>(cutoff * SincKernel((pos - k) * cutoff));
    l += tape_[static_cast<size_t>(i)].l * h;
    r += tape_[static_cast<size_t>(i)].r * h;
  }
  return {l, r};
}

void InputSource::Start(InputCursor* c) const {
  if (follows_) return follows_->Start(c);
  c->started = true;
  c->pos = 0;
  if (ring_) {
    const double w = static_cast<double>(ring_->Written());
    c->pos = w > kCaptureLagFrames ? w - kCaptureLagFrames : 0;
  }
}

StereoF InputSource::Next(InputCursor* c, double rate_hz) const {
  if (follows_) return follows_->Next(c, rate_hz);
  if (!c->started || rate_hz <= 0) return {};
  if (tape_loaded_) {
    // On an endless loop: monitoring never uses the file up, and a
    // recording never runs out of input.
    if (tape_.empty()) return {};
    const double cutoff = rate_hz < tape_rate_hz_ ? rate_hz / tape_rate_hz_ : 1.0;
    const StereoF v = TapeAt(c->pos, cutoff);
    const double n = static_cast<double>(tape_.size());
    c->pos += tape_rate_hz_ / rate_hz;
    if (c->pos >= n) c->pos = std::fmod(c->pos, n);
    return v;
  }
  if (!ring_) return {};
  const double src_rate = ring_->rate_hz;
  const double cutoff = rate_hz < src_rate ? rate_hz / src_rate : 1.0;
  const int reach = static_cast<int>(std::ceil(kSincHalfTaps / cutoff));
  const uint64_t w = ring_->Written();
  if (w < static_cast<uint64_t>(reach) + 2) return {};
  // The capture clock and ours drift apart: a reader that catches up with the
  // newest frames holds there, one left far behind jumps forward.
  const double newest = static_cast<double>(w - reach - 1);
  if (c->pos > newest) c->pos = newest;
  const double oldest = static_cast<double>(w) - CaptureRing::kCapacity / 2.0;
  if (c->pos < oldest) c->pos = w > kCaptureLagFrames ? w - kCaptureLagFrames : 0;
  const long base = static_cast<long>(std::floor(c->pos));
  if (base - reach + 1 >= static_cast<long>(ring_->LoudEnd())) {
    // A window of zeros filters to zero: the silent capture of an idle
    // editor costs no kernel at all.
    c->pos += src_rate / rate_hz;
    return {};
  }
  float l = 0, r = 0;
  for (long k = base - reach + 1; k <= base + reach; ++k) {
    if (k < 0) continue;
    const float h = static_cast<float>(cutoff * SincKernel((c->pos - k) * cutoff));
    const StereoF& s = ring_->At(static_cast<uint64_t>(k));
    l += s.l * h;
    r += s.r * h;
  }
  c->pos += src_rate / rate_hz;
  return {l, r};
}

}  // namespace audio
