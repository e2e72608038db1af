// Band-limited resampling with one windowed-sinc kernel.
//
// StreamResampler turns a stream of stereo frames at one rate into a stream
// at another (the card's mix rate into the host device's rate). It keeps a
// fixed history in the object, so Push and Pull never allocate: both are safe
// inside the audio callback.
//
// BandLimitedAt evaluates a whole signal held in memory at any fractional
// position (a WAV input read at the sampling rate the card asks for).
#pragma once
#include <cstddef>
#include <cstdint>

namespace audio {

struct StereoF {
  float l = 0, r = 0;
};

// Half the kernel's width in input samples at a cutoff of 1 (the input's own
// Nyquist frequency); a lower cutoff widens it in proportion.
constexpr int kSincHalfTaps = 16;

// The kernel at x input samples from its centre, for a cutoff of 1.
float SincKernel(double x);

// The signal x[0..n) (silence outside it) at position pos, low-passed at
// cutoff (0 < cutoff <= 1, as a fraction of the signal's Nyquist frequency).
StereoF BandLimitedAt(const StereoF* x, size_t n, double pos, double cutoff);

class StreamResampler {
 public:
  // Starts empty; the first output frame corresponds to the first input.
  void Reset(uint32_t in_rate_hz, uint32_t out_rate_hz);
  // The input rate may change on the fly (the card's active-voice count).
  void SetInputRate(uint32_t in_rate_hz);
  uint32_t InputRate() const { return in_rate_hz_; }
  uint32_t OutputRate() const { return out_rate_hz_; }

  // Input frames the history can take now.
  size_t Room() const;
  void Push(const StereoF* frames, size_t n);
  // Output frames that can be produced from what was pushed.
  size_t Available() const;
  // Produces up to max frames; returns how many.
  size_t Pull(StereoF* out, size_t max);

 private:
  static constexpr size_t kHistory = 8192;  // power of two
  // Every frame is stored twice, kHistory apart, so that the kernel's window
  // is always one contiguous run however the ring wraps.
  StereoF hist_[2 * kHistory];
  uint64_t written_ = 0;     // input frames pushed so far
  uint64_t pos_int_ = 0;     // position of the next output frame, in input frames
  uint32_t pos_frac_ = 0;    // its fraction, 1/2^32 units
  uint64_t step_ = 0;        // input frames per output frame, 32.32 fixed point
  uint32_t in_rate_hz_ = 44100, out_rate_hz_ = 44100;
  bool identity_ = true;     // equal rates on whole positions: plain copy
};

}  // namespace audio
