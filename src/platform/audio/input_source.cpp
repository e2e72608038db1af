#include "platform/audio/input_source.h"

#include <cmath>

#include "platform/audio/wav.h"

namespace audio {

namespace {
// How far behind the capture's newest frame a reader starts: two capture
// buffers of 512 frames, so that the next one arrives before it is needed.
constexpr double kCaptureLagFrames = 1024;
}  // namespace

bool InputSource::LoadTape(const std::string& path, std::string* error) {
  ring_ = nullptr;
  tape_loaded_ = ReadWav(path, &tape_, &tape_rate_hz_, error);
  return tape_loaded_;
}

void InputSource::Start(InputCursor* c) const {
  c->started = true;
  c->pos = 0;
  if (ring_) {
    const double w = static_cast<double>(ring_->Written());
    c->pos = w > kCaptureLagFrames ? w - kCaptureLagFrames : 0;
  }
}

StereoF InputSource::Next(InputCursor* c, double rate_hz) const {
  if (!c->started || rate_hz <= 0) return {};
  if (tape_loaded_) {
    const double cutoff = rate_hz < tape_rate_hz_ ? rate_hz / tape_rate_hz_ : 1.0;
    StereoF v{};
    if (c->pos < static_cast<double>(tape_.size()))
      v = BandLimitedAt(tape_.data(), tape_.size(), c->pos, cutoff);
    c->pos += tape_rate_hz_ / rate_hz;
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
