// The operations on the marked block and the copy buffer. Sample data never
// pass through main memory as a whole: they move inside card memory, chunk
// by chunk, and the Workspace's length, view end, loop range and modified
// flag follow.
#pragma once
#include <cstdint>

void TrimToBlock();
void EraseBlock();
int CopyBlockToBuffer();   // 1 copied, 0 not
void ZeroBlock();
void MixBuffer();
void PasteBuffer();
void InsertZero();

// The loop rules, as pure functions of one loop position p.
int32_t LoopAfterTrim(int32_t p, int32_t blockStart, int32_t blockEnd);
int32_t LoopAfterErase(int32_t p, int32_t blockStart, int32_t blockEnd);
int32_t LoopAfterInsert(int32_t p, int32_t at, int32_t n);

// The two readouts of the insert-zero window for a slider value in tenths of
// a second: "%03ld kb," and "%1.01f sec".
void InsertZeroTexts(long double rate, long double value, char kb[16], char sec[16]);
