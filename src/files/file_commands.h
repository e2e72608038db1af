// The File menu's commands and the copy buffer's two file commands. Each runs
// to completion, tells the user of failures in a message box and returns
// nothing; the *Named forms do the work after the chooser (1 done, 0 not).
#pragma once
#include <cstdint>

#include "files/sample_file.h"

void LoadFile();
void SaveFile();
void SaveFileAs();
void DeleteFile();
void LoadIntoBuffer();
void SaveBlock();

// name becomes the sample (then also fileName); a failure leaves fileName,
// the sample and the screen as they were.
int LoadSampleNamed(const char* name);
// The file named on the command line becomes the sample, as Load would take
// it: a relative name from the folder the program started in, under the name
// DOS lists the file by. The current drive and directory stay as they were.
int LoadStartFile(const char* path);
// The first sound file (a WAV, or a file Load converts) of the drop that
// waits, as a DOS path: 1. 0 when no drop waits; -1 when it held none, after
// telling the user.
int TakeDroppedSoundFile(char* path, unsigned size_bytes);
// A file becomes the copy buffer's whole content.
int LoadBufferNamed(const char* name);
// The marked block goes to a file named as Save names it.
int SaveBlockNamed(const char* name);

// The folder Load and Save as confirmed their names in ("C:\DIR"); Save
// writes there. Empty until then: Save writes to the current directory.

// The outcome of a write through a new file that replaces the target.
enum SafeWriteResult {
  WRITE_DONE = 1,
  WRITE_FAILED = 0,        // reported; the target is as it was
  WRITE_NOT_CREATED = 2,   // the new file could not be created (reported)
  WRITE_NO_BUFFER = 3,     // no transfer buffer (not reported); the target is as it was
};
// Writes card range [start, end) to target as a file of the kind (raw, WAV
// with its header, or a sound file in the format the target's extension
// asks for, through the library), through a new file in the target's folder
// that takes the target's place only when every byte reached the disk.
// withLoop: the file keeps the workspace's loop (a WAV's "smpl" chunk after
// the data, an AIFF's markers). durable: the new file is committed (synced to
// the disk) before it takes the target's place, so that a saved sample
// survives a crash; a scratch file that no later run reads (the hold) needs
// only the replacement.
SafeWriteResult SafeWrite(const char* target, SampleFileKind kind, int32_t start, int32_t end,
                          int invert, unsigned chunk, int withLoop = 0, int durable = 1);
// Whether a saved file carries the loop: Loop on over a non-empty range that
// the user or the sample's file set.
int SaveLoop();
// The name Save and Save block write: the name, or with ".WAV"/".SND" added
// by `format` when it has no extension.
void SaveTargetName(const char* name, char* target, unsigned size_bytes);
