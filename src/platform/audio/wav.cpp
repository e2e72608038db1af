/*
 * Decodes sound files to float stereo through libsndfile, tests whether a file can serve as an
 * input, and writes 16-bit stereo output. ReadWav loads everything, while CheckSoundInput repeats
 * its channel and rate tests, adds the rate ceiling and decodes a single frame. WavWriter keeps
 * one handle from Open to Close; while it is null, Write and Close do nothing.
 */
#include "platform/audio/wav.h"

namespace audio {

bool ReadWav(const std::string& path, std::vector<StereoF>* frames, uint32_t* rate_hz,
             std::string* error) {
  frames->clear();
  // libsndfile wants the format field zero when opening for reading.
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  // With no handle to ask, the null argument fetches the error of the failed open.
  if (!f) {
    *error = "cannot read " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  if (info.channels < 1 || info.samplerate <= 0) {
    sf_close(f);
    *error = path + ": no sound in it";
    return false;
  }
  *rate_hz = static_cast<uint32_t>(info.samplerate);
  // The length the library reports may be unknown (its largest count) or
  // wrong: it is only a hint, and the file is read to its end.
  constexpr sf_count_t kLikelyFrames = sf_count_t(1) << 24;
  // The cap of 16777216 frames, 8 bytes each, limits the reservation to 128 MiB; longer files grow
  // through push_back.
  if (info.frames > 0 && info.frames <= kLikelyFrames) frames->reserve(static_cast<size_t>(info.frames));
  const int channels = info.channels;
  // A few thousand values a read, whatever the channel count.
  const sf_count_t per_read = channels > 4096 ? 1 : 4096 / channels;
  // Six channels give 4096 / 6 = 682 frames, so 4092 floats; above 4096 channels the division
  // would give 0 and nothing would be read.
  std::vector<float> buf(static_cast<size_t>(per_read * channels));
  sf_count_t got;
  while ((got = sf_readf_float(f, buf.data(), per_read)) > 0) {
    for (sf_count_t i = 0; i < got; ++i) {
      const float* p = buf.data() + i * channels;
      frames->push_back({p[0], channels > 1 ? p[1] : p[0]});
    }
  }
  sf_close(f);
  if (frames->empty()) {
    *error = path + ": no sound in it";
    return false;
  }
  return true;
}

bool CheckSoundInput(const std::string& path, std::string* why) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    *why = sf_strerror(nullptr);
    return false;
  }
  bool ok = info.channels >= 1 && info.samplerate > 0;
  if (!ok) {
    *why = "no sound in it";
  } else if (static_cast<uint32_t>(info.samplerate) > kMaxInputRateHz) {
    *why = "its rate of " + std::to_string(info.samplerate) + " Hz is above 1 MHz";
    ok = false;
  } else {
    std::vector<float> frame(static_cast<size_t>(info.channels));
    if (sf_readf_float(f, frame.data(), 1) != 1) {
      *why = "no sound in it";
      ok = false;
    }
  }
  sf_close(f);
  return ok;
}

bool WavWriter::Open(const std::string& path, uint32_t rate_hz) {
  // Finishes any file still open before its handle is replaced.
  Close();
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate_hz);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  file_ = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file_) return false;
  rate_hz_ = rate_hz;
  frames_ = frames_at_update_ = 0;
  // Puts a valid header on disk before the first frame arrives.
  sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  return true;
}

void WavWriter::Write(const int16_t* lr, size_t frames) {
  if (!file_ || frames == 0) return;
  sf_writef_short(file_, lr, static_cast<sf_count_t>(frames));
  frames_ += frames;
  // About every half second of sound, so that a crash still leaves a playable file.
  if (frames_ - frames_at_update_ >= rate_hz_ / 2) {
    // At 44100 Hz this runs once 22050 frames have gathered since the last update.
    sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    frames_at_update_ = frames_;
  }
}

void WavWriter::Close() {
  if (!file_) return;
  sf_close(file_);
  // Lets the destructor follow an explicit Close without closing twice; frames_ stays readable.
  file_ = nullptr;
}

}  // namespace audio
