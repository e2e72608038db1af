// Command dispatch: the two windows' event loops, the preconditions, and the
// commands of the controls and menu entries.
#include <cstdio>
#include <cstdlib>
#include "app/app.h"
#include "app/settings.h"
#include "edit/block_ops.h"
#include "effects/effects.h"
#include "expr/evaluator.h"
#include "files/file_commands.h"
#include "files/hold.h"
#include "files/undo_journal.h"
#include "playrec/playback.h"
#include "playrec/sampling.h"
#include "app/screen.h"
#include "card/card.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "ui/ui.h"
#include "workspace/info.h"
#include "workspace/mark.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

// ---- common checks ----------------------------------------------------------

int NeedsMark() {
  if (MarkInsideSample()) return 1;
  ShowMessageBox(125, "ERROR", "   No block marked   ", "OKEY", nullptr);
  return 0;
}

// Only blockMarked counts: a block is also an insert place and the other way round.
int NeedsInsertPlace() {
  if (MarkInsideSample()) return 1;
  ShowMessageBox(125, "ERROR", " No insertplace marked ", "OKEY", nullptr);
  return 0;
}

static int UnsavedDataOk(const char* text) {
  if (!(ws.confirm && ws.modified)) return 1;
  return ShowMessageBox(125, "UNSAVED DATA", text, " YES ", "CANCEL") == 0;
}

int NewAllowed() { return UnsavedDataOk(" New without saving? "); }
int LoadAllowed() { return UnsavedDataOk(" Load without saving? "); }
int QuitAllowed() { return UnsavedDataOk(" Quit without saving? "); }

void CutBlock() {
  if (CopyBlockToBuffer() == 1) EraseBlock();
}
void CopyBlock() { CopyBlockToBuffer(); }
void ClearBuffer() { ws.bufferStart = ws.cardMemory; }


// The button that pressed the control. lastButton keeps the last mouse
// button, so a hot key after an earlier right click would otherwise run the
// right-button form (Cut would erase without copying); a key is the left form.
static int PressingButton() { return lastKey != 0 ? 1 : lastButton; }

// ---- play commands ------------------------------------------------------------

// The play commands' table, row by row as the buttons are documented: the
// condition, the preparation, the playState, and for each mouse button the
// voice's current, start and end positions and mode. A position is a
// workspace value, as it is or in one of the three forms below.
enum PlayValue : uint8_t { PV_ZERO, PV_ONE, PV_LENGTH, PV_VIEW_START, PV_VIEW_END,
                           PV_BLOCK_START, PV_BLOCK_END, PV_LOOP_START, PV_LOOP_END };
enum PlayForm : uint8_t {
  PF_VALUE,   // p
  PF_MIN_M,   // min(p, m), m = cardMemory - 1
  PF_E,       // min(m, max(p, 2))
  PF_S,       // max(p, 1)
};
struct PlayPos {
  PlayForm form;
  PlayValue value;
};
struct PlayVoice {
  PlayPos current, start, end;
  int mode;   // 0x20 once forward, 0x60 once backward, 0x08 loop forward, 0x48 loop backward
};
struct PlayRow {
  int control;
  int (*condition)();
  char prepare;
  int state;
  PlayVoice left, right;
};

static int HasSample() { return ws.sampleLength != 0; }
static int HasView() { return ws.viewEnd - ws.viewStart > 0; }
static int HasBlock() { return MarkInsideSample() && ws.blockStart != ws.blockEnd; }
// After New the loop range survives; with no sample it would loop over
// whatever the card's memory holds.
static int HasLoop() { return ws.loopOn && ws.sampleLength != 0; }

static const PlayRow playTable[] = {
  {CTL_PLAY_ALL, HasSample, 'A', 1,
   {{PF_VALUE, PV_ZERO}, {PF_VALUE, PV_ZERO}, {PF_MIN_M, PV_LENGTH}, 0x20},
   {{PF_E, PV_LENGTH}, {PF_VALUE, PV_ONE}, {PF_E, PV_LENGTH}, 0x60}},
  {CTL_PLAY_VIEW, HasView, 'A', 1,
   {{PF_VALUE, PV_VIEW_START}, {PF_VALUE, PV_VIEW_START}, {PF_MIN_M, PV_VIEW_END}, 0x20},
   {{PF_E, PV_VIEW_END}, {PF_S, PV_VIEW_START}, {PF_S, PV_VIEW_START}, 0x60}},
  {CTL_PLAY_BLOCK, HasBlock, 'A', 2,
   {{PF_VALUE, PV_BLOCK_START}, {PF_VALUE, PV_BLOCK_START}, {PF_MIN_M, PV_BLOCK_END}, 0x20},
   {{PF_E, PV_BLOCK_END}, {PF_S, PV_BLOCK_START}, {PF_S, PV_BLOCK_START}, 0x60}},
  {CTL_PLAY_LOOP, HasLoop, 'B', 3,
   {{PF_VALUE, PV_ZERO}, {PF_VALUE, PV_LOOP_START}, {PF_MIN_M, PV_LOOP_END}, 0x08},
   {{PF_E, PV_LENGTH}, {PF_E, PV_LOOP_END}, {PF_S, PV_LOOP_START}, 0x48}},
};

static int32_t PlayValueOf(PlayValue v) {
  switch (v) {
    case PV_ZERO: return 0;
    case PV_ONE: return 1;
    case PV_LENGTH: return ws.sampleLength;
    case PV_VIEW_START: return ws.viewStart;
    case PV_VIEW_END: return ws.viewEnd;
    case PV_BLOCK_START: return ws.blockStart;
    case PV_BLOCK_END: return ws.blockEnd;
    case PV_LOOP_START: return ws.loopStart;
    case PV_LOOP_END: return ws.loopEnd;
  }
  return 0;
}

static uint32_t PlayPosition(PlayPos pos) {
  const uint32_t m = ws.cardMemory - 1;
  const int32_t p = PlayValueOf(pos.value);
  switch (pos.form) {
    case PF_VALUE: return (uint32_t)p;
    case PF_MIN_M: return (uint32_t)p < m ? (uint32_t)p : m;
    case PF_E: {
      uint32_t e = p > 2 ? (uint32_t)p : 2u;
      return e < m ? e : m;
    }
    case PF_S: return p > 1 ? (uint32_t)p : 1u;
  }
  return 0;
}

PlayArgs PlayArgsFor(int control, int button) {
  PlayArgs a = {0, 0, 0, 0, 0, 0, 'A'};
  for (const PlayRow& row : playTable) {
    if (row.control != control) continue;
    const PlayVoice& v = button == 2 ? row.right : row.left;
    a = {row.condition(), PlayPosition(v.current), PlayPosition(v.start), PlayPosition(v.end),
         v.mode, row.state, row.prepare};
  }
  return a;
}

// Bit 3 of the input status register is set during vertical retrace.
static void WaitRetraces(int count) {
  for (int i = 0; i < count; ++i) {
    while (inp(0x3DA) & 8) {
    }
    while (!(inp(0x3DA) & 8)) {
    }
  }
}

static void PlayCommand(int control) {
  if (ws.playState != 0) StopPlayback();
  CardVoiceSetVolumeStep(0, 0);
  ws.playPosDrawn = 0;
  const int button = PressingButton();
  PlayArgs a = PlayArgsFor(control, button);
  if (a.start) {
    if (a.prepare == 'A') {
      MouseSetRange(0, 285, 639, 393);
      ws.prevWaveEndCallback = CardSetVoiceEndCallback(OnWaveEnd);
      WaitRetraces(5);
    } else {
      MouseSetRange(0, 185, 739, 393);
    }
    CardVoicePlay(0, a.current, a.begin, a.end, a.mode, (uint32_t)ws.playRate);
    ws.playState = (int16_t)a.newState;
  }
  CardRampToStep(0, PlayVolumeStep(), 60, 0);
  ws.playButton = (int16_t)button;
}

// ---- the frequency controls -----------------------------------------------------

int32_t FrequencyEntryRate(const char* text, const char** replaced, int* preset) {
  // An empty field reads as 0, which the lower limit then turns into 100.
  int32_t f = (int32_t)strtol(text, nullptr, 10);
  *replaced = nullptr;
  if ((uint32_t)f < 100) {
    f = 100;
    *replaced = "100";
  } else if ((uint32_t)f > 44100) {
    f = 22050;
    *replaced = "22050";
  }
  *preset = f == 11025 ? 1 : f == 22050 ? 2 : f == 44100 ? 3 : 0;
  return f;
}

static void RedrawPanelControl(int number) {
  if (ControlWindow) DrawControl(ControlWindow, &ControlPanel[number - 1]);
}

static void FrequencyEntry() {
  const char* replaced;
  int preset;
  int32_t f = FrequencyEntryRate(FrequencyText, &replaced, &preset);
  if (replaced) {
    snprintf(FrequencyText, sizeof FrequencyText, "%s", replaced);
    RedrawPanelControl(CTL_FREQ_ENTRY);
  }
  FrequencyPreset.selected = (int16_t)preset;
  ws.playRate = f;
  FrequencySlider.value = f;
  if (preset == 0) ws.customRate = f;
  MouseHide();
  CardVoiceSetFrequency(0, (uint32_t)ws.playRate);
  RedrawPanelControl(CTL_FREQUENCY);
  RedrawPanelControl(CTL_FREQ_PRESET);
  ShowViewReadouts();   // in seconds they depend on the rate
  MouseShow();
}

static void FrequencyPresetChosen() {
  switch (FrequencyPreset.selected) {
    case 0: ws.playRate = ws.customRate; break;
    case 1: ws.playRate = 11025; break;
    case 2: ws.playRate = 22050; break;
    case 3: ws.playRate = 44100; break;
    default:
      // A WAV header may carry a rate of 0; playing at 0 Hz would also make
      // the readouts in seconds divide by zero.
      ws.playRate = ws.sampleRate < 100 ? 100 : ws.sampleRate;
      break;
  }
  snprintf(FrequencyText, sizeof FrequencyText, "%ld", (long)ws.playRate);
  FrequencySlider.value = ws.playRate;
  MouseHide();
  CardVoiceSetFrequency(0, (uint32_t)ws.playRate);
  RedrawPanelControl(CTL_FREQUENCY);
  RedrawPanelControl(CTL_FREQ_ENTRY);
  ShowViewReadouts();
  MouseShow();
}

static void EraseHandlesHidden() {
  MouseHide();
  EraseLoopMarkers();
  MouseShow();
}

// ---- control commands ---------------------------------------------------------

static void ControlCommand(int control) {
  const bool right = PressingButton() == 2;
  switch (control) {
    case CTL_STOP:
      CardRampToStep(0, 0, 60, 0);
      StopPlayback();
      break;
    case CTL_PLAY_VIEW:
    case CTL_PLAY_BLOCK:
    case CTL_PLAY_ALL:
    case CTL_PLAY_LOOP:
      PlayCommand(control);
      break;
    case CTL_SAMPLE: SampleWindow(); break;
    case CTL_ZOOM_BLOCK:
      StopPlayback();
      ZoomBlock();
      break;
    case CTL_PREVIOUS:
      StopPlayback();
      PreviousView();
      break;
    case CTL_SHOW_ALL:
      StopPlayback();
      ShowAll();
      break;
    case CTL_ZOOM_OUT:
      StopPlayback();
      ZoomOut();
      break;
    case CTL_ZOOM_IN:
      StopPlayback();
      ZoomIn();
      break;
    case CTL_BLOCK_ALL:
      if (ws.drawMode) break;
      StopPlayback();
      BlockAll();
      break;
    case CTL_CUT:
      StopPlayback();
      if (!NeedsMark()) break;
      if (right) {
        EraseBlock();
      } else {
        CutBlock();
      }
      RefreshView();
      break;
    case CTL_COPY:
      StopPlayback();
      if (right) {
        LoadIntoBuffer();
      } else if (NeedsMark()) {
        CopyBlockToBuffer();
      }
      break;
    case CTL_PASTE:
      StopPlayback();
      if (!NeedsInsertPlace()) break;
      if (right) InsertZero();
      else PasteBuffer();
      RefreshView();
      break;
    case CTL_LOOP:
      if (ws.playState != 0) StopPlayback();
      ws.loopOn = LoopCheck;
      if (ws.loopOn) ws.loopSet = 1;
      EraseHandlesHidden();
      DrawView();
      break;
    case CTL_HOLD:
      StopPlayback();
      Hold();
      break;
    case CTL_RECALL:
      StopPlayback();
      EraseHandlesHidden();
      Recall();
      RefreshView();
      break;
    case CTL_FREQUENCY:
      ReadSliders();
      CardVoiceSetFrequency(0, (uint32_t)ws.playRate);
      UpdatePanelReadout(CTL_FREQUENCY);
      break;
    case CTL_BALANCE:
      ReadSliders();
      CardVoiceSetPan(0, (int)ws.balance);
      UpdatePanelReadout(CTL_BALANCE);
      break;
    case CTL_VOLUME:
      ReadSliders();
      CardVoiceSetVolumeStep(0, PlayVolumeStep());
      UpdatePanelReadout(CTL_VOLUME);
      break;
    case CTL_FREQ_ENTRY: FrequencyEntry(); break;
    case CTL_FREQ_PRESET: FrequencyPresetChosen(); break;
    case CTL_TRIM:
      StopPlayback();
      if (!NeedsMark()) break;
      TrimToBlock();
      RefreshView();
      break;
    case CTL_CLEAR_MARK: RefreshView(); break;
    default: break;
  }
}

// The controls that change the sample or the loop, with their undo step; the
// right-button forms (Cut without copying, Paste zero) take the same one.
struct ControlStep {
  int control;
  StepShape shape;
};
static const ControlStep controlSteps[] = {
  {CTL_SAMPLE, SHAPE_WHOLE}, {CTL_CUT, SHAPE_BLOCK},    {CTL_PASTE, SHAPE_INSERT},
  {CTL_LOOP, SHAPE_LOOP},    {CTL_RECALL, SHAPE_WHOLE}, {CTL_TRIM, SHAPE_TRIM},
};

static void RunControl(int control) {
  StepShape shape = SHAPE_NONE;
  for (const ControlStep& s : controlSteps)
    if (s.control == control) shape = s.shape;
  StepScope step(StepPlanFor(shape));
  ControlCommand(control);
}

// ---- menu commands --------------------------------------------------------------

void ToggleFreehand() {
  if (ws.sampleLength <= 0) return;
  ws.drawMode = (int16_t)(1 - ws.drawMode);
  SetFreehandCheck(ws.drawMode);
  MouseSetShape(0, 0, ws.drawMode ? &DrawCursor : &ArrowCursor);
  RefreshView();
}

// The chosen entry's row (MainMenuTables); 0 when it quits the editor.
static int MenuCommand(int menu, int item) {
  if (menu < 0 || menu >= (int)(sizeof MainMenuTables / sizeof MainMenuTables[0])) return 1;
  const MenuTable& table = MainMenuTables[menu];
  if (item < 0 || item >= table.count) return 1;
  const MenuRow& row = table.rows[item];
  if (row.flags & MENU_STOPS) StopPlayback();
  StepScope step(StepPlanFor(row.step));
  if (row.condition && !row.condition()) return 1;
  if (row.command) row.command();
  if (row.flags & MENU_REFRESHES) RefreshView();
  return row.flags & MENU_QUITS ? 0 : 1;
}

// ---- the keys that no button or menu entry has -------------------------------

void MoveView(ViewRange to) {
  if (!ViewChanges(to)) return;
  StopPlayback();
  MoveViewTo(to);
}

// The scroll bar under the waveform: playback stops at each move while it plays.
static void ScrollBarMoved(int control) {
  if (control != 0 && ws.playState != 0) StopPlayback();
  ScrollView(control);
}

static void ScrollTenthBack() { MoveView(ScrolledBy(-0.1L)); }
static void ScrollTenthOn() { MoveView(ScrolledBy(0.1L)); }
static void ScrollViewBack() { MoveView(ScrolledBy(-1)); }
static void ScrollViewOn() { MoveView(ScrolledBy(1)); }
static void ViewToStart() { MoveView(ViewAtStart()); }
static void ViewToEnd() { MoveView(ViewAtEnd()); }
static void PlayAllOrStop() { ControlCommand(ws.playState != 0 ? CTL_STOP : CTL_PLAY_ALL); }
static void EraseMarked() {
  if (!NeedsMark()) return;
  EraseBlock();
  RefreshView();
}

// A row for a character (scan 0) or an extended key (key 0, its scan code),
// with the undo step its command takes.
struct KeyRow {
  int16_t key, scan;
  void (*command)();
  StepShape step;
};
static const KeyRow mainKeys[] = {
  {0, SCAN_LEFT, ScrollTenthBack, SHAPE_NONE},     {0, SCAN_RIGHT, ScrollTenthOn, SHAPE_NONE},
  {0, SCAN_CTRL_LEFT, ScrollViewBack, SHAPE_NONE}, {0, SCAN_CTRL_RIGHT, ScrollViewOn, SHAPE_NONE},
  {0, SCAN_PGUP, ScrollViewBack, SHAPE_NONE},      {0, SCAN_PGDN, ScrollViewOn, SHAPE_NONE},
  {0, SCAN_HOME, ViewToStart, SHAPE_NONE},         {0, SCAN_END, ViewToEnd, SHAPE_NONE},
  {' ', 0, PlayAllOrStop, SHAPE_NONE},             {0, SCAN_DELETE, EraseMarked, SHAPE_BLOCK},
  {CTRL_Z, 0, CtrlZCommand, SHAPE_NONE},           {CTRL_Y, 0, RedoCommand, SHAPE_NONE},
};

// Runs the key PollKey read when it is one of mainKeys; 1 when it was.
static int MainKeyCommand() {
  for (const KeyRow& row : mainKeys) {
    const bool match = row.key != 0 ? lastKey == row.key : lastKey == 0 && lastScan == row.scan;
    if (!match) continue;
    StepScope step(StepPlanFor(row.step));
    row.command();
    return 1;
  }
  return 0;
}

void WheelCommand() {
  // No key is waiting; this clears the last one, which the event loops would
  // otherwise take for a hot key once more.
  PollKey();
  if (ControlWindow) {
    const int c = RunEventLoop(ControlWindow, UpdatePanelReadout);
    if (c >= 1 && c <= CONTROL_COUNT) RunControl(c);
  }
  if (MainWindow && RunEventLoop(MainWindow, ScrollBarMoved) == 1) ScrollBarMoved(1);
}

int DispatchCommand(int y) {
  int result = 1;
  PollKey();
  if (MainKeyCommand()) return result;
  if (y >= 285 && y <= 289 && ws.loopOn && ws.viewEnd - ws.viewStart != 0) {
    StepScope step(StepPlanFor(SHAPE_LOOP));
    EditLoopMarker();
  }
  // A window whose record could not be allocated at start is not there to poll.
  if ((y > 305 || lastKey != 0) && ControlWindow) {
    int c = RunEventLoop(ControlWindow, UpdatePanelReadout);
    if (c >= 1 && c <= CONTROL_COUNT) RunControl(c);
  }
  if (!MainWindow) return result;
  int r = RunEventLoop(MainWindow, ScrollBarMoved);
  if (r == 1) {
    ScrollBarMoved(1);
    return result;
  }
  if (r == MENU_CHOSEN) {
    result = MenuCommand(MainMenuBar.chosenMenu, MainMenuBar.chosenItem);
    while (MouseLeftPressed()) {
    }
    return result;
  }
  return result;
}

void DispatchDrop() {
  char path[128];
  if (TakeDroppedSoundFile(path, sizeof path) != 1) return;
  // As File, Load takes a file: the question first; then a step, as Load's.
  StepScope step(StepPlanFor(SHAPE_WHOLE));
  if (UnsavedDataOk(" Load without saving? ")) LoadStartFile(path);
}
