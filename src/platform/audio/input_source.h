// One of the card's analog inputs: a WAV file played like a tape, or the
// host's capture device. The card reads an input through a cursor of its own
// for each use (the sampling ADC, the monitor on the output), one frame at a
// time at whatever rate that use runs. Next() never allocates.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/host_audio.h"
#include "platform/audio/resampler.h"

namespace audio {

struct InputCursor {
  double pos = 0;        // in the source's own frames (absolute for the capture ring)
  bool started = false;
};

class InputSource {
 public:
  // A WAV file; after its end the input is silent.
  bool LoadTape(const std::string& path, std::string* error);
  void UseCapture(const CaptureRing* ring) { ring_ = ring; tape_.clear(); }
  void Clear() { ring_ = nullptr; tape_.clear(); tape_loaded_ = false; }
  bool Connected() const { return ring_ != nullptr || tape_loaded_; }
  bool IsCapture() const { return ring_ != nullptr; }

  // Puts the cursor at the input's "now": a tape's start, the capture's
  // latest frames less a little latency.
  void Start(InputCursor* c) const;
  // The input at the cursor, band-limited for rate_hz, then the cursor moves
  // on by one frame at that rate.
  StereoF Next(InputCursor* c, double rate_hz) const;

 private:
  std::vector<StereoF> tape_;
  uint32_t tape_rate_hz_ = 44100;
  bool tape_loaded_ = false;
  const CaptureRing* ring_ = nullptr;
};

}  // namespace audio
