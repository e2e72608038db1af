#include "platform/audio/wav.h"

#include <cstring>

namespace audio {

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

float DecodeOne(const uint8_t* p, int bits, bool is_float) {
  if (is_float) {
    float f;
    uint32_t u = Le32(p);
    std::memcpy(&f, &u, 4);
    return f;
  }
  switch (bits) {
    case 8: return (static_cast<int>(p[0]) - 128) / 128.0f;  // 8-bit WAV data are unsigned
    case 16: return static_cast<int16_t>(Le16(p)) / 32768.0f;
    case 24: {
      int32_t v = static_cast<int32_t>((p[0] << 8) | (p[1] << 16) | (uint32_t(p[2]) << 24)) >> 8;
      return v / 8388608.0f;
    }
    default: return static_cast<int32_t>(Le32(p)) / 2147483648.0f;
  }
}

}  // namespace

bool ReadWav(const std::string& path, std::vector<StereoF>* frames, uint32_t* rate_hz,
             std::string* error) {
  frames->clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> data;
  uint8_t buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + got);
  std::fclose(f);
  if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0 ||
      std::memcmp(data.data() + 8, "WAVE", 4) != 0) {
    *error = path + " is not a WAV file";
    return false;
  }
  int channels = 0, bits = 0, block = 0;
  bool is_float = false, have_fmt = false;
  size_t pos = 12;
  while (pos + 8 <= data.size()) {
    const uint8_t* c = data.data() + pos;
    const uint32_t size = Le32(c + 4);
    const size_t body = pos + 8;
    const size_t avail = data.size() - body;
    const size_t len = size < avail ? size : avail;  // a truncated last chunk still counts
    if (std::memcmp(c, "fmt ", 4) == 0 && len >= 16) {
      uint16_t format = Le16(c + 8);
      channels = Le16(c + 10);
      *rate_hz = Le32(c + 12);
      block = Le16(c + 20);
      bits = Le16(c + 22);
      if (format == 0xFFFE && len >= 26) format = Le16(c + 8 + 24);  // extensible: the sub-format
      if (format == 3 && bits == 32) {
        is_float = true;
      } else if (format != 1 || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        *error = path + ": only PCM WAV data can be read";
        return false;
      }
      if (channels < 1 || *rate_hz == 0 || block < channels * (bits / 8)) {
        *error = path + ": bad WAV format block";
        return false;
      }
      have_fmt = true;
    } else if (std::memcmp(c, "data", 4) == 0) {
      if (!have_fmt) {
        *error = path + ": data before format";
        return false;
      }
      const size_t n = len / block;
      frames->resize(n);
      const int bytes = bits / 8;
      for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = data.data() + body + i * block;
        const float l = DecodeOne(p, bits, is_float);
        const float r = channels > 1 ? DecodeOne(p + bytes, bits, is_float) : l;
        (*frames)[i] = {l, r};
      }
      return true;
    }
    pos = body + len + (len & 1);
  }
  *error = path + ": no WAV data";
  return false;
}

bool WavWriter::Open(const std::string& path, uint32_t rate_hz) {
  Close();
  f_ = std::fopen(path.c_str(), "wb");
  if (!f_) return false;
  rate_hz_ = rate_hz;
  frames_ = frames_at_patch_ = 0;
  PatchHeader();
  return true;
}

void WavWriter::PatchHeader() {
  uint8_t h[44];
  const uint64_t bytes64 = frames_ * 4;
  const uint32_t bytes = bytes64 > 0xFFFFFFDBull ? 0xFFFFFFDBu : static_cast<uint32_t>(bytes64);
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, 2);
  Put32(h + 24, rate_hz_);
  Put32(h + 28, rate_hz_ * 4);
  Put16(h + 32, 4);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, bytes);
  std::fseek(f_, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, f_);
  std::fseek(f_, 0, SEEK_END);
  std::fflush(f_);
  frames_at_patch_ = frames_;
}

void WavWriter::Write(const int16_t* lr, size_t frames) {
  if (!f_ || frames == 0) return;
  uint8_t buf[4096];
  size_t done = 0;
  while (done < frames) {
    const size_t n = frames - done < sizeof buf / 4 ? frames - done : sizeof buf / 4;
    for (size_t i = 0; i < n * 2; ++i) Put16(buf + 2 * i, static_cast<uint16_t>(lr[done * 2 + i]));
    std::fwrite(buf, 4, n, f_);
    done += n;
  }
  frames_ += frames;
  // About every half second of sound, so that a crash still leaves a playable file.
  if (frames_ - frames_at_patch_ >= rate_hz_ / 2) PatchHeader();
}

void WavWriter::Close() {
  if (!f_) return;
  PatchHeader();
  std::fclose(f_);
  f_ = nullptr;
}

}  // namespace audio
