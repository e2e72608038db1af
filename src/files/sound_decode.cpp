#include "files/sound_decode.h"

#include <sndfile.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/dosfs.h"

namespace {

// The names whose files are sound files of other formats.
const char* const kSoundExtensions[] = {
    ".AIF", ".AIC", ".FLA", ".OGG", ".OGA", ".OPU", ".MP3", ".W64", ".CAF", ".AU",
};

// The library's file access, over the DOS handle passed as user data.
sf_count_t VioLength(void* user) {
  long n = 0;
  if (_dos_filelength(*static_cast<int*>(user), &n) != 0) return -1;
  return n;
}

sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
  // SEEK_SET/CUR/END and the DOS origins are the same numbers.
  static_assert(SEEK_SET == DOS_SEEK_SET && SEEK_CUR == DOS_SEEK_CUR && SEEK_END == DOS_SEEK_END);
  long pos = 0;
  if (offset < LONG_MIN || offset > LONG_MAX) return -1;
  if (_dos_seek(*static_cast<int*>(user), (long)offset, whence, &pos) != 0) return -1;
  return pos;
}

sf_count_t VioRead(void* to, sf_count_t count, void* user) {
  sf_count_t total = 0;
  while (total < count) {
    const sf_count_t want = count - total < 0x7FFF0000 ? count - total : 0x7FFF0000;
    unsigned got = 0;
    if (_dos_read(*static_cast<int*>(user), static_cast<char*>(to) + total, (unsigned)want, &got) != 0)
      break;
    total += got;
    if (got < want) break;
  }
  return total;
}

sf_count_t VioWrite(const void*, sf_count_t, void*) { return 0; }   // read only

sf_count_t VioTell(void* user) { return VioSeek(0, SEEK_CUR, user); }

}  // namespace

struct DecodedSound {
  int handle;
  SNDFILE* file;
  SF_INFO info;
};

bool IsSoundFileExtension(const char ext[5]) {
  for (const char* known : kSoundExtensions) {
    size_t i = 0;
    while (known[i] && ext[i] && toupper((unsigned char)ext[i]) == known[i]) ++i;
    if (known[i] == '\0' && ext[i] == '\0') return true;
  }
  return false;
}

int8_t MonoByte(const double* frame, int channels) {
  double sum = 0;
  for (int c = 0; c < channels; ++c) sum += frame[c];
  // Exact for every integer source: the values are multiples of 2^-31 and
  // the quotient lands on a half only when the true mean does.
  const double v = std::round(channels == 1 ? sum * 128.0 : sum / channels * 128.0);
  if (v >= 127.0) return 127;
  if (v <= -128.0) return -128;
  if (v != v) return 0;   // a float file's NaN
  return (int8_t)v;
}

namespace {

// The library's reading of s->handle from its start, into s->file and s->info.
bool OpenFromStart(DecodedSound* s) {
  SF_VIRTUAL_IO io = {VioLength, VioSeek, VioRead, VioWrite, VioTell};
  long pos;
  _dos_seek(s->handle, 0, DOS_SEEK_SET, &pos);
  s->info = SF_INFO{};
  s->file = sf_open_virtual(&io, SFM_READ, &s->info, &s->handle);
  if (s->file && s->info.channels >= 1 && s->info.samplerate > 0 && s->info.frames >= 0) return true;
  if (s->file) sf_close(s->file);
  s->file = nullptr;
  return false;
}

}  // namespace

DecodedSound* OpenDecoded(int handle) {
  DecodedSound* s = new (std::nothrow) DecodedSound{handle, nullptr, {}};
  if (!s) return nullptr;
  if (!OpenFromStart(s)) {
    delete s;
    return nullptr;
  }
  return s;
}

int64_t CountDecodedFrames(DecodedSound* s, int64_t limit, double* scratch) {
  const int channels = s->info.channels;
  const sf_count_t perRead = (sf_count_t)(DECODE_SCRATCH_BYTES / sizeof(double)) / channels;
  int64_t n = 0;
  while (perRead >= 1 && n < limit) {
    const sf_count_t got = sf_readf_double(s->file, scratch, perRead < limit - n ? perRead : limit - n);
    if (got <= 0) break;
    n += got;
  }
  // Reopened rather than sought: not every format the library reads seeks.
  sf_close(s->file);
  s->file = nullptr;
  const int wasChannels = channels;
  if (!OpenFromStart(s) || s->info.channels != wasChannels) return -1;
  return n;
}

int64_t DecodedFrames(const DecodedSound* s) { return s->info.frames; }
uint32_t DecodedRate(const DecodedSound* s) { return (uint32_t)s->info.samplerate; }

int32_t DecodeBytes(DecodedSound* s, int8_t* out, int32_t count, double* scratch) {
  const int channels = s->info.channels;
  const int32_t perRead = (int32_t)(DECODE_SCRATCH_BYTES / sizeof(double)) / channels;
  if (perRead < 1) return 0;   // more channels than the scratch holds for one frame
  int32_t done = 0;
  while (done < count) {
    const int32_t want = count - done < perRead ? count - done : perRead;
    const sf_count_t got = sf_readf_double(s->file, scratch, want);
    if (got <= 0) break;
    for (sf_count_t i = 0; i < got; ++i) out[done + i] = MonoByte(scratch + i * channels, channels);
    done += (int32_t)got;
    if (got < want) break;
  }
  return done;
}

void CloseDecoded(DecodedSound* s) {
  if (!s) return;
  if (s->file) sf_close(s->file);
  delete s;
}
