#include "files/sample_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "card/card.h"
#include "files/sound_decode.h"
#include "platform/dosfs.h"
#include "ui/ui.h"
#include "workspace/screen_objects.h"
#include "workspace/workspace.h"

namespace {

uint32_t Le32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t Le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

// Reads count bytes at offset; what the file does not hold stays zero.
unsigned ReadAt(int handle, long offset, uint8_t* to, unsigned count) {
  memset(to, 0, count);
  long pos;
  unsigned done = 0;
  if (_dos_seek(handle, offset, DOS_SEEK_SET, &pos) != 0) return 0;
  if (_dos_read(handle, to, count, &done) != 0) return 0;
  return done;
}

struct WavFormat {
  uint16_t channels, bits;
  uint32_t rate;
  uint16_t tag;
};

// The fixed places of the canonical header, for files whose chunks cannot
// be followed.
void FixedFormat(int handle, WavFormat* f) {
  uint8_t b[4];
  ReadAt(handle, 20, b, 2);
  f->tag = Le16(b);
  ReadAt(handle, 22, b, 2);
  f->channels = Le16(b);
  ReadAt(handle, 24, b, 4);
  f->rate = Le32(b);
  ReadAt(handle, 34, b, 2);
  f->bits = Le16(b);
}

// Calls visit(id, bodyAt, size) for each chunk after "RIFFxxxxWAVE", in
// order, until it returns false or the file ends. Each chunk is padded to an
// even length.
template <class Visit>
void ForEachChunk(int handle, long fileLength, Visit visit) {
  for (long long pos = 12; pos + 8 <= fileLength;) {
    uint8_t h[8];
    if (ReadAt(handle, (long)pos, h, 8) < 8) return;
    const uint32_t size = Le32(h + 4);
    if (!visit(h, (long)pos + 8, size)) return;
    pos += 8 + (long long)size + (size & 1);
  }
}

// Sets *dataAt/*dataSize for the first "data" chunk and *f from the first
// "fmt " chunk.
void WalkChunks(int handle, long fileLength, WavFormat* f, int* haveFormat, long* dataAt,
                uint32_t* dataSize) {
  *haveFormat = 0;
  *dataAt = -1;
  ForEachChunk(handle, fileLength, [&](const uint8_t* id, long at, uint32_t size) {
    if (!*haveFormat && memcmp(id, "fmt ", 4) == 0) {
      uint8_t b[16] = {};
      ReadAt(handle, at, b, size < 16 ? size : 16);
      f->tag = Le16(b);
      f->channels = Le16(b + 2);
      f->rate = Le32(b + 4);
      f->bits = Le16(b + 14);
      *haveFormat = 1;
    } else if (*dataAt < 0 && memcmp(id, "data", 4) == 0) {
      *dataAt = at;
      *dataSize = size;
    }
    return *dataAt < 0 || !*haveFormat;
  });
}

// The format ReadWavHeader judges: from the "fmt " chunk, else the fixed places.
void ReadFormat(int handle, long fileLength, WavFormat* f, long* dataAt, uint32_t* dataSize) {
  int haveFormat = 0;
  *dataAt = -1;
  uint8_t wave[4];
  if (ReadAt(handle, 8, wave, 4) == 4 && memcmp(wave, "WAVE", 4) == 0)
    WalkChunks(handle, fileLength, f, &haveFormat, dataAt, dataSize);
  if (!haveFormat) FixedFormat(handle, f);
}

int IsRiff(int handle) {
  uint8_t tag[4];
  return ReadAt(handle, 0, tag, 4) == 4 && memcmp(tag, "RIFF", 4) == 0;
}

// Format tags of 8-bit codings that are not PCM bytes.
const uint16_t kCompandedTags[] = {6 /* A-law */, 7 /* mu-law */};

}  // namespace

void TakeSampleRate(uint32_t rate) {
  ws.sampleRate = (int32_t)rate;
  ws.playRate = rate;
  if (ws.playRate < 100.0L) ws.playRate = 100.0L;
  CardVoiceSetFrequency(0, (uint32_t)ws.playRate);
  snprintf(FrequencyText, sizeof FrequencyText, "%ld", (long)ws.playRate);
  FrequencyPreset.selected = 0;
  FrequencySlider.value = ws.playRate;
  if (ControlWindow) {
    MouseHide();
    DrawControl(ControlWindow, &ControlPanel[CTL_FREQUENCY - 1]);
    DrawControl(ControlWindow, &ControlPanel[CTL_FREQ_PRESET - 1]);
    DrawControl(ControlWindow, &ControlPanel[CTL_FREQ_ENTRY - 1]);
    MouseShow();
  }
}

int CreateFailureIsFinal(unsigned e) { return e == DOS_EWRITE || e == DOS_ENOPATH || e == DOS_EMFILE; }

void SplitExtension(const char* name, char ext[5]) {
  ext[0] = '\0';
  if (!name) return;
  const char* base = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  const char* dot = strrchr(base, '.');
  if (!dot) return;
  // The library's split keeps at most four characters of an extension.
  snprintf(ext, 5, "%s", dot);
}

SampleFileKind FileKindOf(const char* name) {
  char ext[5];
  SplitExtension(name, ext);
  // A DOS name has no case: the drive stores and lists it in upper case.
  for (char* p = ext; *p; ++p) *p = (char)toupper((unsigned char)*p);
  if (strcmp(ext, ".WAV") == 0) return WAV_FILE;
  return IsSoundFileExtension(ext) ? SOUND_FILE : RAW_FILE;
}

int FileDataUnsigned(SampleFileKind kind) { return kind == WAV_FILE || ws.unsignedData; }

int32_t ReadWavHeader(int handle, int takeRate) {
  long fileLength = 0;
  _dos_filelength(handle, &fileLength);
  char tag[5] = "    ";
  ReadAt(handle, 0, (uint8_t*)tag, 4);
  for (int i = 0; i < 4; ++i)
    if (tag[i] == '\0') tag[i] = ' ';
  long pos;
  if (strcmp(tag, "RIFF") != 0) {
    ShowMessageBox(125, "ERROR", "WAV header trashed, loading raw!", "OKEY", nullptr);
    _dos_seek(handle, 0, DOS_SEEK_SET, &pos);
    return (int32_t)fileLength;
  }

  WavFormat f = {0, 0, 0, 0};
  long dataAt = -1;
  uint32_t dataSize = 0;
  ReadFormat(handle, fileLength, &f, &dataAt, &dataSize);
  if (dataAt < 0) {
    // No chunk to follow: the canonical layout is all we can assume.
    uint8_t b[4];
    ReadAt(handle, 40, b, 4);
    dataSize = Le32(b);
    dataAt = WAV_HEADER_BYTES;
  }
  if (f.channels != 1 || f.bits != 8) return -1;

  // A size field that claims more than the file holds loads what is there.
  const long there = fileLength > dataAt ? fileLength - dataAt : 0;
  if ((unsigned long)dataSize > (unsigned long)there) dataSize = (uint32_t)there;
  // A file that will not load leaves the rate controls as they were.
  if (takeRate && dataSize > 0) TakeSampleRate(f.rate);
  _dos_seek(handle, dataAt, DOS_SEEK_SET, &pos);
  return (int32_t)dataSize;
}

int WavNeedsDecoder(int handle) {
  long fileLength = 0;
  _dos_filelength(handle, &fileLength);
  if (!IsRiff(handle)) return 0;
  WavFormat f = {0, 0, 0, 0};
  long dataAt;
  uint32_t dataSize = 0;
  ReadFormat(handle, fileLength, &f, &dataAt, &dataSize);
  if (f.channels != 1 || f.bits != 8) return 1;
  for (uint16_t tag : kCompandedTags)
    if (f.tag == tag) return 1;
  return 0;
}

int FindWavLoop(int handle, uint32_t* start, uint32_t* end) {
  long fileLength = 0;
  _dos_filelength(handle, &fileLength);
  uint8_t wave[4];
  if (!IsRiff(handle) || ReadAt(handle, 8, wave, 4) < 4 || memcmp(wave, "WAVE", 4) != 0) return 0;
  int found = 0;
  ForEachChunk(handle, fileLength, [&](const uint8_t* id, long at, uint32_t size) {
    if (memcmp(id, "smpl", 4) != 0) return true;
    // 36 bytes of sampler fields, then 24 bytes a loop: cue id, type,
    // start, end, fraction, play count.
    uint8_t b[60];
    if (size < sizeof b || ReadAt(handle, at, b, sizeof b) < sizeof b || Le32(b + 28) < 1) return false;
    *start = Le32(b + 36 + 8);
    *end = Le32(b + 36 + 12);
    found = 1;
    return false;
  });
  return found;
}

uint32_t SmplChunkBytes(int32_t dataSize) { return (uint32_t)(dataSize & 1) + 8 + 60; }

int WriteSmplChunk(int handle, int32_t dataSize, int32_t loopStart, int32_t loopEnd) {
  uint8_t c[1 + 8 + 60] = {};
  uint8_t* p = c + (dataSize & 1);   // the data chunk's pad byte first
  memcpy(p, "smpl", 4);
  PutLe32(p + 4, 60);
  uint8_t* b = p + 8;
  const uint32_t rate = (uint32_t)ws.sampleRate;
  PutLe32(b + 8, rate ? (uint32_t)((1000000000ull + rate / 2) / rate) : 0);   // ns per sample
  PutLe32(b + 12, 60);                                                         // unity note
  PutLe32(b + 28, 1);                                                          // one loop
  // The loop: cue id 0, type 0 (forward), first and last sample, whole cycles, no end.
  PutLe32(b + 36 + 8, (uint32_t)loopStart);
  PutLe32(b + 36 + 12, (uint32_t)(loopEnd - 1));
  const unsigned n = SmplChunkBytes(dataSize);
  unsigned done = 0;
  return _dos_write(handle, c, n, &done) == 0 && done == n;
}

int WriteWavHeader(int handle, int32_t dataSize, uint32_t trailingBytes) {
  uint8_t h[WAV_HEADER_BYTES];
  const uint32_t size = (uint32_t)dataSize;
  const uint32_t rate = (uint32_t)ws.sampleRate;
  memcpy(h, "RIFF", 4);
  PutLe32(h + 4, size + 36 + trailingBytes);
  memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, 16);
  PutLe16(h + 20, 1);
  PutLe16(h + 22, 1);
  PutLe32(h + 24, rate);
  PutLe32(h + 28, rate);
  PutLe16(h + 32, 1);
  PutLe16(h + 34, 8);
  memcpy(h + 36, "data", 4);
  PutLe32(h + 40, size);
  unsigned done = 0;
  return _dos_write(handle, h, sizeof h, &done) == 0 && done == sizeof h;
}

int32_t ReadIntoCard(int handle, int32_t length, uint32_t base, int invert, uint8_t* buffer,
                     unsigned chunk) {
  MouseSetShape(0, 0, &BusyCursor);
  int32_t pos = 0;
  while (pos < length) {
    const unsigned want = length - pos < (int32_t)chunk ? (unsigned)(length - pos) : chunk;
    unsigned got = 0;
    if (_dos_read(handle, buffer, want, &got) != 0) got = 0;
    if (got == 0) break;
    // The card's transfer flips bit 7 itself when asked to.
    if (CardMemWrite(buffer, invert ? CARD_XFER_INVERT : 0, base + (uint32_t)pos, (int16_t)got) != CARD_OK) {
      pos = -1;
      break;
    }
    pos += (int32_t)got;
    if (got < want) break;
  }
  MouseSetShape(0, 0, &ArrowCursor);
  return pos;
}

int WriteFromCard(int handle, int32_t start, int32_t end, int invert, uint8_t* buffer,
                  unsigned chunk) {
  MouseSetShape(0, 0, &BusyCursor);
  int ok = 1;
  for (int32_t pos = start; pos < end;) {
    const unsigned n = end - pos < (int32_t)chunk ? (unsigned)(end - pos) : chunk;
    if (CardMemRead(buffer, 0, (CardAddress)pos, (int16_t)n) != CARD_OK) {
      ok = -1;   // stale buffer bytes must not reach the file
      break;
    }
    if (invert)
      for (unsigned i = 0; i < n; ++i) buffer[i] ^= 0x80;
    unsigned done = 0;
    if (_dos_write(handle, buffer, n, &done) != 0 || done != n) {
      ok = 0;   // a full disk: the rest would only be short writes too
      break;
    }
    pos += (int32_t)n;
  }
  MouseSetShape(0, 0, &ArrowCursor);
  return ok;
}

void TakeWholeSample(int32_t n) {
  ws.sampleLength = n;
  ws.viewStart = 0;
  ws.viewEnd = n;
  ws.prevViewStart = 0;
  ws.prevViewEnd = n;
  ws.loopStart = 0;
  ws.loopEnd = n;
  ws.loopSet = 0;
  ws.loopStartX = 11;
  ws.loopEndX = 617;
  if ((uint32_t)ws.sampleLength > ws.bufferStart) ws.bufferStart = ws.cardMemory;
  MarkInsideSample();
}
