// The main screen's static objects: the two permanent windows, their control
// and label tables, the menu bar, the mouse cursor shapes and the scope's row
// table. Everything here lives for the whole run; the toolkit writes its
// computed fields (button sizes, scroll-bar geometry, menu layout) back into
// these tables.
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

// ---- menus ----------------------------------------------------------------
enum : int { MENU_FILE = 0, MENU_EDIT = 1, MENU_EFFECTS = 2, MENU_EXPRESSIONS = 3, MENU_INFO = 4 };
extern MenuBar MainMenuBar;
extern Menu MainMenus[5];

// One menu entry: what the toolkit shows (label, "@" marking the hot letter,
// and hot key; `next` is linked by LinkScreenTables), the condition asked
// before the command (null: none; 0: the entry stops, the condition having
// said why) and the command (null: nothing, as for separators).
enum : uint8_t {
  MENU_STOPS = 1,       // playback stopped before the condition
  MENU_REFRESHES = 2,   // the view drawn again after the command
  MENU_QUITS = 4,       // the editor ends once the condition holds
};
struct MenuRow {
  MenuItem item;
  int (*condition)();
  void (*command)();
  uint8_t flags;
};
// A menu's rows in the order it shows them: an entry's index is its row.
struct MenuTable {
  MenuRow* rows;
  int count;
};
extern const MenuTable MainMenuTables[5];   // by MENU_*
// "  @Freehand drawing": its first byte is the check mark (0xFB or a blank).
extern char FreehandLabel[];
// The Expressions menu's labels "@n name", rewritten when the slots change.
enum : int { EXPR_LABEL_BYTES = 13 };
extern char ExpressionLabels[10][EXPR_LABEL_BYTES];
void SetFreehandCheck(int on);

// Chains the static tables into the lists the toolkit walks. Idempotent.
void LinkScreenTables();

// ---- cursors and the scope's rows ----------------------------------------
extern CursorShape ArrowCursor, BusyCursor, DrawCursor, MarkCursor;
extern CursorShape PlayCursor[3];
extern int16_t ScopeTable[256];     // screen row of sample value v at index v + 128

// One 16 x 16 picture, row 0 first: '0' transparent, '1' black, '2' white,
// '3' inverted. Returns 0 for a malformed picture.
int CursorFromPicture(const char* const rows[16], CursorShape* shape);
void BuildCursors();
void FillScopeTable();
