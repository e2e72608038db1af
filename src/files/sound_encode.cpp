#include "files/sound_encode.h"

#include <cstring>
#include <new>

#include "files/sound_io.h"
#include "platform/dosfs.h"

namespace {

// The trial file: every write lands nowhere and counts, so the library
// sees a file that grows as it writes.
struct Trial {
  sf_count_t length = 0, at = 0;
};
Trial* TrialOf(void* user) { return static_cast<Trial*>(user); }
sf_count_t TrialLength(void* user) { return TrialOf(user)->length; }
sf_count_t TrialSeek(sf_count_t offset, int whence, void* user) {
  Trial* t = TrialOf(user);
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? t->at : t->length;
  if (base + offset < 0) return -1;
  t->at = base + offset;
  return t->at;
}
sf_count_t TrialRead(void*, sf_count_t, void*) { return 0; }
sf_count_t TrialWrite(const void*, sf_count_t count, void* user) {
  Trial* t = TrialOf(user);
  t->at += count;
  if (t->at > t->length) t->length = t->at;
  return count;
}
sf_count_t TrialTell(void* user) { return TrialOf(user)->at; }

void PutBe16(uint8_t* p, unsigned v) {
  p[0] = (uint8_t)(v >> 8);
  p[1] = (uint8_t)v;
}
void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (24 - 8 * i));
}

int WriteAll(int handle, const uint8_t* bytes, unsigned n) {
  unsigned done = 0;
  return _dos_write(handle, bytes, n, &done) == 0 && done == n;
}

int WriteAt(int handle, long at, const uint8_t* bytes, unsigned n) {
  long pos;
  return _dos_seek(handle, at, DOS_SEEK_SET, &pos) == 0 && WriteAll(handle, bytes, n);
}

int ReadAt(int handle, long at, uint8_t* bytes, unsigned n) {
  long pos;
  unsigned done = 0;
  return _dos_seek(handle, at, DOS_SEEK_SET, &pos) == 0 && _dos_read(handle, bytes, n, &done) == 0 && done == n;
}

uint32_t Be32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The library counts the pad byte after an odd number of 8-bit frames as
// one more frame, in the COMM chunk and in the SSND chunk's size: both are
// set back to the frames written (the pad byte stays, as AIFF wants it).
int MendAiffFrames(int handle, uint32_t frames) {
  long length = 0;
  if (_dos_filelength(handle, &length) != 0) return 0;
  for (long pos = 12; pos + 8 <= length;) {
    uint8_t h[8];
    if (!ReadAt(handle, pos, h, 8)) return 0;
    const uint32_t size = Be32(h + 4);
    uint8_t v[4];
    if (memcmp(h, "COMM", 4) == 0) {
      PutBe32(v, frames);
      if (!WriteAt(handle, pos + 8 + 2, v, 4)) return 0;
    } else if (memcmp(h, "SSND", 4) == 0) {
      PutBe32(v, 8 + frames);
      return WriteAt(handle, pos + 4, v, 4);
    }
    pos += 8 + (long)size + (size & 1);
  }
  return 0;
}

// The library reads an AIFF's loop from its markers and instrument but
// writes neither: after the file it closed come a MARK chunk of two markers
// (the loop's first sample and the place after its last) and an INST chunk
// whose sustain loop runs forward between them, and the FORM size grows by them.
int AppendAiffLoop(int handle, int32_t loopStart, int32_t loopEnd) {
  long length = 0, pos;
  if (_dos_filelength(handle, &length) != 0 || length < 12) return 0;
  if (_dos_seek(handle, length, DOS_SEEK_SET, &pos) != 0) return 0;
  uint8_t c[1 + 8 + 18 + 8 + 20] = {};
  unsigned n = 0;
  if (length & 1) ++n;   // the last chunk's pad byte
  uint8_t* mark = c + n;
  memcpy(mark, "MARK", 4);
  PutBe32(mark + 4, 18);
  PutBe16(mark + 8, 2);
  // Each marker: its id, its place, an empty name (a count byte and its pad).
  PutBe16(mark + 10, 1);
  PutBe32(mark + 12, (uint32_t)loopStart);
  PutBe16(mark + 18, 2);
  PutBe32(mark + 20, (uint32_t)loopEnd);
  n += 8 + 18;
  uint8_t* inst = c + n;
  memcpy(inst, "INST", 4);
  PutBe32(inst + 4, 20);
  uint8_t* b = inst + 8;
  b[0] = 60;    // unity note
  b[1] = 0;     // detune
  b[2] = 0;     // notes 0 .. 127
  b[3] = 127;
  b[4] = 1;     // velocities 1 .. 127
  b[5] = 127;
  PutBe16(b + 6, 0);    // gain
  PutBe16(b + 8, 1);    // sustain loop: forward, markers 1 .. 2
  PutBe16(b + 10, 1);
  PutBe16(b + 12, 2);
  // The release loop stays off (zeros).
  n += 8 + 20;
  if (!WriteAll(handle, c, n)) return 0;
  uint8_t size[4];
  PutBe32(size, (uint32_t)(length + (long)n - 8));
  return WriteAt(handle, 4, size, 4);
}

}  // namespace

struct EncodedSound {
  DosSoundIo io;
  SNDFILE* file;
  int format;
  uint32_t frames;
};

int LibrarySoundFormatWritable(int format, int32_t rate) {
  SF_INFO info = {};
  info.samplerate = rate;
  info.channels = 1;
  info.format = format;
  if (rate <= 0 || !sf_format_check(&info)) return 0;
  Trial trial;
  SF_VIRTUAL_IO io = {TrialLength, TrialSeek, TrialRead, TrialWrite, TrialTell};
  SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &trial);
  if (!f) return 0;
  sf_close(f);
  return 1;
}

int (*SoundFormatWritable)(int format, int32_t rate) = LibrarySoundFormatWritable;

EncodedSound* OpenEncoded(int handle, int format, int32_t rate) {
  EncodedSound* s = new (std::nothrow) EncodedSound{{handle, 0}, nullptr, format, 0};
  if (!s) return nullptr;
  SF_INFO info = {};
  info.samplerate = rate;
  info.channels = 1;
  info.format = format;
  SF_VIRTUAL_IO io = DosVirtualIo();
  s->file = sf_open_virtual(&io, SFM_WRITE, &info, &s->io);
  if (!s->file) {
    delete s;
    return nullptr;
  }
  return s;
}

int EncodeBytes(EncodedSound* s, const int8_t* bytes, int32_t count, int16_t* values) {
  // The library turns v * 256 back into exactly v for its 8-bit PCM.
  for (int32_t i = 0; i < count; ++i) values[i] = (int16_t)(bytes[i] * 256);
  s->frames += (uint32_t)count;
  return sf_write_short(s->file, values, count) == count && !s->io.failed;
}

int CloseEncoded(EncodedSound* s, int32_t loopStart, int32_t loopEnd) {
  if (!s) return 0;
  int ok = sf_close(s->file) == 0 && !s->io.failed;
  const bool aiff = (s->format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF;
  if (ok && aiff && (s->frames & 1)) ok = MendAiffFrames(s->io.handle, s->frames);
  if (ok && aiff && loopEnd > loopStart) ok = AppendAiffLoop(s->io.handle, loopStart, loopEnd);
  delete s;
  return ok;
}
