// The main screen's objects that the floors below the shell read and change:
// the two permanent windows, the control panel's controls and sliders, the
// scroll bar under the waveform, the mouse cursor shapes and the scope's row
// table. The shell defines and builds them (app/screen_tables.cpp,
// app/cursors.cpp); they live for the whole run.
#pragma once
#include <cstdint>
#include "ui/ui.h"

// ---- windows --------------------------------------------------------------
extern ScreenWindow* MainWindow;
extern ScreenWindow* ControlWindow;

// Control numbers of the ControlWindow, as RunEventLoop reports them.
enum : int {
  CTL_STOP = 1, CTL_PLAY_VIEW = 2, CTL_PLAY_BLOCK = 3, CTL_SAMPLE = 4,
  CTL_ZOOM_BLOCK = 5, CTL_PREVIOUS = 6, CTL_SHOW_ALL = 7, CTL_ZOOM_OUT = 8,
  CTL_ZOOM_IN = 9, CTL_BLOCK_ALL = 10, CTL_CUT = 11, CTL_COPY = 12,
  CTL_PASTE = 13, CTL_LOOP = 14, CTL_HOLD = 15, CTL_RECALL = 16,
  CTL_FREQUENCY = 17, CTL_BALANCE = 18, CTL_VOLUME = 19, CTL_FREQ_ENTRY = 20,
  CTL_FREQ_PRESET = 21, CTL_TRIM = 22, CTL_CLEAR_MARK = 23, CTL_PLAY_ALL = 24,
  CTL_PLAY_LOOP = 25,
  CONTROL_COUNT = 25,
};

extern Control ControlPanel[CONTROL_COUNT];      // index = control number - 1
extern WindowLabel ControlLabels[15];
extern ScrollBarData FrequencySlider, BalanceSlider, VolumeSlider;
extern char FrequencyText[6];                     // the frequency entry's buffer
extern RadioData FrequencyPreset;                 // 0 Cus, 1 110, 2 220, 3 441, 4 S
extern unsigned char LoopCheck;                   // the "Loop:" check box

// The MainWindow's one control: the scroll bar under the waveform.
extern Control MainControls[1];
extern ScrollBarData ViewScroll;

// The Edit menu's "Freehand drawing" check mark, set or cleared.
void SetFreehandCheck(int on);

// ---- cursors and the scope's rows ------------------------------------------
extern CursorShape ArrowCursor, BusyCursor, DrawCursor, MarkCursor;
extern CursorShape PlayCursor[3];
extern int16_t ScopeTable[256];     // screen row of sample value v at index v + 128
