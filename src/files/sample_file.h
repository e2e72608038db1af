// Sample files on disk: which kind a name stands for, the WAV header, and the
// chunked transfers between an open file and card memory. Card memory holds
// signed bytes; WAV data (and raw data with the "unsigned" setting) are
// unsigned, so those transfers invert bit 7 on the way.
#pragma once
#include <cstdint>

// SOUND_FILE: a name with one of the extensions the library's formats have
// (sound_decode.h); read and written through the library.
enum SampleFileKind { RAW_FILE = 0, WAV_FILE = 1, SOUND_FILE = 2 };

enum : unsigned {
  FILE_CHUNK_BYTES = 4096,   // sample files
  HOLD_CHUNK_BYTES = 512,    // the hold file
  WAV_HEADER_BYTES = 44,
};

// Whether an exclusive creation that failed with this DOS error would fail
// under any other name in the same folder too: a full disk (a write fault),
// a folder that is gone, no free handle. Other refusals (a name taken by a
// link, a pipe or a folder) leave the next name worth a try.
int CreateFailureIsFinal(unsigned dosError);

// The extension as the run-time library's name split gives it: from the last
// '.' of the last path component, at most 4 characters ("" when none).
void SplitExtension(const char* name, char ext[5]);
// The kind of the file the name stands for, decided on the extension as the
// drive stores it (upper case), so that a name typed in any case gives the
// kind of the file it opens: ".WAV" is WAV, a sound file's extension gives
// SOUND_FILE, everything else is raw.
SampleFileKind FileKindOf(const char* name);
// Whether a file of this kind holds unsigned data under the current setting.
int FileDataUnsigned(SampleFileKind kind);

// With the file at its start: the number of sample bytes that follow the
// header, the file then positioned at the first of them; -1 for a RIFF file
// that is not 8-bit mono; the file's length (position 0) for a file that does
// not begin with "RIFF", after telling the user it loads raw. The count never
// exceeds what the file really holds after the header. takeRate: the header's
// rate becomes the sample's and the play rate.
int32_t ReadWavHeader(int handle, int takeRate);
// The canonical 44 bytes for dataSize sample bytes; trailingBytes are the
// chunks that will follow the data (the RIFF size counts them). 1 when all
// were written.
int WriteWavHeader(int handle, int32_t dataSize, uint32_t trailingBytes = 0);

// With the file at its start: whether it is a RIFF file whose format is not
// plain 8-bit mono PCM (another depth, channel count or coding, such as
// 8-bit mu-law), which the library rather than ReadWavHeader should read. Quiet.
int WavNeedsDecoder(int handle);

// The first loop of the first "smpl" chunk of a RIFF WAVE file: *start and
// *end the chunk's first and last sample. 0 when there is none.
int FindWavLoop(int handle, uint32_t* start, uint32_t* end);
// The bytes a "smpl" chunk of one loop takes after dataSize bytes of data
// (its pad byte included).
uint32_t SmplChunkBytes(int32_t dataSize);
// Writes that chunk at the end of dataSize bytes of data: one forward loop
// over [loopStart, loopEnd), the sample period from `sampleRate`, MIDI
// unity note 60. 1 when all was written.
int WriteSmplChunk(int handle, int32_t dataSize, int32_t loopStart, int32_t loopEnd);

// A WAV's rate becomes the sample's: `sampleRate`, the play rate (at least
// 100 Hz), the voice and the frequency controls.
void TakeSampleRate(uint32_t rate);

// Reads up to length bytes from the file into card memory from base, chunk
// bytes at a time through the transfer buffer; invert: bit 7 flips on the
// way. Stops at the end of the file. Returns the bytes that reached the card,
// or -1 when a transfer to the card failed.
int32_t ReadIntoCard(int handle, int32_t length, uint32_t base, int invert, uint8_t* buffer,
                     unsigned chunk);
// Writes card range [start, end) to the file. 1 when every byte was written,
// 0 when the file took fewer, -1 when a transfer from the card failed.
int WriteFromCard(int handle, int32_t start, int32_t end, int invert, uint8_t* buffer,
                  unsigned chunk);

// The Workspace after n bytes were read in as the whole sample at address 0:
// length, view, previous view and loop cover it all, and a sample that now
// reaches into the copy buffer empties it. The caller sets `modified` and redraws.
void TakeWholeSample(int32_t n);

// What a command that moved no bytes because the card's transfer failed says.
inline constexpr char CARD_TRANSFER_ERROR[] = "Card error (transfer failed)";

