// The machinery every effect shares: the range B it works on, the start
// (no sample, stop playback), the run that moves B between card memory and
// two chunk buffers in conventional memory, the STATUS window, the hold
// before the first change, the length-changing replace, and the dialogs.
//
// A command goes:
//   EffectRange b;
//   if (!EffectBegin(&b)) return;                 // "No sample loaded", playback stopped
//   if (!RunEffectDialog(&dialog)) { EffectCancelled(); return; }   // if it has one
//   EffectRun run;
//   if (!run.Open("Inverting", EffectChunks(b.Length()))) return;   // "  Not enough memory  "
//   run.Rewrite(b, fn, &state);                   // holds first when autohold is on
//   run.Close();                                  // status closed, buffers freed, view redrawn
//
// Sample data never pass through main memory as a whole, and the copy
// buffer is never touched.
#pragma once
#include <cstdint>

#include "ui/dialog.h"

enum : int32_t { EFFECT_CHUNK = 4096 };   // bytes per card transfer and per status step

// B = [start, end): the marked block when a block of at least one sample is
// marked, otherwise the whole sample.
struct EffectRange {
  int32_t start, end;
  int32_t Length() const { return end - start; }
};
EffectRange CurrentEffectRange();
inline int32_t EffectChunks(int32_t n) { return n > 0 ? (n + EFFECT_CHUNK - 1) / EFFECT_CHUNK : 0; }

// With no sample: "ERROR" / " No sample loaded ", 0. Otherwise stops
// playback, sets *b and gives 1.
int EffectBegin(EffectRange* b);
// After a dialog's CANCEL: the view the dialog covered drawn again, marks kept.
void EffectCancelled();

// One chunk of samples, processed in place, in order over the range.
typedef void (*EffectChunkFn)(void* state, int8_t* samples, int32_t count);

class EffectReader;
class EffectWriter;
// A length-changing effect: takes the N samples of B from `in` and puts M
// samples to `out`. Output is written over B's place as it goes; sample k
// of the output may be put once the reader has taken sample k - (M - N)
// (k for M < N), which every effect that reads forward at least as fast as
// its output lags behind keeps (echo tails, resampling). Fewer than M puts
// are filled with 0, more are dropped.
typedef void (*EffectProducer)(void* state, EffectReader& in, EffectWriter& out);

class EffectRun {
 public:
  EffectRun() = default;
  EffectRun(const EffectRun&) = delete;
  EffectRun& operator=(const EffectRun&) = delete;
  ~EffectRun() { Close(); }

  // Takes the two chunk buffers from conventional memory and opens the STATUS
  // window with "<message>, please wait!" and `steps` steps. 0 after "ERROR"
  // / "  Not enough memory  " when a buffer cannot be had: nothing changed.
  int Open(const char* message, int32_t steps);
  // The next status step.
  void Step();
  // Reads B chunk by chunk and hands each to fn; one step per chunk.
  void Scan(EffectRange b, EffectChunkFn fn, void* state);
  // Reads, processes and writes back B chunk by chunk, one step per chunk.
  // Chunks that come out unchanged are not written; before the first one
  // that changes, the hold is taken (autohold) and `modified` set. A failed
  // hold ends it there, nothing written.
  void Rewrite(EffectRange b, EffectChunkFn fn, void* state);
  // Replaces B by m samples from produce: the samples after B move by
  // m - N, the loop follows (LoopAfterReplace), sampleLength and viewEnd
  // change by m - N and [start, start + m) becomes the marked block.
  // 0 after " Not enough GUS memory " when the result would reach the copy
  // buffer (ReplaceFits), or when the hold failed: nothing changed. Steps:
  // ReplaceSteps. When m = N, chunks that come out as they were are not
  // written, and a result equal to B changes nothing (no hold, `modified`
  // kept); that takes a third chunk buffer, without which it gives 0 after
  // "  Not enough memory  ".
  int Replace(EffectRange b, int32_t m, EffectProducer produce, void* state);
  // The hold (when autohold is on) and `modified`, once per run; Rewrite and
  // Replace call it before their first write, an effect with its own card
  // writes calls it before its first. 0 when the hold failed (AutoHold has
  // said so): then nothing may be written, now or later in the run.
  int WillChange();
  // Closes the STATUS window, frees the buffers and, when Open was called
  // (whether it succeeded or not), draws the view again, the marks kept.
  // Safe to call twice; the destructor calls it.
  void Close();

  int8_t* chunk[2] = {nullptr, nullptr};   // EFFECT_CHUNK bytes each
  bool changed = false;

 private:
  bool open_ = false, redraw_ = false, holdFailed_ = false;
  int32_t step_ = 0;
};

// Whether replacing B by m samples keeps the sample below the copy buffer
// (up to the card's end when the buffer is empty).
bool ReplaceFits(EffectRange b, int32_t m);
// The status steps of Replace(b, m).
int32_t ReplaceSteps(EffectRange b, int32_t m);

// The input of a length-changing effect: B's samples in order, read from the
// card a chunk at a time.
class EffectReader {
 public:
  int32_t Left() const { return left_ + (fill_ - pos_); }
  // The next sample; 0 past the end.
  int Next() {
    if (pos_ == fill_ && !Refill()) return 0;
    return buffer_[pos_++];
  }
  // The next samples into to, up to n: as many calls of Next, without the
  // zeros past the end. Gives how many.
  int32_t Read(int8_t* to, int32_t n);

 private:
  friend class EffectRun;
  bool Refill();
  EffectRun* run_ = nullptr;
  int8_t* buffer_ = nullptr;
  int32_t at_ = 0;       // card address of the next chunk
  int32_t left_ = 0;     // samples not yet fetched
  int32_t pos_ = 0, fill_ = 0;
};

// The output of a length-changing effect: written over B's place a chunk at
// a time.
class EffectWriter {
 public:
  int32_t Left() const { return left_ - fill_; }
  void Put(int8_t v) {
    if (fill_ == left_) return;
    buffer_[fill_++] = v;
    if (fill_ == EFFECT_CHUNK) Flush();
  }
  // n samples, as n calls of Put.
  void Write(const int8_t* from, int32_t n);

 private:
  friend class EffectRun;
  void Flush();
  EffectRun* run_ = nullptr;
  int8_t* buffer_ = nullptr;
  int8_t* original_ = nullptr;   // same length: room to read back what a chunk replaces
  bool refused_ = false;         // the first change could not be made: the rest is dropped
  int32_t at_ = 0;       // card address of the next chunk
  int32_t left_ = 0;     // samples still to write, the buffered ones included
  int32_t fill_ = 0;
};

// ---- dialogs ------------------------------------------------------------------

// The effects' dialogs stay inside the waveform area: RunDialog there.
int RunEffectDialog(Dialog* dialog, int (*accept)(const Dialog&) = nullptr);
// "+6.0 dB", "-inf dB" for a gain in percent; "100 %" for the first readout.
void GainTexts(int32_t percent, char first[16], char second[16]);
