// The editor's shell: start-up checks, the main screen, the main loop,
// command dispatch and shutdown.
#pragma once
#include <cstdint>
#include <string>

void RunStartupChecks();
void BuildMainScreen(int argc, char** argv);
void MainLoop();
// keepHold: the hold file stays (a forced end: it may be the only intact
// copy of the sample); Quit deletes it.
void Shutdown(bool keepHold = false);
// The card's end-of-voice callback; the voice number is not needed, only voice 0 plays.
void OnWaveEnd(int voice);
int DispatchCommand(int y);
// A file dropped on the window, loaded as File, Load would load it (after
// the unsaved-data question); nothing when no drop waits.
void DispatchDrop();
// The wheel outside the waveform: the slider or scroll bar under the pointer
// steps a notch at a time, as its arrows would.
void WheelCommand();
// The host's close request: types File, Quit, so the editor quits its own way.
void OnCloseRequest();
// The wheel's and the keys' view moves: playback stops first when the view changes.
struct ViewRange;
void MoveView(ViewRange to);

// ---- the menu entries' conditions and commands (dispatch.cpp) -------------
// Conditions: 1 to go on, else 0 after saying why (or the answer CANCEL).
int NeedsMark();          // "   No block marked   "
int NeedsInsertPlace();   // " No insertplace marked "
int NewAllowed();         // the unsaved-data question of New, Load, Quit
int LoadAllowed();
int QuitAllowed();
void ToggleFreehand();
void CutBlock();          // copied to the buffer, then erased
void CopyBlock();
void ClearBuffer();

// The logo, 287 x 20, as the graphics library's image (logo.cpp).
const unsigned char* LogoImage();
void DrawLogo(int x, int y);
// The palette entries the main screen changes after the toolkit's palette:
// colour, red, green, blue (0..63).
extern const unsigned char MainPaletteChanges[4][4];

// ---- the program's icon (icon.cpp) -----------------------------------------
// The logo's first letter on the logo's own panel, pixel for pixel from the
// logo, in a square of ICON_PIXELS; every size is that square scaled by
// nearest neighbour. The build makes the installed PNGs and the SVG from it,
// and the window shows it too.
enum { ICON_PIXELS = 32 };
// The logo's colour (0..15) at (x, y) of the logo, and of the icon's square.
int LogoPixel(int x, int y);
int IconPixel(int x, int y);
// The icon as 0x00RRGGBB pixels, size x size, row by row, in the main
// screen's colours.
void IconRgb(int size, uint32_t* pixels);
// The icon's square as an SVG: one rectangle per run of a colour in a row.
std::string IconSvg();

// ---- policy of the main loop, as pure functions --------------------------
enum CursorChoice { CURSOR_KEEP = 0, CURSOR_ARROW, CURSOR_PLAY, CURSOR_MARK, CURSOR_DRAW };
// Cursor tracking: the shape to set for a pass, and the new `outside`.
CursorChoice TrackCursor(bool moved, bool* outside, int x, int y, int drawMode, int playState);

// The play cursor's animation: counts the passes and returns the frame (0, 1,
// 2) to show on every 17th pass while playing, else -1.
int AnimatePlayCursor(int* tick, int* frame);

enum LoopAction { ACT_NONE = 0, ACT_DISPATCH, ACT_MARK, ACT_RIGHT, ACT_DRAW };
LoopAction ChooseLoopAction(bool outside, bool left, bool right, int y, bool keyWaiting, int drawMode);

// ---- the play commands' table --------------------------------------------
struct PlayArgs {
  int start;            // 1 when a voice starts
  uint32_t current, begin, end;
  int mode;
  int newState;         // playState after the start
  int prepare;          // 'A' or 'B'
};
// The voice arguments for a play control (CTL_PLAY_*) and button (1 left, 2 right).
PlayArgs PlayArgsFor(int control, int button);

// ---- the frequency entry ---------------------------------------------------
// Applies the entry's rules to the typed value: returns the rate, and sets
// *replaced to the text that replaces the field's (or null) and *preset.
int32_t FrequencyEntryRate(const char* text, const char** replaced, int* preset);

// ---- undo steps ------------------------------------------------------------
// The plan of a step of the main screen's tables (StepShape, app/screen.h):
// it reads the mark and the sample as they are before the command runs.
enum StepShape : uint8_t;
struct StepPlan;
StepPlan StepPlanFor(StepShape shape);

// Stop playback, then one step back or forward: Edit's Undo and Redo,
// Ctrl+Y; Ctrl+Z is Undo, or Redo with Shift held (the characters the BIOS
// gives Ctrl+Z and Ctrl+Y are CTRL_Z and CTRL_Y).
enum : int16_t { CTRL_Y = 25, CTRL_Z = 26 };
void UndoCommand();
void RedoCommand();
void CtrlZCommand();
