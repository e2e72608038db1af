// The last resort of a forced end: the unsaved sample written where it
// cannot be lost.
#pragma once

// Writes the whole sample as a WAV at its rate to the start-up folder, under
// the first of "TKL_RESC.WAV", "TKL_RES1.WAV" ... "TKL_RES9.WAV" that does
// not exist yet (an existing file is never written over). 1 with the file's
// DOS path in where; 0 when no file could be written (none is left behind).
int WriteRescueFile(char* where, unsigned size_bytes);
