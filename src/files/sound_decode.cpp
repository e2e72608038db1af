#include "files/sound_decode.h"

#include <sndfile.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "files/sound_io.h"
#include "platform/dosfs.h"

namespace {

// The names whose files are sound files of other formats, and the format
// Save writes under each: 8-bit PCM where the format has it (signed, or
// unsigned as an AIFF-C's "raw " and a W64's data are), else the codec.
const struct {
  const char* ext;
  int format;
} kSoundFormats[] = {
    {".AIF", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8}, {".AIC", SF_FORMAT_AIFF | SF_FORMAT_PCM_U8},
    {".FLA", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8}, {".OGG", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {".OGA", SF_FORMAT_OGG | SF_FORMAT_VORBIS},  {".OPU", SF_FORMAT_OGG | SF_FORMAT_OPUS},
    {".MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    {".W64", SF_FORMAT_W64 | SF_FORMAT_PCM_U8},  {".CAF", SF_FORMAT_CAF | SF_FORMAT_PCM_S8},
    {".AU", SF_FORMAT_AU | SF_FORMAT_PCM_S8},
};

DosSoundIo* Io(void* user) { return static_cast<DosSoundIo*>(user); }

// The library's file access, over the DOS handle passed as user data.
sf_count_t VioLength(void* user) {
  long n = 0;
  if (_dos_filelength(Io(user)->handle, &n) != 0) return -1;
  return n;
}

sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
  // SEEK_SET/CUR/END and the DOS origins are the same numbers.
  static_assert(SEEK_SET == DOS_SEEK_SET && SEEK_CUR == DOS_SEEK_CUR && SEEK_END == DOS_SEEK_END);
  long pos = 0;
  if (offset < LONG_MIN || offset > LONG_MAX) return -1;
  if (_dos_seek(Io(user)->handle, (long)offset, whence, &pos) != 0) return -1;
  return pos;
}

sf_count_t VioRead(void* to, sf_count_t count, void* user) {
  sf_count_t total = 0;
  while (total < count) {
    const sf_count_t want = count - total < 0x7FFF0000 ? count - total : 0x7FFF0000;
    unsigned got = 0;
    if (_dos_read(Io(user)->handle, static_cast<char*>(to) + total, (unsigned)want, &got) != 0)
      break;
    total += got;
    if (got < want) break;
  }
  return total;
}

// A write that does fewer bytes (a full disk) or fails marks the file failed.
sf_count_t VioWrite(const void* from, sf_count_t count, void* user) {
  DosSoundIo* io = Io(user);
  sf_count_t total = 0;
  while (total < count) {
    const sf_count_t want = count - total < 0x7FFF0000 ? count - total : 0x7FFF0000;
    unsigned done = 0;
    if (_dos_write(io->handle, static_cast<const char*>(from) + total, (unsigned)want, &done) != 0 ||
        done < want) {
      total += done;
      io->failed = 1;
      break;
    }
    total += done;
  }
  return total;
}

sf_count_t VioTell(void* user) { return VioSeek(0, SEEK_CUR, user); }

}  // namespace

struct DecodedSound {
  DosSoundIo io;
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

SF_VIRTUAL_IO DosVirtualIo() { return SF_VIRTUAL_IO{VioLength, VioSeek, VioRead, VioWrite, VioTell}; }

int SoundWriteFormat(const char ext[5]) {
  for (const auto& known : kSoundFormats) {
    size_t i = 0;
    while (known.ext[i] && ext[i] && toupper((unsigned char)ext[i]) == known.ext[i]) ++i;
    if (known.ext[i] == '\0' && ext[i] == '\0') return known.format;
  }
  return 0;
}

bool IsSoundFileExtension(const char ext[5]) { return SoundWriteFormat(ext) != 0; }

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

// The library's reading of the handle from its start, into s->file and s->info.
bool OpenFromStart(DecodedSound* s) {
  SF_VIRTUAL_IO io = DosVirtualIo();
  long pos;
  _dos_seek(s->io.handle, 0, DOS_SEEK_SET, &pos);
  s->info = SF_INFO{};
  s->pendingAt = s->pendingEnd = 0;
  s->ended = false;
  s->file = sf_open_virtual(&io, SFM_READ, &s->info, &s->io);
  if (s->file && s->info.channels >= 1 && s->info.samplerate > 0 && s->info.frames >= 0) return true;
  if (s->file) sf_close(s->file);
  s->file = nullptr;
  return false;
}

}  // namespace

DecodedSound* OpenDecoded(int handle) {
  DecodedSound* s = new (std::nothrow) DecodedSound{{handle, 0}, nullptr, {}, {}, 0, 0, false};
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

int DecodedLoop(DecodedSound* s, uint32_t* start, uint32_t* end) {
  SF_INSTRUMENT inst;
  memset(&inst, 0, sizeof inst);
  if (sf_command(s->file, SFC_GET_INSTRUMENT, &inst, sizeof inst) != SF_TRUE || inst.loop_count < 1)
    return 0;
  if (inst.loops[0].end <= inst.loops[0].start) return 0;
  *start = inst.loops[0].start;
  *end = inst.loops[0].end;
  return 1;
}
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
