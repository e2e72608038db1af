// The one dialog builder: a window of rows (sliders with readouts, check
// boxes, radio buttons, number fields) over CANCEL and an action button,
// laid out from a table of rows and run until one of the two is chosen.
#pragma once
#include <cstdint>

#include "ui/control.h"
#include "ui/scrollbar.h"
#include "ui/window.h"

enum : int { DIALOG_ROWS = 6 };

enum : int { DIALOG_ROW_CHOICES = 3 };

// One row of a dialog: a slider over low, low + step, ... high with a label
// and two readouts, or (texts null, low 0, high 1) a check box with a label.
// With choices, a row of radio buttons under its label (value: the chosen
// one, from 0); with digits, a number field of that many digits right of its
// label (value: the number typed; the dialog's accept check judges it). A
// check box's or a field's label may mark a hot key with "@".
struct DialogRow {
  const char* label;
  int32_t low, high, step;
  int32_t value;     // the current value, kept from one use to the next
  // The two readouts of a slider for a value, drawn in colour 0 on colour-2
  // boxes at x 72 and 138 of its label row (further right when the label is
  // too long for that); second may stay empty.
  void (*texts)(int32_t value, char first[16], char second[16]);
  const char* choices[DIALOG_ROW_CHOICES] = {};   // radio buttons' labels, unused ones null
  int digits = 0;
  int32_t page = 0;      // a slider's paging step; 0: an eighth of its range
  int16_t readoutX = 0;  // the first readout's x; 0: 72, or right of a long label
  int16_t readoutWidth = 64;   // the width of each readout's box
};

// Centred on the screen at y 123 (higher when it is too tall to end inside
// the area it is run in), width 220, the rows top down (a slider and its
// label row, or a check box), "CANCEL" (Escape) and the action button
// (Enter) at the bottom. The toolkit's records live inside and are built at
// the first use.
struct Dialog {
  const char* title;
  const char* action;   // " SET ", "RAMP", ...
  int rowCount;
  DialogRow rows[DIALOG_ROWS];
  // The sliders open where the last use left them (a thumb drag's fraction
  // and a CANCEL's move included) rather than at their rows' values.
  bool keepsSliders = false;

  // Built at the first use; a scroll bar's first draw moves it for good.
  bool built = false;
  int height = 0;
  int16_t rowY[DIALOG_ROWS] = {};   // each row's label line
  ScrollBarData bars[DIALOG_ROWS] = {};
  Control controls[2 + DIALOG_ROWS] = {};   // CANCEL, the action, the rows
  WindowLabel labels[DIALOG_ROWS] = {};
  unsigned char checks[DIALOG_ROWS] = {};
  ScreenWindow* window = nullptr;          // while open
  RadioData radios[DIALOG_ROWS] = {};
  WindowLabel choiceLabels[DIALOG_ROWS][DIALOG_ROW_CHOICES] = {};
  FieldData fields[DIALOG_ROWS] = {};
  char fieldText[DIALOG_ROWS][12] = {};
};

// Runs the dialog, its bottom edge kept at most at areaBottom and its top
// at least at areaTop: 1 for the action (values in rows[].value), 0 for
// CANCEL (the values as they were).
// The pointer stays inside the dialog while it is open. When accept is
// given, the action first hands it the dialog with the new values: when it
// gives 0 (after saying why in a message box), the dialog stays open and
// the values are as they were.
int RunDialog(Dialog* dialog, int areaTop, int areaBottom, int (*accept)(const Dialog&) = nullptr);
