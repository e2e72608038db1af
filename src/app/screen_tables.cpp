// The main screen as data: the ControlWindow's 25 controls and 15 texts, the
// MainWindow's scroll bar and the menu bar with its five menus. Rows are in
// the order the event loop numbers them, so a control's number is its row.
#include "app/screen.h"
#include <cstdio>
#include <cstring>

ScreenWindow* MainWindow = nullptr;
ScreenWindow* ControlWindow = nullptr;

// Sliders: value, horizontal, track width, track height, visible, total.
// A value runs 0 ... total - visible.
ScrollBarData FrequencySlider = {22050, 1, 130, 10, 3200, 47300, 0, 0, 0, 0};   // 0 ... 44100 Hz
ScrollBarData BalanceSlider = {8, 1, 130, 10, 1, 15, 0, 0, 0, 0};              // 0 ... 14
ScrollBarData VolumeSlider = {36, 1, 130, 10, 4, 52, 0, 0, 0, 0};              // 0 ... 48
ScrollBarData ViewScroll = {0, 1, 618, 12, 1, 1, 0, 0, 0, 0};

char FrequencyText[6] = "22050";
static FieldData frequencyField = {5, INPUT_DIGITS};
RadioData FrequencyPreset = {2, 5, 28, 1};
unsigned char LoopCheck = 0;

// Any non-null data pointer on a button is the right-click marker.
static char rightClick = 1;
#define R (&rightClick)
#define NK NO_HOTKEY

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

WindowLabel ControlLabels[15] = {
  {22, 18, 5, "Sound In/Out", nullptr}, {166, 18, 5, "View", nullptr}, {281, 18, 5, "Edit", nullptr},
  {393, 18, 5, "Other", nullptr},       {485, 13, 5, "Volume:", nullptr}, {485, 36, 5, "Balance:", nullptr},
  {485, 58, 5, "Freq:", nullptr},       {399, 74, 5, "Loop:", nullptr},   {169, 74, 5, "10%", nullptr},
  {600, 58, 5, "Hz", nullptr},          {482, 82, 5, "Cus", nullptr},     {517, 82, 5, "110", nullptr},
  {554, 82, 5, "220", nullptr},         {590, 82, 5, "441", nullptr},     {626, 82, 5, "S", nullptr},
};

Control MainControls[1] = {
  {10, 276, 618, 12, 0, ScrollBar, nullptr, &ViewScroll, NK, nullptr},
};

// ---- menus ------------------------------------------------------------------
#define SEP "\xFF"

char FreehandLabel[] = "  @Freehand drawing";
char ExpressionLabels[10][EXPR_LABEL_BYTES] = {
  "@0", "@1", "@2", "@3", "@4", "@5", "@6", "@7", "@8", "@9",
};

static MenuItem fileItems[] = {
  {"@Clear", 'c', nullptr},            // 0
  {SEP, NK, nullptr},                  // 1
  {"@Load...", 'l', nullptr},          // 2
  {"@Save", 's', nullptr},             // 3
  {"Save @as...", 'a', nullptr},       // 4
  {SEP, NK, nullptr},                  // 5
  {"@Delete file... ", 'd', nullptr},  // 6
  {SEP, NK, nullptr},                  // 7
  {"S@ettings... ", 'e', nullptr},     // 8
  {SEP, NK, nullptr},                  // 9
  {"@Quit", 'q', nullptr},             // 10
};

static MenuItem editItems[] = {
  {FreehandLabel, 'f', nullptr},             // 0
  {SEP, NK, nullptr},                        // 1
  {"@Cut block", 'c', nullptr},              // 2
  {"C@opy block", 'o', nullptr},             // 3
  {"@Paste block", 'p', nullptr},            // 4
  {"Cle@ar buffer", 'a', nullptr},           // 5
  {SEP, NK, nullptr},                        // 6
  {"@Load into buffer... ", 'l', nullptr},   // 7
  {SEP, NK, nullptr},                        // 8
  {"@Erase block", 'e', nullptr},            // 9
  {"@Zero block", 'z', nullptr},             // 10
  {"@Paste zero... ", 'p', nullptr},         // 11
  {"@Save block... ", 's', nullptr},         // 12
  {SEP, NK, nullptr},                        // 13
  {"@Mix with buffer", 'p', nullptr},        // 14
  {SEP, NK, nullptr},                        // 15
  {"Loop @workbench...", 'w', nullptr},      // 16
};

static MenuItem effectsItems[] = {
  {"@Echo...", 'e', nullptr},             // 0
  {SEP, NK, nullptr},                     // 1
  {"@Backward", 'b', nullptr},            // 2
  {"@Invert", 'i', nullptr},              // 3
  {SEP, NK, nullptr},                     // 4
  {"@Ramp volume...", 'r', nullptr},      // 5
  {"@Set volume...", 's', nullptr},       // 6
  {"@Maximise volume ", 'm', nullptr},    // 7
  {SEP, NK, nullptr},                     // 8
  {"@Resize Sample...", 'r', nullptr},    // 9
  {"Set @DC offset... ", 'd', nullptr},   // 10
  {SEP, NK, nullptr},                     // 11
  {"@Low pass filter", 'l', nullptr},     // 12
  {"@High pass filter", 'h', nullptr},    // 13
  {"@Noise gate...", 'n', nullptr},       // 14
  {"@Find peak", 'f', nullptr},           // 15
  {SEP, NK, nullptr},                     // 16
  {"@Pitch...", 'p', nullptr},            // 17
  {"Fl@ange...", 'a', nullptr},           // 18
  {"Phase shif@t...", 't', nullptr},      // 19
  {SEP, NK, nullptr},                     // 20
  {"E@xpression...", 'x', nullptr},       // 21
};

static MenuItem expressionItems[10] = {
  {ExpressionLabels[0], '0', nullptr}, {ExpressionLabels[1], '1', nullptr},
  {ExpressionLabels[2], '2', nullptr}, {ExpressionLabels[3], '3', nullptr},
  {ExpressionLabels[4], '4', nullptr}, {ExpressionLabels[5], '5', nullptr},
  {ExpressionLabels[6], '6', nullptr}, {ExpressionLabels[7], '7', nullptr},
  {ExpressionLabels[8], '8', nullptr}, {ExpressionLabels[9], '9', nullptr},
};

static MenuItem infoItems[] = {
  {"@Sample", 's', nullptr},
  {"@Program", 'p', nullptr},
};
#undef SEP
#undef NK

Menu MainMenus[5] = {
  {"@File", fileItems, 'f', nullptr, 0, 0, 0},
  {"Ed@it", editItems, 'i', nullptr, 0, 0, 0},
  {"@Effects", effectsItems, 'e', nullptr, 0, 0, 0},
  {"E@xpressions", expressionItems, 'x', nullptr, 0, 0, 0},
  {"I@nfo", infoItems, 'n', nullptr, 0, 0, 0},
};

MenuBar MainMenuBar = {11, 14, 0, 0, nullptr, MainMenus};

template <typename T, size_t N>
static void Chain(T (&items)[N]) {
  for (size_t i = 0; i + 1 < N; ++i) items[i].next = &items[i + 1];
  items[N - 1].next = nullptr;
}

void LinkScreenTables() {
  Chain(ControlPanel);
  Chain(ControlLabels);
  Chain(fileItems);
  Chain(editItems);
  Chain(effectsItems);
  Chain(expressionItems);
  Chain(infoItems);
  Chain(MainMenus);
}

void SetFreehandCheck(int on) {
  FreehandLabel[0] = on ? (char)0xFB : ' ';
}
