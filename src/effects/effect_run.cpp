#include "effects/effect_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/screen.h"
#include "card/card.h"
#include "effects/effect_dsp.h"
#include "files/hold.h"
#include "platform/graphics.h"
#include "platform/pc.h"
#include "playrec/playback.h"
#include "ui/input.h"
#include "ui/textedit.h"
#include "workspace/info.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

namespace {

void Error(const char* text) { ShowMessageBox(125, "ERROR", text, "OKEY", nullptr); }

}  // namespace

// ---- the range and the start ------------------------------------------------------

EffectRange CurrentEffectRange() {
  const int32_t length = ws.sampleLength;
  if (ws.blockMarked && ws.blockEnd > ws.blockStart) {
    // A mark that reaches past the sample's end works on the part inside it.
    const int32_t s = std::max(ws.blockStart, (int32_t)0), e = std::min(ws.blockEnd, length);
    if (e > s) return {s, e};
  }
  return {0, length};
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
  ws.modified = 1;
  return 1;
}

void EffectRun::Scan(EffectRange b, EffectChunkFn fn, void* state) {
  for (int32_t at = b.start; at < b.end;) {
    const int32_t n = std::min((int32_t)EFFECT_CHUNK, b.end - at);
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

// Top down, so that an overlapping destination above the source is right.
void EffectRun::MoveUp(int32_t from, int32_t count, int32_t by) {
  for (int32_t end = from + count; end > from;) {
    const int32_t n = std::min((int32_t)EFFECT_CHUNK, end - from);
    end -= n;
    CardMemRead(chunk[0], 0, (CardAddress)end, (int16_t)n);
    CardMemWrite(chunk[0], 0, (CardAddress)(end + by), (int16_t)n);
    Step();
  }
}

// Bottom up, for a destination below the source.
void EffectRun::MoveDown(int32_t from, int32_t count, int32_t by) {
  for (int32_t at = from; at < from + count;) {
    const int32_t n = std::min((int32_t)EFFECT_CHUNK, from + count - at);
    CardMemRead(chunk[0], 0, (CardAddress)at, (int16_t)n);
    CardMemWrite(chunk[0], 0, (CardAddress)(at - by), (int16_t)n);
    Step();
    at += n;
  }
}

bool ReplaceFits(EffectRange b, int32_t m) {
  // A result no longer than B stays where the sample already is.
  if (m <= b.Length()) return true;
  return (int64_t)ws.sampleLength - b.Length() + m < (int64_t)ws.bufferStart;
}

int32_t ReplaceSteps(EffectRange b, int32_t m) {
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
  if (!WillChange()) return 0;
  EffectReader in;
  in.run_ = this;
  in.buffer_ = chunk[0];
  in.at_ = b.start;
  in.left_ = n;
  if (grow > 0) {
    // B and the tail move up together: B's samples are then read from above
    // the place the output fills from the bottom.
    MoveUp(b.start, length - b.start, grow);
    in.at_ = b.start + grow;
  }
  EffectWriter out;
  out.run_ = this;
  out.buffer_ = chunk[1];
  out.at_ = b.start;
  out.left_ = m;
  produce(state, in, out);
  while (out.Left() > 0) out.Put(0);
  out.Flush();
  if (grow < 0) MoveDown(b.end, length - b.end, -grow);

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
  CardMemWrite(buffer_, 0, (CardAddress)at_, (int16_t)fill_);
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

namespace {

EffectDialog* openDialog = nullptr;

bool IsSlider(const EffectRow& row) { return row.texts != nullptr; }
bool IsRadio(const EffectRow& row) { return row.choices[0] != nullptr; }
bool IsField(const EffectRow& row) { return row.digits > 0; }

// The key of a label's "@" letter, lower case; NO_HOTKEY without one.
int16_t LabelKey(const char* label) {
  const char* at = label ? std::strchr(label, '@') : nullptr;
  if (!at || !at[1]) return NO_HOTKEY;
  const char c = at[1];
  return (int16_t)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}
int32_t Steps(const EffectRow& row) { return row.step > 0 ? (row.high - row.low) / row.step : 0; }

int32_t SliderValue(const EffectDialog& d, int r) {
  const EffectRow& row = d.rows[r];
  const int32_t k = std::clamp((int32_t)(d.bars[r].value + 0.5L), (int32_t)0, Steps(row));
  return row.low + k * row.step;
}

void BuildDialog(EffectDialog* d) {
  int y = 20;
  const int count = std::min(d->rowCount, (int)EFFECT_DIALOG_ROWS);
  for (int r = 0; r < count; ++r) {
    const EffectRow& row = d->rows[r];
    Control& c = d->controls[2 + r];
    if (IsSlider(row)) {
      const long double page = std::max<int32_t>(1, Steps(row) / 8);
      d->bars[r] = {0, 1, 200, 10, page, Steps(row) + page, 0, 0, 0, 0};
      c = {10, (int16_t)y, 200, 10, 0, ScrollBar, nullptr, &d->bars[r], NO_HOTKEY, nullptr};
      d->labels[r] = {12, (int16_t)(y + 14), 0, row.label, nullptr};
      d->rowY[r] = (int16_t)(y + 14);
      y += 30;
    } else if (IsRadio(row)) {
      // The label, and the buttons 100 pixels apart under it, each with its text.
      int count = 0;
      while (count < EFFECT_ROW_CHOICES && row.choices[count]) ++count;
      d->radios[r] = {0, (int16_t)count, 92, 1};
      c = {12, (int16_t)(y + 11), 0, 0, 4, RadioGroup, nullptr, &d->radios[r], NO_HOTKEY, nullptr};
      d->labels[r] = {12, (int16_t)y, 0, row.label, nullptr};
      for (int j = 0; j < count; ++j)
        d->choiceLabels[r][j] = {(int16_t)(25 + 100 * j), (int16_t)(y + 12), 0, row.choices[j], nullptr};
      d->rowY[r] = (int16_t)y;
      y += 26;
    } else if (IsField(row)) {
      d->fields[r] = {(int16_t)std::min(row.digits, 10), INPUT_DIGITS};
      c = {72, (int16_t)y, 0, 0, 2, TextField, d->fieldText[r], &d->fields[r], LabelKey(row.label), nullptr};
      d->labels[r] = {12, (int16_t)(y + 2), 0, row.label, nullptr};
      d->rowY[r] = (int16_t)(y + 2);
      y += 18;
    } else {
      c = {12, (int16_t)y, 0, 0, 4, CheckBox, nullptr, &d->checks[r], LabelKey(row.label), nullptr};
      d->labels[r] = {26, (int16_t)y, 0, row.label, nullptr};
      d->rowY[r] = (int16_t)y;
      y += 14;
    }
  }
  d->controls[0] = {116, (int16_t)y, 95, -1, 4, Button, "CANCEL", nullptr, 27, nullptr};
  d->controls[1] = {10, (int16_t)y, 95, -1, 4, Button, d->action, nullptr, 13, nullptr};
  for (int i = 0; i < 1 + count; ++i) d->controls[i].next = &d->controls[i + 1];
  // The labels in one chain: each row's, then its buttons' texts.
  WindowLabel* last = nullptr;
  for (int r = 0; r < count; ++r) {
    if (last) last->next = &d->labels[r];
    last = &d->labels[r];
    for (int j = 0; j < EFFECT_ROW_CHOICES && d->rows[r].choices[j]; ++j) {
      last->next = &d->choiceLabels[r][j];
      last = last->next;
    }
  }
  d->height = y + 15;
  d->built = true;
}

int32_t RowValue(const EffectDialog& d, int r) {
  const EffectRow& row = d.rows[r];
  if (IsSlider(row)) return SliderValue(d, r);
  if (IsRadio(row)) return d.radios[r].selected;
  if (IsField(row)) {
    // Digits only; more than fit in 32 bits read as the largest.
    int64_t v = 0;
    for (const char* c = d.fieldText[r]; *c >= '0' && *c <= '9'; ++c) v = std::min<int64_t>(v * 10 + (*c - '0'), INT32_MAX);
    return (int32_t)v;
  }
  return d.checks[r];
}

void DrawRowReadouts(EffectDialog* d, int r) {
  if (!d->window || r < 0 || r >= d->rowCount || !IsSlider(d->rows[r])) return;
  char first[16] = "", second[16] = "";
  d->rows[r].texts(SliderValue(*d, r), first, second);
  const int x = d->window->x, y = d->window->y + d->rowY[r];
  // The readouts sit at 72 and 138, or right of a label too long for that.
  const int a = std::max(72, 12 + 8 * (int)std::strlen(d->rows[r].label) + 8);
  const int b = std::max(138, a + 66);
  MouseHide();
  setfillstyle(SOLID_FILL, 2);
  bar(x + a, y, x + a + 64, y + 8);
  bar(x + b, y, x + std::min(b + 64, 210), y + 8);
  setcolor(0);
  outtextxy(x + a, y, first);
  outtextxy(x + b, y, second);
  MouseShow();
}

void OnDialogChange(int control) {
  if (openDialog) DrawRowReadouts(openDialog, control - 3);
}

}  // namespace

int RunEffectDialog(EffectDialog* d, int (*accept)(const EffectDialog&)) {
  if (!d->built) BuildDialog(d);
  for (int r = 0; r < d->rowCount; ++r) {
    const EffectRow& row = d->rows[r];
    if (IsSlider(row))
      d->bars[r].value = row.step > 0 ? (long double)((row.value - row.low) / row.step) : 0;
    else if (IsRadio(row))
      d->radios[r].selected = (int16_t)row.value;
    else if (IsField(row))
      std::snprintf(d->fieldText[r], sizeof d->fieldText[r], "%ld", (long)row.value);
    else
      d->checks[r] = row.value ? 1 : 0;
  }
  // Without a saved background the view's redraw must cover the dialog: a
  // tall one moves up to stay inside the waveform area.
  const int y = std::max((int)WAVE_TOP, std::min(123, (int)WAVE_BOTTOM - d->height));
  d->window = OpenWindow(-1, y, 220, d->height, 0, d->title, d->controls, d->labels, nullptr);
  if (!d->window) return 0;
  openDialog = d;
  MouseSetRange(d->window->x, d->window->y, d->window->x + d->window->width,
                d->window->y + d->window->height);
  for (int r = 0; r < d->rowCount; ++r) DrawRowReadouts(d, r);
  int result;
  for (;;) {
    PollKey();
    result = RunEventLoop(d->window, OnDialogChange);
    if (result == 1) break;
    if (result == 2) {
      // CANCEL keeps the values the dialog opened with; so does a refusal.
      int32_t before[EFFECT_DIALOG_ROWS];
      for (int r = 0; r < d->rowCount; ++r) {
        before[r] = d->rows[r].value;
        d->rows[r].value = RowValue(*d, r);
      }
      if (!accept || accept(*d)) break;
      for (int r = 0; r < d->rowCount; ++r) d->rows[r].value = before[r];
      MouseSetRange(d->window->x, d->window->y, d->window->x + d->window->width,
                    d->window->y + d->window->height);
      continue;
    }
    // Paging moves a slider without the change call.
    if (result >= 3) DrawRowReadouts(d, result - 3);
  }
  CloseWindow(d->window);
  d->window = nullptr;
  openDialog = nullptr;
  MouseSetRange(0, 0, 640, 394);
  return result == 2;
}

void GainTexts(int32_t percent, char first[16], char second[16]) {
  std::snprintf(first, 16, "%3ld %%", (long)percent);
  if (percent <= 0) std::snprintf(second, 16, "-inf dB");
  else std::snprintf(second, 16, "%+.1f dB", 20.0 * std::log10(percent / 100.0));
}
