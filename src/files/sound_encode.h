// Sound files of other formats written by the library (FLAC, AIFF, AIFF-C,
// Ogg Vorbis, Ogg Opus, MPEG layer III, W64, CAF, AU) through an open DOS
// file handle, from the card's signed bytes: 8-bit PCM where the format has
// it, else 16-bit PCM holding v * 256; lossy codecs at the library's default
// quality. An AIFF (and AIFF-C) keeps a loop in its MARK and INST chunks.
#pragma once
#include <cstdint>

struct EncodedSound;

// Whether this library writes the format (SF_FORMAT_*) mono at rate: asked
// of the library on a trial file that goes nowhere, so that a missing
// encoder or a rate the codec refuses is known before a disk is touched.
// Tests may replace it.
extern int (*SoundFormatWritable)(int format, int32_t rate);
int LibrarySoundFormatWritable(int format, int32_t rate);

// The library's writing of a new file on handle (empty, at position 0), mono
// at rate; nullptr when it refuses. Until CloseEncoded the handle's position
// belongs to the library.
EncodedSound* OpenEncoded(int handle, int format, int32_t rate);
// Writes count signed card bytes, through values (count int16_t of
// conventional memory). 1 when the library took them all.
int EncodeBytes(EncodedSound* s, const int8_t* bytes, int32_t count, int16_t* values);
// Finishes the file: the library's header and trailer, then, for an AIFF
// when loopEnd > loopStart, the loop [loopStart, loopEnd). 1 when every byte
// reached the file.
int CloseEncoded(EncodedSound* s, int32_t loopStart, int32_t loopEnd);
