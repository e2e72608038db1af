// The host's sound devices through SDL2: one output stream that pulls the
// card's sound from the audio thread, and one capture stream that fills a
// ring the card's inputs read.
//
// Threads: the output's render function runs on SDL's audio thread; the
// capture callback on SDL's capture thread. The ring below is written by the
// capture thread only and read by anyone, without a lock.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/audio/resampler.h"

namespace audio {

// Host capture frames as they arrive. Readers keep their own cursor (an
// absolute frame number) and stay well inside the last kCapacity frames.
class CaptureRing {
 public:
  static constexpr size_t kCapacity = 1 << 16;  // about 1.5 s at 44.1 kHz
  void Clear() {
    written_.store(0, std::memory_order_relaxed);
    loud_end_.store(0, std::memory_order_relaxed);
  }
  void Write(const StereoF* frames, size_t n);
  uint64_t Written() const { return written_.load(std::memory_order_acquire); }
  // One past the last frame that is not silence (0: none yet). Read after
  // Written(), it covers at least every frame below that count, so a reader
  // whose whole window lies at or above it knows the window is all zeros.
  uint64_t LoudEnd() const { return loud_end_.load(std::memory_order_relaxed); }
  const StereoF& At(uint64_t frame) const { return buf_[frame & (kCapacity - 1)]; }
  uint32_t rate_hz = 44100;

 private:
  StereoF buf_[kCapacity];
  std::atomic<uint64_t> written_{0};
  std::atomic<uint64_t> loud_end_{0};
};

using RenderFn = void (*)(void* user, int16_t* lr, int frames);

class HostOutput {
 public:
  ~HostOutput() { Close(); }
  // Opens the named device ("" = default) for 16-bit stereo, buffers of
  // buffer_frames, at rate_hz or at the device's own rate (rate_hz() tells
  // which): a device that runs at another rate is given its own, so that no
  // conversion of SDL's stands (and buffers) between the callback and it.
  bool Open(const std::string& name, uint32_t rate_hz, int buffer_frames, RenderFn fn,
            void* user, std::string* error);
  uint32_t rate_hz() const { return rate_hz_; }
  void Start();
  void Close();
  bool IsOpen() const { return dev_ != 0; }

 private:
  static void Callback(void* self, uint8_t* stream, int len);
  uint32_t dev_ = 0;
  uint32_t rate_hz_ = 0;
  RenderFn fn_ = nullptr;
  void* user_ = nullptr;
  bool sdl_inited_ = false;
};

class HostCapture {
 public:
  ~HostCapture() { Close(); }
  bool Open(const std::string& name, uint32_t rate_hz, CaptureRing* ring, std::string* error);
  void Close();
  bool IsOpen() const { return dev_ != 0; }

 private:
  static void Callback(void* self, uint8_t* stream, int len);
  uint32_t dev_ = 0;
  CaptureRing* ring_ = nullptr;
  bool sdl_inited_ = false;
};

}  // namespace audio
