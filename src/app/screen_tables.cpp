// The main screen as data: the ControlWindow's 25 controls and 15 texts, the
// MainWindow's scroll bar and the menu bar with its five menus, each entry a
// row with its condition and command. Rows are in
// the order the event loop numbers them, so a control's number is its row.
#include "app/screen.h"
#include "app/app.h"
#include "app/settings.h"
#include "edit/block_ops.h"
#include "effects/effects.h"
#include "effects/loop_window.h"
#include "expr/evaluator.h"
#include "files/file_commands.h"
#include "ui/chain.h"
#include "workspace/info.h"

// Describes the main screen as static arrays that the toolkit walks as linked lists. The arrays
// start out unlinked: LinkScreenTables sets the `next` pointers, and BuildMainScreen calls it
// before it hands the tables to OpenWindow. Sliders, fields and check boxes keep their state in
// the objects defined here, and the control rows only point at them. A menu entry lives inside a
// MenuRow, so the toolkit follows the `item` parts while the condition, command, flags and undo
// step are found through MainMenuTables by menu and row. The order of rows is therefore part of
// the interface and not just layout.
ScreenWindow* MainWindow = nullptr;
ScreenWindow* ControlWindow = nullptr;

// Sliders: value, horizontal, track width, track height, visible, total.
// A value runs 0 ... total - visible.
ScrollBarData FrequencySlider = {22050, 1, 130, 10, 3200, 47300, 0, 0, 0, 0};   // 0 ... 44100 Hz
ScrollBarData BalanceSlider = {8, 1, 130, 10, 1, 15, 0, 0, 0, 0};              // 0 ... 14
// The largest value is total minus visible, here 52 - 4 = 48. Changing the visible part, which is
// the thumb's share of the track, moves the upper limit as well unless the total changes with it.
ScrollBarData VolumeSlider = {36, 1, 130, 10, 4, 52, 0, 0, 0, 0};              // 0 ... 48
// Visible and total both being 1 gives the range 0 ... 0, so the bar has nowhere to go until the
// view sets real figures.
ScrollBarData ViewScroll = {0, 1, 618, 12, 1, 1, 0, 0, 0, 0};

// Five digits and the terminator, matching the limit of 5 in frequencyField; a longer field needs
// a longer buffer. The starting text, the slider's 22050 and preset 2 (counted from 0, the one
// labelled "220") say the same thing and have to be changed together.
char FrequencyText[6] = "22050";
static FieldData frequencyField = {5, INPUT_DIGITS};
RadioData FrequencyPreset = {2, 5, 28, 1};
unsigned char LoopCheck = 0;

// Any non-null data pointer on a button is the right-click marker.
static char rightClick = 1;
#define R (&rightClick)
#define NK NO_HOTKEY

// New controls go at the end, wherever they sit on the screen: Trim is row 22 although it belongs
// under Paste, because a row put in the middle would renumber all the controls after it. A height
// of -1 leaves the button's size to the toolkit. The data pointer means different things by kind:
// state for sliders, boxes, fields and radios, but on a button merely the right-click marker.
Control ControlPanel[CONTROL_COUNT] = {
  // x    y   width h  colour kind         text          data              key
  {25, 30, 80, -1, 4, Button, "@Stop", nullptr, 's', nullptr},                 // 1
  {67, 44, 38, -1, 4, Button, "@View", R, 'v', nullptr},                       // 2
  {25, 58, 38, -1, 4, Button, "@Blk", R, 'b', nullptr},                        // 3
  {25, 72, 80, -1, 4, Button, "Sam@ple", nullptr, 'p', nullptr},               // 4
  {140, 30, 80, -1, 4, Button, "@Zoom Block", nullptr, 'z', nullptr},          // 5
  {140, 44, 80, -1, 4, Button, "Previo@us", nullptr, 'u', nullptr},            // 6
  {140, 58, 80, -1, 4, Button, "Sho@w All", nullptr, 'w', nullptr},            // 7
  {204, 72, 16, -1, 4, Button, "@-", nullptr, '-', nullptr},                   // 8
  {140, 72, 16, -1, 4, Button, "@+", nullptr, '+', nullptr},                   // 9
  {370, 58, 80, -1, 4, Button, "B@lock All", nullptr, 'l', nullptr},           // 10
  {255, 30, 80, -1, 4, Button, "@Cut", R, 'c', nullptr},                       // 11
  {255, 44, 80, -1, 4, Button, "Cop@y", R, 'y', nullptr},                      // 12
  {255, 58, 80, -1, 4, Button, "Pas@te", R, 't', nullptr},                     // 13
  {440, 73, 0, 0, 0, CheckBox, nullptr, &LoopCheck, NK, nullptr},              // 14
  {370, 30, 80, -1, 4, Button, "@Hold", nullptr, 'h', nullptr},                // 15
  {370, 44, 80, -1, 4, Button, "@Recall", nullptr, 'r', nullptr},              // 16
  {485, 68, 130, 0, 0, ScrollBar, nullptr, &FrequencySlider, NK, nullptr},     // 17
  {485, 44, 130, 0, 0, ScrollBar, nullptr, &BalanceSlider, NK, nullptr},       // 18
  {485, 22, 130, 0, 0, ScrollBar, nullptr, &VolumeSlider, NK, nullptr},        // 19
  {553, 56, 0, 0, 2, TextField, FrequencyText, &frequencyField, NK, nullptr},  // 20
  {470, 81, 10, 0, 0, RadioGroup, nullptr, &FrequencyPreset, NK, nullptr},     // 21
  {255, 72, 80, -1, 4, Button, "Tri@m", nullptr, 'm', nullptr},                // 22
  {370, 72, 12, -1, 4, Button, "C", nullptr, 27, nullptr},                     // 23
  {25, 44, 38, -1, 4, Button, "@All", R, 'a', nullptr},                        // 24
  {67, 58, 38, -1, 4, Button, "L@oop", R, 'o', nullptr},                       // 25
};
#undef R

// Labels are not tied to the controls they describe, so moving a control means moving its text
// too. The five preset names, for example, start at 482 and step by about 36 to follow the radio
// buttons that start at 470.
WindowLabel ControlLabels[15] = {
  {22, 18, 5, "Sound In/Out", nullptr}, {166, 18, 5, "View", nullptr}, {281, 18, 5, "Edit", nullptr},
  {393, 18, 5, "Other", nullptr},       {485, 13, 5, "Volume:", nullptr}, {485, 36, 5, "Balance:", nullptr},
  {485, 58, 5, "Freq:", nullptr},       {399, 74, 5, "Loop:", nullptr},   {169, 74, 5, "10%", nullptr},
  {600, 58, 5, "Hz", nullptr},          {482, 82, 5, "Cus", nullptr},     {517, 82, 5, "110", nullptr},
  {554, 82, 5, "220", nullptr},         {590, 82, 5, "441", nullptr},     {626, 82, 5, "S", nullptr},
};

// The width and height repeat the track size in ViewScroll, 618 by 12. LinkScreenTables leaves
// this table out, since a single control whose `next` is already null is a complete list; a second
// row would have to be chained there.
Control MainControls[1] = {
  {10, 276, 618, 12, 0, ScrollBar, nullptr, &ViewScroll, NK, nullptr},
};

// ---- menus ------------------------------------------------------------------
#define SEP "\xFF"

// A writable array and not a string literal, because SetFreehandCheck overwrites its first byte in
// place.
char FreehandLabel[] = "  @Freehand drawing";
// The menu rows point straight at these buffers, so RelabelExpressionMenu can change the text
// without touching the rows or their links.
char ExpressionLabels[10][EXPR_LABEL_BYTES] = {
  "@0", "@1", "@2", "@3", "@4", "@5", "@6", "@7", "@8", "@9",
};

// A row: the entry {label, hot key}, the condition, the command, the flags,
// and the undo step the command takes.
// An entry's index is its row's place in its menu; a new entry is one row.
#define SEP_ROW {{SEP, NK, nullptr}, nullptr, nullptr, 0, SHAPE_NONE}
#define REFRESH MENU_REFRESHES

// The menu's editing entries neither stop playback (Mix excepted) nor look
// at the mouse button.
static MenuRow fileRows[] = {
  {{"@Clear", 'c', nullptr}, NewAllowed, NewSample, 0, SHAPE_WHOLE},
  SEP_ROW,
  {{"@Load...", 'l', nullptr}, LoadAllowed, LoadFile, 0, SHAPE_WHOLE},
  {{"@Save", 's', nullptr}, nullptr, SaveFile, 0, SHAPE_NONE},
  {{"Save @as...", 'a', nullptr}, nullptr, SaveFileAs, 0, SHAPE_NONE},
  SEP_ROW,
  {{"@Delete file... ", 'd', nullptr}, nullptr, DeleteFile, 0, SHAPE_NONE},
  SEP_ROW,
  {{"S@ettings... ", 'e', nullptr}, nullptr, SettingsDialog, 0, SHAPE_NONE},
  SEP_ROW,
  {{"@Quit", 'q', nullptr}, QuitAllowed, nullptr, MENU_QUITS, SHAPE_NONE},
};

// The step must match what the command does to the sample. Copy needs a mark like Cut, but it
// declares no undo step and no refresh, while Cut, Erase and Zero declare both. Undo and Redo
// declare none, as they move through steps already taken.
static MenuRow editRows[] = {
  {{FreehandLabel, 'f', nullptr}, nullptr, ToggleFreehand, 0, SHAPE_NONE},
  SEP_ROW,
  {{"@Cut block", 'c', nullptr}, NeedsMark, CutBlock, REFRESH, SHAPE_BLOCK},
  {{"C@opy block", 'o', nullptr}, NeedsMark, CopyBlock, 0, SHAPE_NONE},
  {{"@Paste block", 'p', nullptr}, NeedsInsertPlace, PasteBuffer, REFRESH, SHAPE_INSERT},
  {{"Cle@ar buffer", 'a', nullptr}, nullptr, ClearBuffer, 0, SHAPE_NONE},
  SEP_ROW,
  {{"@Load into buffer... ", 'l', nullptr}, nullptr, LoadIntoBuffer, 0, SHAPE_NONE},
  SEP_ROW,
  {{"@Erase block", 'e', nullptr}, NeedsMark, EraseBlock, REFRESH, SHAPE_BLOCK},
  {{"@Zero block", 'z', nullptr}, NeedsMark, ZeroBlock, REFRESH, SHAPE_BLOCK},
  {{"@Paste zero... ", 'p', nullptr}, NeedsInsertPlace, InsertZero, REFRESH, SHAPE_INSERT},
  {{"@Save block... ", 's', nullptr}, NeedsInsertPlace, SaveBlock, 0, SHAPE_NONE},
  SEP_ROW,
  {{"@Mix with buffer", 'p', nullptr}, NeedsInsertPlace, MixBuffer, MENU_STOPS | REFRESH, SHAPE_MIX},
  SEP_ROW,
  {{"@Undo", 'u', nullptr}, nullptr, UndoCommand, 0, SHAPE_NONE},
  {{"@Redo", 'r', nullptr}, nullptr, RedoCommand, 0, SHAPE_NONE},
  {{"Loop @workbench...", 'w', nullptr}, nullptr, LoopWorkbench, 0, SHAPE_WHOLE},
};

// No row here has a condition or a flag, so checks and redrawing are left to the commands.
// Backward has a step of its own because reversing the same range again restores it; Find peak and
// the expression window take none.
static MenuRow effectsRows[] = {
  {{"@Echo...", 'e', nullptr}, nullptr, EffectEcho, 0, SHAPE_EFFECT},
  SEP_ROW,
  {{"@Backward", 'b', nullptr}, nullptr, EffectBackward, 0, SHAPE_REVERSE},
  {{"@Invert", 'i', nullptr}, nullptr, EffectInvert, 0, SHAPE_EFFECT},
  SEP_ROW,
  {{"@Ramp volume...", 'r', nullptr}, nullptr, EffectRampVolume, 0, SHAPE_EFFECT},
  {{"@Set volume...", 's', nullptr}, nullptr, EffectSetVolume, 0, SHAPE_EFFECT},
  {{"@Maximise volume ", 'm', nullptr}, nullptr, EffectMaximiseVolume, 0, SHAPE_EFFECT},
  SEP_ROW,
  {{"Resi@ze Sample...", 'z', nullptr}, nullptr, EffectResize, 0, SHAPE_EFFECT},
  {{"Set @DC offset... ", 'd', nullptr}, nullptr, EffectDcOffset, 0, SHAPE_EFFECT},
  SEP_ROW,
  {{"@Low pass filter", 'l', nullptr}, nullptr, EffectLowPass, 0, SHAPE_EFFECT},
  {{"@High pass filter", 'h', nullptr}, nullptr, EffectHighPass, 0, SHAPE_EFFECT},
  {{"@Noise gate...", 'n', nullptr}, nullptr, EffectNoiseGate, 0, SHAPE_EFFECT},
  {{"@Find peak", 'f', nullptr}, nullptr, EffectFindPeak, 0, SHAPE_NONE},
  SEP_ROW,
  {{"@Pitch...", 'p', nullptr}, nullptr, EffectPitch, 0, SHAPE_EFFECT},
  {{"Fl@ange...", 'a', nullptr}, nullptr, EffectFlange, 0, SHAPE_EFFECT},
  {{"Phase shif@t...", 't', nullptr}, nullptr, EffectPhaseShift, 0, SHAPE_EFFECT},
  SEP_ROW,
  {{"E@xpression...", 'x', nullptr}, nullptr, OpenEvaluatorWindow, 0, SHAPE_NONE},
};

// A row's command takes no arguments, so the slot number is built into a separate function for
// each slot.
template <int N>
static void RunSlot() { RunExpressionSlot(N); }
// The hot key is the slot's digit: SLOT_ROW(3) gives '0' + 3, which is '3', the same character
// that "@" marks in its label.
#define SLOT_ROW(n) {{ExpressionLabels[n], '0' + n, nullptr}, nullptr, RunSlot<n>, 0, SHAPE_CALCULATE}

static MenuRow expressionRows[10] = {
  SLOT_ROW(0), SLOT_ROW(1), SLOT_ROW(2), SLOT_ROW(3), SLOT_ROW(4),
  SLOT_ROW(5), SLOT_ROW(6), SLOT_ROW(7), SLOT_ROW(8), SLOT_ROW(9),
};
#undef SLOT_ROW

static MenuRow infoRows[] = {
  {{"@Sample", 's', nullptr}, nullptr, SampleInfo, 0, SHAPE_NONE},
  {{"@Program", 'p', nullptr}, nullptr, ProgramInfo, 0, SHAPE_NONE},
};
#undef REFRESH
#undef SEP_ROW
#undef SEP
#undef NK

// The array comes in by reference so that its length is deduced: a row added to a menu is counted
// without any number to update.
template <size_t N>
static constexpr MenuTable TableOf(MenuRow (&rows)[N]) {
  return {rows, (int)N};
}

// The order here, in MainMenus and in the MENU_* numbers must agree, since the same menu number
// picks the displayed list and the row that holds its command.
const MenuTable MainMenuTables[5] = {
  TableOf(fileRows), TableOf(editRows), TableOf(effectsRows), TableOf(expressionRows), TableOf(infoRows),
};

// Each menu points at the `item` of its first row; the rest of the list is reached through `next`.
// The zeros are layout fields that the toolkit fills in.
Menu MainMenus[5] = {
  {"@File", &fileRows[0].item, 'f', nullptr, 0, 0, 0},
  {"Ed@it", &editRows[0].item, 'i', nullptr, 0, 0, 0},
  {"@Effects", &effectsRows[0].item, 'e', nullptr, 0, 0, 0},
  {"E@xpressions", &expressionRows[0].item, 'x', nullptr, 0, 0, 0},
  {"I@nfo", &infoRows[0].item, 'n', nullptr, 0, 0, 0},
};

MenuBar MainMenuBar = {11, 14, 0, 0, nullptr, MainMenus};

// Links the items across whole rows, as they are not adjacent in memory. The table must have at
// least one row, because the last one is written unconditionally. For the two Info rows the loop
// runs once, linking row 0 to row 1, and row 1 then gets the null that ends the list.
static void Chain(const MenuTable& t) {
  for (int i = 0; i + 1 < t.count; ++i) t.rows[i].item.next = &t.rows[i + 1].item;
  t.rows[t.count - 1].item.next = nullptr;
}

// Must run before a window or menu uses the tables, or each list would end after its first
// element. The menu tables are const, but the rows they point to are not, so the links can be
// written through them.
void LinkScreenTables() {
  Chain(ControlPanel);
  Chain(ControlLabels);
  for (const MenuTable& t : MainMenuTables) Chain(t);
  Chain(MainMenus);
}

// Only the mark's byte changes, so the label keeps its length and the hot letter its place.
void SetFreehandCheck(int on) {
  FreehandLabel[0] = on ? (char)0xFB : ' ';
}
