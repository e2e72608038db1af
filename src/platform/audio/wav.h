// Sound files for the card, through libsndfile: inputs read whole (any
// format the library reads: WAV of any depth and rate, AIFF, FLAC, Ogg, MP3,
// ...) and the output sink, a 16-bit stereo WAV written as it goes.
#pragma once
#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/resampler.h"

namespace audio {

// Reads the file into stereo frames in -1..1 (a 16-bit value v is v / 32768)
// and its rate. Mono goes to both sides; of more channels the first two are
// kept. Returns false with *error set when the library cannot read it.
bool ReadWav(const std::string& path, std::vector<StereoF>* frames, uint32_t* rate_hz,
             std::string* error);

// Rates above this a sound input is refused at: the card samples at tens of
// kilohertz, and a file's reader costs in proportion to its rate.
constexpr uint32_t kMaxInputRateHz = 1000000;

// Whether the file can be a sound input: the library reads it, its rate is
// at most kMaxInputRateHz and it holds at least one frame. Reads only its
// start; false with *why set otherwise.
bool CheckSoundInput(const std::string& path, std::string* why);

// A 16-bit stereo WAV being written. The header's sizes are brought up to
// date every so often and at Close, so the file is valid even if the program
// ends without closing it.
class WavWriter {
 public:
  ~WavWriter() { Close(); }
  bool Open(const std::string& path, uint32_t rate_hz);
  bool IsOpen() const { return file_ != nullptr; }
  void Write(const int16_t* lr, size_t frames);
  void Close();
  uint64_t FramesWritten() const { return frames_; }

 private:
  SNDFILE* file_ = nullptr;
  uint64_t frames_ = 0;
  uint64_t frames_at_update_ = 0;
  uint32_t rate_hz_ = 44100;
};

}  // namespace audio
