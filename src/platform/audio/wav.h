// WAV files for the card: inputs read whole (any common PCM layout) and the
// output sink written as it goes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/audio/resampler.h"

namespace audio {

// Reads 8-, 16-, 24- or 32-bit integer PCM or 32-bit float WAV data, any
// rate, mono or stereo (further channels are dropped), into stereo frames in
// -1..1. Mono goes to both sides. Returns false with *error set otherwise.
bool ReadWav(const std::string& path, std::vector<StereoF>* frames, uint32_t* rate_hz,
             std::string* error);

// A 16-bit stereo WAV being written. The header's sizes are brought up to
// date every so often and at Close, so the file is valid even if the program
// ends without closing it.
class WavWriter {
 public:
  ~WavWriter() { Close(); }
  bool Open(const std::string& path, uint32_t rate_hz);
  bool IsOpen() const { return f_ != nullptr; }
  void Write(const int16_t* lr, size_t frames);
  void Close();
  uint64_t FramesWritten() const { return frames_; }

 private:
  void PatchHeader();
  FILE* f_ = nullptr;
  uint64_t frames_ = 0;
  uint64_t frames_at_patch_ = 0;
  uint32_t rate_hz_ = 44100;
};

}  // namespace audio
