#include "edit/block_ops.h"

#include <cstdint>
#include <cstdio>

#include "card/card.h"
#include "platform/graphics.h"
#include "platform/pc.h"
#include "playrec/playback.h"
#include "ui/dialog.h"
#include "ui/input.h"
#include "ui/window.h"
#include "workspace/card_access.h"
#include "workspace/info.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

namespace {

enum : int32_t { CHUNK = 2048 };

void Error(const char* text) { ShowMessageBox(125, "ERROR", text, "OKEY", nullptr); }

const char kNoMemory[] = " Not enough GUS memory ";
const char kNothingInBuffer[] = " Nothing in copybuffer ";

// The bounce buffer of the upward moves lives in conventional memory, where
// the card's DMA can reach it; it is taken before anything changes.
uint8_t* TakeBounceBuffer() {
  uint8_t* b = (uint8_t*)farmalloc(CHUNK);
  if (!b) Error("  Not enough memory  ");
  return b;
}

// Moves the tail [from, from + count) up by `by` through the bounce buffer,
// one status step per whole chunk, and frees the buffer.
void MoveTailUp(int32_t from, int32_t count, int32_t by, uint8_t* bounce) {
  const CardMoveStep step = [](void*, int32_t index, int32_t bytes) {
    if (bytes == CHUNK) ShowProgress(index);
  };
  CardMemMove((CardAddress)from, (CardAddress)(from + by), count, step, nullptr, bounce, CHUNK);
  farfree(bounce);
}

// The buffer reaches to the end of card memory, so an empty one has bufferStart equal to
// cardMemory and gives 0 here.
int32_t BufferLength() { return (int32_t)(ws.cardMemory - ws.bufferStart); }

// The meaning of a and b depends on the rule: block start and end for trim and erase, place and
// length for an insert. With the loop off, the stored positions stay untouched.
void AdjustLoop(int32_t (*rule)(int32_t, int32_t, int32_t), int32_t a, int32_t b) {
  if (!ws.loopOn) return;
  ws.loopStart = rule(ws.loopStart, a, b);
  ws.loopEnd = rule(ws.loopEnd, a, b);
}

// INSERT ZERO: the length in tenths of a second, 0 ... 4 s. The slider stays
// where it was left from one use to the next, and the length reads its own
// value, a thumb drag's fraction included, as the readout does.
enum ZeroRow { ZERO_LENGTH };
void ZeroTexts(int32_t, char first[16], char second[16]);
Dialog zeroDialog = {"INSERT ZERO", "INSERT", 1,
                     {{"Lenght:", 0, 40, 1, 10, ZeroTexts, {}, 0, 10, 72, 24}},
                     true};

long double ZeroLength() { return zeroDialog.bars[ZERO_LENGTH].value; }

void ZeroTexts(int32_t, char first[16], char second[16]) { InsertZeroTexts(ws.playRate, ZeroLength(), first, second); }

}  // namespace

// For a block from 100 to 300, position 150 becomes 50, 50 becomes 0, and 400 becomes 199, the
// last sample kept.
int32_t LoopAfterTrim(int32_t p, int32_t blockStart, int32_t blockEnd) {
  if (blockStart < p && p < blockEnd) return p - blockStart;
  if (p < blockStart) return 0;
  if (p > blockEnd) return blockEnd - blockStart - 1;
  return p;
}

// For a block from 100 to 300, position 200 falls back to 100 and 400 becomes 200.
int32_t LoopAfterErase(int32_t p, int32_t blockStart, int32_t blockEnd) {
  if (blockStart < p && p < blockEnd) return blockStart;
  if (p > blockEnd) return p - (blockEnd - blockStart);
  return p;
}

// A position equal to the insert place stays, so a loop starting there takes in the inserted
// bytes.
int32_t LoopAfterInsert(int32_t p, int32_t at, int32_t n) { return p > at ? p + n : p; }

void TrimToBlock() {
  const int32_t L = ws.blockEnd - ws.blockStart;
  OpenStatus("Trimming", L / CHUNK);
  if (L > 0) {
    AdjustLoop(LoopAfterTrim, ws.blockStart, ws.blockEnd);
    CardMemCopy((CardAddress)ws.blockStart, 0, L);
    ws.sampleLength = L;
    ShowLengthReadout();
    ws.modified = 1;
  }
  CloseStatus();
}

void EraseBlock() {
  const int32_t L = ws.blockEnd - ws.blockStart;
  OpenStatus("Erasing block", (ws.sampleLength - ws.blockEnd) / CHUNK);
  AdjustLoop(LoopAfterErase, ws.blockStart, ws.blockEnd);
  // The tail's length comes from the old sampleLength, so the length may be reduced only after
  // this copy.
  CardMemCopy((CardAddress)ws.blockEnd, (CardAddress)ws.blockStart, ws.sampleLength - ws.blockEnd);
  CloseStatus();
  ws.sampleLength -= L > 0 ? L : 0;
  ShowLengthReadout();
  ws.modified = 1;
}

int CopyBlockToBuffer() {
  const int32_t L = ws.blockEnd - ws.blockStart;
  if (L <= 0) return 0;
  // The room is measured from the top of card memory, not from bufferStart, because the new buffer
  // replaces the old one. An exact fit is refused too, so at least one byte stays between sample
  // and buffer.
  if ((int32_t)ws.cardMemory - ws.sampleLength - L <= 0) {
    Error(kNoMemory);
    return 0;
  }
  OpenStatus("Moving block to buffer", L / CHUNK);
  ws.bufferStart = ws.cardMemory - (uint32_t)L;
  CardMemCopy((CardAddress)ws.blockStart, ws.bufferStart, L);
  CloseStatus();
  return 1;
}

namespace {

unsigned CardPort() { return (unsigned)ws.cardConfig.basePort; }

// The buffer added to the block, n bytes from k, saturating at 127 and -127;
// a and b are bounce buffers of CHUNK bytes, or nullptr for byte by byte.
void MixChunk(int32_t k, int32_t n, uint8_t* a, uint8_t* b) {
  const auto sum = [](int x, int y) {
    const int s = x + y;
    return s > 127 ? 127 : s < -127 ? -127 : s;
  };
  // The slow path needs no main memory, and it is taken when either buffer is missing.
  if (!a || !b) {
    for (int32_t i = k; i < k + n; ++i)
      PokeSampleByte(ws.blockStart + i, sum(SampleAt(ws.blockStart + i), SampleAt((int32_t)ws.bufferStart + i)));
    return;
  }
  CardMemRead(a, 0, (CardAddress)(ws.blockStart + k), (int16_t)n);
  CardMemRead(b, 0, (CardAddress)(ws.bufferStart + k), (int16_t)n);
  // The casts make the bytes signed samples: 0xFF has to count as -1, not 255. A sum of -150 is
  // stored as -127.
  for (int32_t i = 0; i < n; ++i) a[i] = (uint8_t)sum((int8_t)a[i], (int8_t)b[i]);
  CardMemWrite(a, 0, (CardAddress)(ws.blockStart + k), (int16_t)n);
}

}  // namespace

void ZeroBlock() {
  OpenStatus("Zeroing block", 100);
  // The length is passed unsigned, so without this test a reversed mark would turn into a huge
  // fill.
  if (ws.blockEnd > ws.blockStart) CardFill(CardPort(), (CardAddress)ws.blockStart, (uint32_t)(ws.blockEnd - ws.blockStart), 0);
  CloseStatus();
  // A zeroed block is a change the unsaved-data question must protect.
  if (ws.blockEnd > ws.blockStart) ws.modified = 1;
}

void MixBuffer() {
  const int32_t M = BufferLength();
  // Mixing starts at blockStart and runs for the whole buffer, whatever blockEnd says. With M =
  // 5000 and T = 3000 the sample has to grow by g = 2000.
  const int32_t T = ws.sampleLength - ws.blockStart;
  if (M == 0) {
    Error(kNothingInBuffer);
  } else if (const int32_t g = M - T; ((int32_t)ws.cardMemory - ws.sampleLength - M) - g <= 0) {
    Error(kNoMemory);
  } else {
    OpenStatus("Mixing", M);
    // The new part is silenced first, since mixing adds to what is already there and would
    // otherwise take in leftover card memory.
    if (g > 0) CardFill(CardPort(), (CardAddress)ws.sampleLength, (uint32_t)g, 0);
    // Through conventional memory a chunk at a time; should there be none to
    // spare, byte by byte on the card.
    uint8_t* a = (uint8_t*)farmalloc(CHUNK);
    uint8_t* b = a ? (uint8_t*)farmalloc(CHUNK) : nullptr;
    for (int32_t k = 0; k < M; k += CHUNK) MixChunk(k, M - k < CHUNK ? M - k : CHUNK, a, b);
    if (b) farfree(b);
    if (a) farfree(a);
    ws.modified = 1;
    if (g > 0) {
      ws.sampleLength += g;
      ws.viewEnd += g;
    }
    CloseStatus();
  }
  ShowLengthReadout();
}

void PasteBuffer() {
  const int32_t M = BufferLength();
  const int32_t T = ws.sampleLength - ws.blockStart;
  if (M == 0) {
    Error(kNothingInBuffer);
  } else if ((int32_t)ws.cardMemory - ws.sampleLength - 2 * M <= 0) {
    Error(kNoMemory);
  } else if (uint8_t* bounce = TakeBounceBuffer()) {
    AdjustLoop(LoopAfterInsert, ws.blockStart, M);
    OpenStatus("Moving", T / CHUNK);
    MoveTailUp(ws.blockStart, T, M, bounce);
    CloseStatus();
    OpenStatus("Inserting", M / CHUNK);
    CardMemCopy(ws.bufferStart, (CardAddress)ws.blockStart, M);
    ws.modified = 1;
    ws.sampleLength += M;
    ws.viewEnd += M;
    CloseStatus();
  }
  ShowLengthReadout();
}

// A WAV header may set the play rate far above what 32 bits hold; the
// products are taken in 64 bits so that such a rate only gives a big number.
static int64_t Trunc64(long double v) {
  // Converting a value beyond the range of int64_t is undefined, so the limits are caught just
  // inside it.
  if (v >= 9.2e18L) return INT64_MAX;
  if (v <= -9.2e18L) return INT64_MIN;
  return (int64_t)v;
}

void InsertZeroTexts(long double rate, long double value, char kb[16], char sec[16]) {
  // The value is in tenths of a second and a sample is one byte: rate 44100 with value 10 gives
  // 441000 / 10000 = 44, shown as 044. The remainder below keeps at most nine digits, which fit
  // the 16 bytes.
  const long long kbytes = Trunc64(rate) * Trunc64(value) / 10000;
  std::snprintf(kb, 16, "%03lld kb,", kbytes % 1000000000LL);
  std::snprintf(sec, 16, "%1.01f sec", (double)(value / 10));
}

void InsertZero() {
  if (!MarkInsideSample()) {
    Error("   No block marked   ");
    return;
  }
  const int r = RunDialog(&zeroDialog, WAVE_TOP, WAVE_BOTTOM) ? 2 : 1;
  StopPlayback();
  if (r == 2) {
    const int64_t n64 = Trunc64(ws.playRate) * Trunc64(ZeroLength()) / 10;
    const int32_t n = n64 > (int64_t)ws.cardMemory ? (int32_t)ws.cardMemory : (int32_t)n64;
    const int32_t T = ws.sampleLength - ws.blockStart;
    // The grown sample must stay below the copy buffer as well as inside the card.
    if ((int64_t)ws.cardMemory - ws.sampleLength - 2 * n64 <= 0 ||
        (int64_t)ws.bufferStart - ws.sampleLength - n64 <= 0) {
      Error(kNoMemory);
    } else if (uint8_t* bounce = TakeBounceBuffer()) {
      AdjustLoop(LoopAfterInsert, ws.blockStart, n);
      OpenStatus("Inserting zero", T / CHUNK);
      MoveTailUp(ws.blockStart, T, n, bounce);
      for (int32_t k = 0; k < n; ++k) PokeSampleByte(ws.blockStart + k, 0);
      ws.modified = 1;
      ws.sampleLength += n;
      ws.viewEnd += n;
      CloseStatus();
    }
    ShowLengthReadout();
  }
  RefreshView();
}
