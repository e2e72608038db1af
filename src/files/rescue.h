// The last resort of a forced end: the unsaved sample written where it
// cannot be lost.
#pragma once

enum : int { RESCUE_NAMES = 1000 };

// The k-th name a rescue file may take: "TKL_RESC.WAV", "TKL_RES1.WAV" ...
// "TKL_RES9.WAV", "TKL_R10.WAV" ... "TKL_R999.WAV".
void RescueName(int k, char name[13]);

// Writes the whole sample as a WAV at its rate to the start-up folder, under
// the first of the rescue names that can be created anew (an existing file,
// a link or a pipe of that name is never written over or through: the next
// name is tried, until a full disk or a missing folder, which no other name
// mends). 1 with the file's DOS path in where; 0 when no file could be
// written (none is left behind).
int WriteRescueFile(char* where, unsigned size_bytes);
