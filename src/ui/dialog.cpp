/*
 * Turns a table of rows into a working window and brings the user's choices back into that table.
 * BuildDialog lays out the records inside Dialog once. RunDialog then loads the row values into
 * those records on each run, opens the window and loops over its events, and RowValue reads the
 * records back when the action button is chosen. Controls are stored as CANCEL, action, then the
 * rows, while event results and change calls count from 1, so row r is control 2 + r in the array
 * and 3 + r in an event.
 */
#include "ui/dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/graphics.h"
#include "platform/pc.h"
#include "ui/draw.h"
#include "ui/input.h"
#include "ui/textedit.h"

namespace {

// Set only while RunDialog has its window open, because the change callback receives a control
// number and no dialog.
Dialog* openDialog = nullptr;

// A row's kind is tested in the order slider, radio, field, with check box as the remainder;
// BuildDialog, RowValue and RunDialog must keep the same order to agree on a row.
bool IsSlider(const DialogRow& row) { return row.texts != nullptr; }
bool IsRadio(const DialogRow& row) { return row.choices[0] != nullptr; }
bool IsField(const DialogRow& row) { return row.digits > 0; }

// The key of a label's "@" letter, lower case; NO_HOTKEY without one.
int16_t LabelKey(const char* label) {
  const char* at = label ? std::strchr(label, '@') : nullptr;
  if (!at || !at[1]) return NO_HOTKEY;
  const char c = at[1];
  return (int16_t)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}
// Whole steps only: low 0, high 10, step 3 gives 3 steps, so the slider ends at 9. A step of 0 or
// less gives 0 instead of dividing by it.
int32_t Steps(const DialogRow& row) { return row.step > 0 ? (row.high - row.low) / row.step : 0; }

int32_t SliderValue(const Dialog& d, int r) {
  const DialogRow& row = d.rows[r];
  // The bar holds a fractional number of steps, not a row value. With low 10 and step 5, a bar at
  // 2.6 rounds to step 3 and reads 25, if high allows it.
  const int32_t k = std::clamp((int32_t)(d.bars[r].value + 0.5L), (int32_t)0, Steps(row));
  return row.low + k * row.step;
}

void BuildDialog(Dialog* d) {
  int y = 20;
  const int count = std::min(d->rowCount, (int)DIALOG_ROWS);
  for (int r = 0; r < count; ++r) {
    const DialogRow& row = d->rows[r];
    Control& c = d->controls[2 + r];
    if (IsSlider(row)) {
      // The page is counted in steps as well: 100 steps and no page of its own give 12, and short
      // ranges still get 1.
      const long double page = row.page > 0 ? row.page : std::max<int32_t>(1, Steps(row) / 8);
      d->bars[r] = {0, 1, 200, 10, page, Steps(row) + page, 0, 0, 0, 0};
      c = {10, (int16_t)y, 200, 10, 0, ScrollBar, nullptr, &d->bars[r], NO_HOTKEY, nullptr};
      d->labels[r] = {12, (int16_t)(y + 14), 0, row.label, nullptr};
      d->rowY[r] = (int16_t)(y + 14);
      y += 30;
    } else if (IsRadio(row)) {
      // The label, and the buttons 100 pixels apart under it, each with its text.
      int count = 0;
      while (count < DIALOG_ROW_CHOICES && row.choices[count]) ++count;
      d->radios[r] = {0, (int16_t)count, 92, 1};
      c = {12, (int16_t)(y + 11), 0, 0, 4, RadioGroup, nullptr, &d->radios[r], NO_HOTKEY, nullptr};
      d->labels[r] = {12, (int16_t)y, 0, row.label, nullptr};
      for (int j = 0; j < count; ++j)
        d->choiceLabels[r][j] = {(int16_t)(25 + 100 * j), (int16_t)(y + 12), 0, row.choices[j], nullptr};
      d->rowY[r] = (int16_t)y;
      y += 26;
    } else if (IsField(row)) {
      // Ten digits and the terminator fit the 12 bytes of fieldText.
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
  // Links count + 2 controls with count + 1 pointers; the last one's next stays null and ends the
  // chain.
  for (int i = 0; i < 1 + count; ++i) d->controls[i].next = &d->controls[i + 1];
  // The labels in one chain: each row's, then its buttons' texts.
  WindowLabel* last = nullptr;
  for (int r = 0; r < count; ++r) {
    if (last) last->next = &d->labels[r];
    last = &d->labels[r];
    for (int j = 0; j < DIALOG_ROW_CHOICES && d->rows[r].choices[j]; ++j) {
      last->next = &d->choiceLabels[r][j];
      last = last->next;
    }
  }
  d->height = y + 15;
  // Later runs skip the layout, so a changed label, range or digit count no longer reaches the
  // records, while a changed value does.
  d->built = true;
}

int32_t RowValue(const Dialog& d, int r) {
  const DialogRow& row = d.rows[r];
  if (IsSlider(row)) return SliderValue(d, r);
  if (IsRadio(row)) return d.radios[r].selected;
  if (IsField(row)) {
    // Digits only; more than fit in 32 bits read as the largest.
    int64_t v = 0;
    // The cap is applied after each digit, so the 64-bit sum cannot overflow: "9999999999" reads
    // as 2147483647. An empty field reads as 0.
    for (const char* c = d.fieldText[r]; *c >= '0' && *c <= '9'; ++c) v = std::min<int64_t>(v * 10 + (*c - '0'), INT32_MAX);
    return (int32_t)v;
  }
  return d.checks[r];
}

void DrawRowReadouts(Dialog* d, int r) {
  // The two buttons arrive here as rows -2 and -1 and are dropped with the rows that have no
  // readouts.
  if (!d->window || r < 0 || r >= d->rowCount || !IsSlider(d->rows[r])) return;
  const DialogRow& row = d->rows[r];
  char first[16] = "", second[16] = "";
  row.texts(SliderValue(*d, r), first, second);
  const int x = d->window->x, y = d->window->y + d->rowY[r];
  // The readouts sit at 72 and 138, or right of a label too long for that.
  const int a = row.readoutX > 0 ? row.readoutX : std::max(72, 12 + 8 * (int)std::strlen(row.label) + 8);
  // A 10-letter label puts the first readout at 100 and the second at 166, just clear of a box of
  // the default width.
  const int b = std::max(138, a + 66);
  MouseHide();
  setfillstyle(SOLID_FILL, UI_FACE);
  // The boxes are repainted first, or the tail of a longer old readout would stay visible.
  bar(x + a, y, x + a + row.readoutWidth, y + 8);
  bar(x + b, y, x + std::min(b + row.readoutWidth, 210), y + 8);
  setcolor(UI_BLACK);
  outtextxy(x + a, y, first);
  outtextxy(x + b, y, second);
  MouseShow();
}

void OnDialogChange(int control) {
  if (openDialog) DrawRowReadouts(openDialog, control - 3);
}

}  // namespace

int RunDialog(Dialog* d, int areaTop, int areaBottom, int (*accept)(const Dialog&)) {
  // Taken before BuildDialog sets the flag: even a dialog that keeps its sliders must load them
  // from the rows once.
  const bool first = !d->built;
  if (first) BuildDialog(d);
  for (int r = 0; r < d->rowCount; ++r) {
    const DialogRow& row = d->rows[r];
    if (IsSlider(row) && d->keepsSliders && !first)
      continue;
    else if (IsSlider(row))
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
  const int y = std::max(areaTop, std::min(123, areaBottom - d->height));
  d->window = OpenWindow(-1, y, 220, d->height, 0, d->title, d->controls, d->labels, nullptr);
  // A window that fails to open looks like CANCEL to the caller, with the row values untouched.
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
      int32_t before[DIALOG_ROWS];
      // Every row is updated before accept runs, so it can judge the values together. After a
      // refusal only the table is rolled back; the controls still show what the user entered.
      for (int r = 0; r < d->rowCount; ++r) {
        before[r] = d->rows[r].value;
        d->rows[r].value = RowValue(*d, r);
      }
      if (!accept || accept(*d)) break;
      for (int r = 0; r < d->rowCount; ++r) d->rows[r].value = before[r];
      // Whatever accept showed may have changed the pointer's range.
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
  // The earlier range is not saved; this fixed one applies after every dialog.
  MouseSetRange(0, 0, 640, 394);
  return result == 2;
}

