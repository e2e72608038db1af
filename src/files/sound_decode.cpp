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
  // The library is always asked for the same number of frames a read,
  // whatever the caller wants: some of its decoders (MP3) give up at other
  // places for other read sizes, and a count must match the decoding that
  // follows it. The bytes of the last read not taken yet:
  int8_t pending[DECODE_SCRATCH_BYTES / sizeof(double)];
  int32_t pendingAt, pendingEnd;
  bool ended;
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
  s->pendingAt = s->pendingEnd = 0;
  s->ended = false;
  s->file = sf_open_virtual(&io, SFM_READ, &s->info, &s->handle);
  if (s->file && s->info.channels >= 1 && s->info.samplerate > 0 && s->info.frames >= 0) return true;
  if (s->file) sf_close(s->file);
  s->file = nullptr;
  return false;
}

}  // namespace

DecodedSound* OpenDecoded(int handle) {
  DecodedSound* s = new (std::nothrow) DecodedSound{handle, nullptr, {}, {}, 0, 0, false};
  if (!s) return nullptr;
  if (!OpenFromStart(s)) {
    delete s;
    return nullptr;
  }
  return s;
}

namespace {

// The next read of the library into s->pending; false at the end of the
// data or at a decoding error (and from then on).
bool ReadPending(DecodedSound* s, double* scratch) {
  const int channels = s->info.channels;
  const sf_count_t perRead = (sf_count_t)(DECODE_SCRATCH_BYTES / sizeof(double)) / channels;
  if (s->ended || perRead < 1) return false;   // more channels than the scratch holds for one frame
  const sf_count_t got = sf_readf_double(s->file, scratch, perRead);
  if (got <= 0) {
    s->ended = true;
    return false;
  }
  for (sf_count_t i = 0; i < got; ++i) s->pending[i] = MonoByte(scratch + i * channels, channels);
  s->pendingAt = 0;
  s->pendingEnd = (int32_t)got;
  return true;
}

}  // namespace

int64_t CountDecodedFrames(DecodedSound* s, int64_t limit, double* scratch) {
  int64_t n = 0;
  while (n < limit && (s->pendingAt < s->pendingEnd || ReadPending(s, scratch))) {
    n += s->pendingEnd - s->pendingAt;
    s->pendingAt = s->pendingEnd;
  }
  if (n > limit) n = limit;
  // Reopened rather than sought: not every format the library reads seeks.
  sf_close(s->file);
  s->file = nullptr;
  const int channels = s->info.channels;
  if (!OpenFromStart(s) || s->info.channels != channels) return -1;
  return n;
}

bool DecodedLengthIsEstimate(const DecodedSound* s) {
  const int major = s->info.format & SF_FORMAT_TYPEMASK;
  return s->info.frames == SF_COUNT_MAX || major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG;
}

int64_t DecodedFrames(const DecodedSound* s) { return s->info.frames; }
uint32_t DecodedRate(const DecodedSound* s) { return (uint32_t)s->info.samplerate; }

int32_t DecodeBytes(DecodedSound* s, int8_t* out, int32_t count, double* scratch) {
  int32_t done = 0;
  while (done < count && (s->pendingAt < s->pendingEnd || ReadPending(s, scratch))) {
    const int32_t k = count - done < s->pendingEnd - s->pendingAt ? count - done : s->pendingEnd - s->pendingAt;
    memcpy(out + done, s->pending + s->pendingAt, (size_t)k);
    s->pendingAt += k;
    done += k;
  }
  return done;
}

void CloseDecoded(DecodedSound* s) {
  if (!s) return;
  if (s->file) sf_close(s->file);
  delete s;
}
