#include "effects/effect_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "card/card.h"
#include "effects/effect_dsp.h"
#include "files/hold.h"
#include "platform/pc.h"
#include "playrec/playback.h"
#include "ui/input.h"
#include "ui/textedit.h"
#include "workspace/info.h"
#include "workspace/screen_objects.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

namespace {

void Error(const char* text) { ShowMessageBox(125, "ERROR", text, "OKEY", nullptr); }

}  // namespace

// ---- the range and the start ------------------------------------------------------

EffectRange CurrentEffectRange() {
  // A mark outside the sample is cleared, as for every command on the block.
  if (MarkInsideSample() && ws.blockEnd > ws.blockStart) return {ws.blockStart, ws.blockEnd};
  return {0, ws.sampleLength};
}

int EffectBegin(EffectRange* b) {
  if (ws.sampleLength <= 0) {
    Error(" No sample loaded ");
    return 0;
  }
  StopPlayback();
  *b = CurrentEffectRange();
  return 1;
}

void EffectCancelled() { DrawView(); }

// ---- the run -------------------------------------------------------------------

int EffectRun::Open(const char* message, int32_t steps) {
  // From here on the view is drawn again at the end, also after a refusal:
  // a dialog closed before the run left its place undrawn.
  redraw_ = true;
  chunk[0] = (int8_t*)farmalloc(EFFECT_CHUNK);
  chunk[1] = (int8_t*)farmalloc(EFFECT_CHUNK);
  if (!chunk[0] || !chunk[1]) {
    // Close frees whichever buffer was obtained and, as redraw_ is already set, draws the view
    // before the message box appears.
    Close();
    Error("  Not enough memory  ");
    return 0;
  }
  OpenStatus(message, steps);
  open_ = true;
  step_ = 0;
  return 1;
}

void EffectRun::Step() { ShowProgress(step_++); }

int EffectRun::WillChange() {
  if (changed) return 1;
  if (holdFailed_) return 0;
  if (!AutoHold()) {
    holdFailed_ = true;
    return 0;
  }
  // Hold puts the arrow back; the run is still busy.
  if (ws.autohold && statusOpen) MouseSetShape(0, 0, &BusyCursor);
  changed = true;
  SampleWillChange();
  ws.modified = 1;
  return 1;
}

void EffectRun::Scan(EffectRange b, EffectChunkFn fn, void* state) {
  for (int32_t at = b.start; at < b.end;) {
    const int32_t n = std::min((int32_t)EFFECT_CHUNK, b.end - at);
    // The int16_t cast holds because n is at most EFFECT_CHUNK, 4096; a chunk size above 32767
    // would break every transfer here.
    CardMemRead(chunk[0], 0, (CardAddress)at, (int16_t)n);
    fn(state, chunk[0], n);
    Step();
    at += n;
  }
}

void EffectRun::Rewrite(EffectRange b, EffectChunkFn fn, void* state) {
  for (int32_t at = b.start; at < b.end;) {
    const int32_t n = std::min((int32_t)EFFECT_CHUNK, b.end - at);
    CardMemRead(chunk[0], 0, (CardAddress)at, (int16_t)n);
    std::memcpy(chunk[1], chunk[0], (size_t)n);
    fn(state, chunk[0], n);
    if (std::memcmp(chunk[0], chunk[1], (size_t)n) != 0) {
      if (!WillChange()) return;
      CardMemWrite(chunk[0], 0, (CardAddress)at, (int16_t)n);
    }
    Step();
    at += n;
  }
}

bool ReplaceFits(EffectRange b, int32_t m) {
  // A result no longer than B stays where the sample already is.
  if (m <= b.Length()) return true;
  const int64_t end = (int64_t)ws.sampleLength - b.Length() + m;
  // An empty copy buffer starts at the card's end, which the sample may fill.
  if (ws.bufferStart >= ws.cardMemory) return end <= (int64_t)ws.cardMemory;
  return end < (int64_t)ws.bufferStart;
}

int32_t ReplaceSteps(EffectRange b, int32_t m) {
  // Growth moves B together with the tail, shrinking only the tail. For B = [10000, 20000) in a
  // sample of 30000 and m 12000 this gives 3 steps to read, 3 to write and 5 to move 20000
  // samples, 11 in all.
  const int32_t moved = m > b.Length() ? ws.sampleLength - b.start : ws.sampleLength - b.end;
  return EffectChunks(b.Length()) + EffectChunks(m) + EffectChunks(moved);
}

int EffectRun::Replace(EffectRange b, int32_t m, EffectProducer produce, void* state) {
  if (!ReplaceFits(b, m)) {
    // The refusal stands alone on the screen, not over the STATUS window.
    if (open_) CloseStatus();
    open_ = false;
    Error(" Not enough GUS memory ");
    return 0;
  }
  const int32_t n = b.Length(), grow = m - n, length = ws.sampleLength;
  // The same length: the output is held against what it replaces, and the
  // run changes nothing (no hold, `modified` as it was) until a chunk differs.
  int8_t* original = nullptr;
  if (grow == 0) {
    original = (int8_t*)farmalloc(EFFECT_CHUNK);
    if (!original) {
      if (open_) CloseStatus();
      open_ = false;
      Error("  Not enough memory  ");
      return 0;
    }
  } else if (!WillChange()) {
    return 0;
  }
  // The moves go through the first chunk buffer, a status step per chunk.
  const CardMoveStep step = [](void* run, int32_t, int32_t) { static_cast<EffectRun*>(run)->Step(); };
  EffectReader in;
  in.run_ = this;
  in.buffer_ = chunk[0];
  in.at_ = b.start;
  in.left_ = n;
  if (grow > 0) {
    // B and the tail move up together: B's samples are then read from above
    // the place the output fills from the bottom.
    CardMemMove((CardAddress)b.start, (CardAddress)(b.start + grow), length - b.start, step, this,
                (uint8_t*)chunk[0], EFFECT_CHUNK);
    in.at_ = b.start + grow;
  }
  EffectWriter out;
  out.run_ = this;
  out.buffer_ = chunk[1];
  out.original_ = original;
  out.at_ = b.start;
  out.left_ = m;
  produce(state, in, out);
  while (out.Left() > 0) out.Put(0);
  out.Flush();
  if (original) farfree(original);
  if (out.refused_) return 0;
  if (grow < 0)
    CardMemMove((CardAddress)b.end, (CardAddress)(b.end + grow), length - b.end, step, this, (uint8_t*)chunk[0],
                EFFECT_CHUNK);

  if (ws.loopOn) {
    ws.loopStart = LoopAfterReplace(ws.loopStart, b.start, b.end, m);
    ws.loopEnd = LoopAfterReplace(ws.loopEnd, b.start, b.end, m);
  }
  ws.sampleLength = length + grow;
  ws.viewEnd += grow;
  if (ws.viewEnd <= ws.viewStart) {
    ws.viewStart = 0;
    ws.viewEnd = ws.sampleLength;
  }
  ws.blockStart = b.start;
  ws.blockEnd = b.start + m;
  ws.blockMarked = 1;
  ShowLengthReadout();
  return 1;
}

// Overwrites the buffer, so it may be called only when pos_ has reached fill_. At the end it
// changes nothing, which lets Next go on giving 0.
bool EffectReader::Refill() {
  if (left_ <= 0) return false;
  const int32_t n = std::min((int32_t)EFFECT_CHUNK, left_);
  CardMemRead(buffer_, 0, (CardAddress)at_, (int16_t)n);
  at_ += n;
  left_ -= n;
  pos_ = 0;
  fill_ = n;
  run_->Step();
  return true;
}

int32_t EffectReader::Read(int8_t* to, int32_t n) {
  int32_t got = 0;
  while (got < n && (pos_ < fill_ || Refill())) {
    const int32_t k = std::min(n - got, fill_ - pos_);
    std::memcpy(to + got, buffer_ + pos_, (size_t)k);
    pos_ += k;
    got += k;
  }
  return got;
}

void EffectWriter::Write(const int8_t* from, int32_t n) {
  // Past the m samples the rest is dropped, as Put drops it.
  while (n > 0 && fill_ < left_) {
    // The three limits are the samples offered, the room left in the result and the room left in
    // the buffer. With fill_ 4000, left_ 10000 and n 500, 96 samples complete the chunk, Flush
    // empties it, and the other 404 start the next.
    const int32_t k = std::min({n, left_ - fill_, EFFECT_CHUNK - fill_});
    std::memcpy(buffer_ + fill_, from, (size_t)k);
    fill_ += k;
    from += k;
    n -= k;
    if (fill_ == EFFECT_CHUNK) Flush();
  }
}

void EffectWriter::Flush() {
  if (fill_ == 0) return;
  bool keep = refused_;
  if (original_ && !run_->changed && !refused_) {
    // Nothing written yet, so the card still holds what this chunk replaces.
    CardMemRead(original_, 0, (CardAddress)at_, (int16_t)fill_);
    keep = std::memcmp(original_, buffer_, (size_t)fill_) == 0;
    if (!keep) {
      run_->WillChange();
      // A run that could not take its hold stays unchanged: nothing more is written.
      keep = refused_ = !run_->changed;
    }
  }
  if (!keep) CardMemWrite(buffer_, 0, (CardAddress)at_, (int16_t)fill_);
  at_ += fill_;
  left_ -= fill_;
  fill_ = 0;
  run_->Step();
}

void EffectRun::Close() {
  if (open_) CloseStatus();
  if (chunk[0]) farfree(chunk[0]);
  if (chunk[1]) farfree(chunk[1]);
  chunk[0] = chunk[1] = nullptr;
  if (redraw_) DrawView();
  open_ = redraw_ = false;
}

// ---- dialogs --------------------------------------------------------------------

int RunEffectDialog(Dialog* dialog, int (*accept)(const Dialog&)) {
  return RunDialog(dialog, WAVE_TOP, WAVE_BOTTOM, accept);
}

void GainTexts(int32_t percent, char first[16], char second[16]) {
  std::snprintf(first, 16, "%3ld %%", (long)percent);
  // Zero percent has no logarithm, so it gets its own text. Otherwise 200 gives "+6.0 dB" and 50
  // gives "-6.0 dB".
  if (percent <= 0) std::snprintf(second, 16, "-inf dB");
  else std::snprintf(second, 16, "%+.1f dB", 20.0 * std::log10(percent / 100.0));
}
