// Sound files the library decodes (any PCM depth, float, companded, ADPCM,
// AIFF, FLAC, Ogg, MP3, ...), read through an open DOS file handle so that
// names, folders and the current drive stay the DOS layer's; and their
// conversion to the card's signed 8-bit mono.
#pragma once
#include <cstdint>

// The extensions of the files that always go to the library, as a DOS name
// has them (any case): ".FLA" is also how "song.flac" lists under DOS.
bool IsSoundFileExtension(const char ext[5]);
// The library's format (SF_FORMAT_*) Save writes under such an extension;
// 0 for any other extension.
int SoundWriteFormat(const char ext[5]);

// One frame of `channels` values in -1 .. 1 (the library's scale: a 16-bit
// value v is v / 32768) as one signed byte: the channels averaged, times 128,
// rounded half away from zero, clipped to -128 .. 127. No dither.
int8_t MonoByte(const double* frame, int channels);

struct DecodedSound;

enum : unsigned {
  // Conventional memory the decoding reads through: 2048 values.
  DECODE_SCRATCH_BYTES = 16384,
};

// The library's reading of the file open on handle (at any position), or
// nullptr when it does not know the format. Until CloseDecoded the handle's
// position belongs to the library.
DecodedSound* OpenDecoded(int handle);
// The frames the file says it holds (the converted length), and its rate.
int64_t DecodedFrames(const DecodedSound* s);
uint32_t DecodedRate(const DecodedSound* s);
// The file's first loop as the library reads it (an AIFF's sustain loop from
// its markers): [*start, *end). 0 when it has none.
int DecodedLoop(DecodedSound* s, uint32_t* start, uint32_t* end);
// Decodes up to count frames as signed bytes into out, through scratch
// (DECODE_SCRATCH_BYTES of conventional memory). Returns the frames done:
// fewer than count only at the end of the data or at a decoding error. The
// frames a file gives do not depend on the counts asked for.
int32_t DecodeBytes(DecodedSound* s, int8_t* out, int32_t count, double* scratch);
void CloseDecoded(DecodedSound* s);
// The frames the file decodes to, counted by decoding up to limit of them
// (what the file claims is not always so: a stream cut short or a FLAC
// that never said claims no length, an MP3's header may claim more than
// it holds); then back at the start, as OpenDecoded left it. -1 when the
// library cannot read it again.
int64_t CountDecodedFrames(DecodedSound* s, int64_t limit, double* scratch);
// Whether the length DecodedFrames gives is only the container's estimate
// (Ogg, MP3) or unknown, rather than a bound the decoding keeps to.
bool DecodedLengthIsEstimate(const DecodedSound* s);
