// One of the card's analog inputs: a WAV file played like a tape on an
// endless loop, the host's capture device, or whatever another input reads.
// The card reads an input through a cursor of its own for each use (the
// sampling ADC, the monitor on the output), one frame at a time at whatever
// rate that use runs. Next() never allocates.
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
  // A WAV file; after its end it plays again from its start.
  bool LoadTape(const std::string& path, std::string* error);
  void UseCapture(const CaptureRing* ring) { Clear(); ring_ = ring; }
  // The signal `other` carries (its file, its capture device or nothing),
  // read through this input's own cursors.
  void Follow(const InputSource* other) { Clear(); follows_ = other; }
  void Clear() { ring_ = nullptr; tape_.clear(); tape_loaded_ = false; follows_ = nullptr; }
  bool Connected() const { return Source().ring_ != nullptr || Source().tape_loaded_; }
  bool IsCapture() const { return Source().ring_ != nullptr; }
  // Whether two inputs carry one signal (one follows the other, or both read
  // the same capture device), which a mixer must not add to itself.
  bool SameSignalAs(const InputSource& other) const;

  // Puts the cursor at the input's "now": a tape's start, the capture's
  // latest frames less a little latency.
  void Start(InputCursor* c) const;
  // The input at the cursor, band-limited for rate_hz, then the cursor moves
  // on by one frame at that rate.
  StereoF Next(InputCursor* c, double rate_hz) const;

 private:
  const InputSource& Source() const { return follows_ ? follows_->Source() : *this; }
  // The tape at a position, band-limited, the kernel reaching across the
  // seam from its end to its start.
  StereoF TapeAt(double pos, double cutoff) const;

  const InputSource* follows_ = nullptr;
  std::vector<StereoF> tape_;
  uint32_t tape_rate_hz_ = 44100;
  bool tape_loaded_ = false;
  const CaptureRing* ring_ = nullptr;
};

}  // namespace audio
