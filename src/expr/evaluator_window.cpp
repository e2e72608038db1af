// The evaluator window, its help, .EXP files and the Expressions menu's slots.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "card/card.h"
#include "expr/evaluator.h"
#include "files/hold.h"
#include "files/undo_journal.h"
#include "platform/dosfs.h"
#include "platform/pc.h"
#include "playrec/playback.h"
#include "ui/chain.h"
#include "ui/chooser.h"
#include "ui/control.h"
#include "ui/input.h"
#include "ui/window.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

namespace {

// ---- the window's tables -------------------------------------------------

TextAreaData expressionArea = {EVAL_EXPRESSION_CHARS, 0, 5, 51};
FieldData fField = {EVAL_F_CHARS, 5};

// The numbers are places in evaluatorControls counted from 1, as the event loop returns them, so
// both lists must keep the same order: CTL_EXPRESSION is 3 and its control is
// evaluatorControls[2].
enum : int {
  CTL_EXIT = 1, CTL_CALC, CTL_EXPRESSION, CTL_LOAD, CTL_SAVE, CTL_HELP, CTL_F, CTL_PLAY, CTL_HOLD,
  CTL_RECALL,
};

// The two text controls point straight at the evaluator's own texts, so CALC uses what they show
// and the texts outlive the window. Hot keys 27 and 13 are Esc and Enter.
Control evaluatorControls[] = {
    {129, 86, 67, -1, 4, Button, "EXIT", nullptr, 27, nullptr},
    {54, 86, 67, -1, 4, Button, "CALC", nullptr, 13, nullptr},
    {54, 20, 0, -1, 2, TextArea, EvaluatorExpression, &expressionArea, 'e', nullptr},
    {240, 86, 67, -1, 4, Button, "@LOAD", nullptr, 'l', nullptr},
    {315, 86, 67, -1, 4, Button, "@SAVE", nullptr, 's', nullptr},
    {390, 86, 67, -1, 4, Button, "@HELP", nullptr, 'h', nullptr},
    {54, 67, 0, -1, 2, TextField, EvaluatorFText, &fField, NO_HOTKEY, nullptr},
    {240, 71, 67, -1, 4, Button, "@PLAY", nullptr, 'p', nullptr},
    {315, 71, 67, -1, 4, Button, "H@OLD", nullptr, 'o', nullptr},
    {390, 71, 67, -1, 4, Button, "@RECALL", nullptr, 'r', nullptr},
};

WindowLabel evaluatorLabels[] = {
    {10, 22, 4, "m(n)=", nullptr},
    {10, 68, 4, "   f=", nullptr},
};

Control helpControls[] = {
    {160, 130, 60, -1, 4, Button, "  OK  ", nullptr, 13, nullptr},
};

WindowLabel helpLabels[] = {
    {10, 20, 5, "The expression evaulator helps you to generate", nullptr},
    {10, 30, 5, "and modify sounds with mathematical expressions.", nullptr},
    {10, 40, 5, "s(n) = original sample value at position n.", nullptr},
    {10, 50, 5, "m(n) = modified sample value at position n.", nullptr},
    {10, 60, 5, "The return value is between -1 < s(n) < 1.", nullptr},
    {10, 72, 4, "Operators: @+, @-, @/, @*, @^, @%=modulo", nullptr},
    {10, 82, 4, "Functions: @s@i@n@(@), @c@o@s@(@), @e@x@p@(@), @a@b@s@(@), @l@o@g@(@), ", nullptr},
    {10, 92, 4, "@r@a@n@d@( max @), @s@q@r@t@(@), @i@n@t@(@), @s@(@), @m@(@), @l@n@(@)", nullptr},
    {10, 102, 4, "Constants: @p@i, @e, @T=total time, @N=total lenght", nullptr},
    {10, 112, 4, "Vars: @n=current sample, @t=current time, @f=user", nullptr},
};

// The Expressions menu's f window.
char slotFText[EVAL_F_CHARS + 1] = "0";
FieldData slotField = {EVAL_F_CHARS, 5};
Control slotControls[] = {
    {93, 18, 0, -1, 2, TextField, slotFText, &slotField, 'f', nullptr},
};
WindowLabel slotLabels[] = {
    {136, 20, 0, "f=", nullptr},
};

// The chooser's name and the two commands' own filters, kept for the whole run.
char expressionPath[CHOOSER_NAME_BYTES] = "";
char saveFilter[CHOOSER_EXT_BYTES] = "EXP";
char loadFilter[CHOOSER_EXT_BYTES] = "EXP";

// ---- directories ------------------------------------------------------------

struct SavedDirectory {
  // As getdisk counts it, 0 being A:.
  int drive;
  // Empty when the directory could not be read; ReturnTo then restores the drive alone.
  char dir[100];
};

void Remember(SavedDirectory& s) {
  s.drive = getdisk();
  if (_dos_getcwd(s.dir, sizeof s.dir) != 0) s.dir[0] = 0;
}

// The drive comes first, so that a directory without a drive letter is looked up on the right one.
void ReturnTo(const SavedDirectory& s) {
  setdisk(s.drive);
  if (s.dir[0]) _dos_chdir(s.dir);
}

// The start directory, then exppath (relative to it, or on its own drive).
void GoToExpressionDirectory() {
  // The start directory is the base from which a relative exppath is resolved, so it must be set
  // first, whatever directory was current before.
  setdisk(ws.startDrive);
  _dos_chdir(ws.startDir);
  if (!ws.exppath[0]) return;
  // "D:\EXP" gives 'd' - 'a' = 3, the number of drive D:. Changing directory on another drive does
  // not switch to it, hence the separate setdisk.
  if (ws.exppath[1] == ':') setdisk(std::tolower(static_cast<unsigned char>(ws.exppath[0])) - 'a');
  _dos_chdir(ws.exppath);
}

// Reads an open file into text (255 characters at most; the rest of a longer
// file is left unread) and ends it.
void ReadExpression(int handle, char* text) {
  unsigned total = 0;
  while (total < EVAL_EXPRESSION_CHARS) {
    unsigned done = 0;
    // A read may bring fewer bytes than asked, so the loop goes on until the text is full, the
    // file ends or a read fails; what came before a failure is kept.
    if (_dos_read(handle, text + total, EVAL_EXPRESSION_CHARS - total, &done) != 0 || done == 0) break;
    total += done;
  }
  // total is at most 255 here, so text must have room for 256 bytes. An empty file gives an empty
  // text, which CalculateBlock answers with "No expression!".
  text[total] = 0;
}

// The window drawn again over a new picture of the sample.
void Refresh(ScreenWindow* w) {
  MouseHide();
  // The old background goes back before the view is drawn, and the window is drawn last so that it
  // ends up on top.
  RestoreWindowBackground(w);
  DrawView();
  MouseShow();
  DrawWindow(w);
}

void PlayBlock() {
  // The volume is set to nothing before the voice starts, so that the ramp below has a silent
  // start to rise from.
  CardVoiceSetVolumeStep(0, 0);
  CardVoicePlay(0, static_cast<CardAddress>(ws.blockStart), static_cast<CardAddress>(ws.blockStart),
                static_cast<CardAddress>(ws.blockEnd), 0x20, static_cast<uint32_t>(ws.playRate));
  CardRampToStep(0, 511, 60, 0);  // fade in to the loudest step
}

}  // namespace

// Works from the expression directory for as long as the window is open, so that Load and Save
// start there, and goes back at the end even when the window could not be opened. EXIT is the one
// way out of the loop; other results, such as a moved window, just go round again.
void OpenEvaluatorWindow() {
  SavedDirectory saved;
  Remember(saved);
  GoToExpressionDirectory();
  ScreenWindow* w = OpenWindow(-1, 103, 500, 105, 1, "EXPRESSION EVALUATOR V1.0", Chain(evaluatorControls),
                               Chain(evaluatorLabels), nullptr);
  if (w) {
    for (;;) {
      PollKey();
      const int r = RunEventLoop(w, nullptr);
      if (r == 0) ReleaseTimeSlice();
      if (r == CTL_EXIT) {
        CloseWindow(w);
        // PLAY returns while the voice is still sounding, so leaving the window has to silence it.
        StopPlayback();
        break;
      }
      switch (r) {
        case CTL_CALC: {
          // The step must exist before the calculation changes anything, and its range is the
          // block, the only part of the sample CalculateBlock writes. The braces end it with this
          // case.
          StepScope step({STEP_RANGE, ws.blockStart, ws.blockEnd, 1});
          CalculateBlock(EvaluatorExpression, EvaluatorFText);
          Refresh(w);
          break;
        }
        case CTL_LOAD:
          // The chooser opens at y 28, above this window at y 103, so the mouse first gets the
          // whole 640 by 350 screen.
          MouseSetRange(0, 0, 639, 349);
          LoadExpressionFile();
          // Loading writes into EvaluatorExpression behind the control's back, so the control is
          // drawn again; after a cancelled load this merely repeats the old text.
          DrawControl(w, &evaluatorControls[CTL_EXPRESSION - 1]);  // hides the mouse itself
          break;
        case CTL_SAVE:
          MouseSetRange(0, 0, 639, 349);
          SaveExpressionFile();
          break;
        case CTL_HELP:
          ShowEvaluatorHelp();
          break;
        case CTL_PLAY:
          PlayBlock();
          break;
        case CTL_HOLD:
          Hold();
          break;
        case CTL_RECALL: {
          // Recall may change more than the block, so the step covers the whole sample, with the
          // length it has before the recall.
          StepScope step({STEP_RANGE, 0, ws.sampleLength, 1});
          Recall();
          Refresh(w);
          break;
        }
      }
    }
  }
  ReturnTo(saved);
}

void ShowEvaluatorHelp() {
  ScreenWindow* w = OpenWindow(-1, 80, 396, 150, 1, "EXPRESSION EVAULATOR HELP", Chain(helpControls),
                               Chain(helpLabels), nullptr);
  if (!w) return;
  for (;;) {
    PollKey();
    const int r = RunEventLoop(w, nullptr);
    // Stays open while nothing happens or the window is moved; OK, or another result, closes it.
    if (r != 0 && r != WINDOW_MOVED) break;
    if (r == 0) ReleaseTimeSlice();
  }
  CloseWindow(w);
}

// Reduces the chosen name to at most eight characters plus .EXP and writes the formula to the
// current directory: "C:\SOUNDS\LONGFILENAME.TXT" becomes "LONGFILE.EXP". The shortened name stays
// in expressionPath for the next chooser.
void SaveExpressionFile() {
  if (!ChooseFile(-1, 28, expressionPath, "SAVE EXPRESSION AS", saveFilter, " Save ")) return;
  // Only the name part counts: drive, directory and extension are dropped.
  const char* name = expressionPath;
  // The last separator wins, so name ends up just past the drive and directories.
  for (const char* p = expressionPath; *p; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  }
  // A copy is needed because name points into expressionPath, which the snprintf below overwrites.
  char stem[9];
  size_t n = 0;
  while (name[n] && name[n] != '.' && n < 8) {
    stem[n] = name[n];
    ++n;
  }
  stem[n] = 0;
  std::snprintf(expressionPath, sizeof expressionPath, "%s.EXP", stem);

  int h;
  // Opening for reading only tests whether the file exists; a failure counts as no such file and
  // goes straight on to creating it.
  if (_dos_open(expressionPath, O_RDONLY_DOS, &h) == 0) {
    const int choice = EvaluatorMessage("WARNING", "File already exists! Overwrite?", " YES ", " NO! ");
    _dos_close(h);
    if (choice != 0) return;  // " NO! ", or no box at all: keep the file
  }
  // Creating empties an existing file, so the question has to be answered before this.
  if (_dos_creat(expressionPath, _A_NORMAL, &h) != 0) {
    EvaluatorMessage("ERROR", "File error (not found?)", "OKEY");
    return;
  }
  unsigned done;
  // The text goes out without its ending zero; ReadExpression adds one on loading.
  _dos_write(h, EvaluatorExpression, static_cast<unsigned>(std::strlen(EvaluatorExpression)), &done);
  _dos_close(h);
}

// A cancelled chooser or a file that cannot be opened leaves the present formula as it was. The f
// text is not part of the file and stays too.
void LoadExpressionFile() {
  if (!ChooseFile(-1, 28, expressionPath, "LOAD EXPRESSION", loadFilter, " Load ")) return;
  int h;
  if (_dos_open(expressionPath, O_RDONLY_DOS, &h) != 0) {
    EvaluatorMessage("ERROR", "File error (not found?)", "OKEY");
    return;
  }
  ReadExpression(h, EvaluatorExpression);
  _dos_close(h);
}

// Runs one slot's file over the block without touching the window's formula or f: both go through
// texts of its own. Once the directory is remembered, each way out must pass ReturnTo.
void RunExpressionSlot(int slot) {
  if (slot < 0 || slot > 9) return;
  // CalculateBlock checks this as well, but here it comes before a file is opened or f is asked
  // for.
  if (!MarkInsideSample()) {
    EvaluatorMessage("ERROR", "   No block marked   ", "OKEY");
    return;
  }
  SavedDirectory saved;
  Remember(saved);
  GoToExpressionDirectory();
  char name[16];
  std::snprintf(name, sizeof name, "%s.EXP", ws.expfile[slot]);
  int h;
  if (_dos_open(name, O_RDONLY_DOS, &h) != 0) {
    EvaluatorMessage("ERROR", "Couldn't open expression file!", "OKEY");
    ReturnTo(saved);
    return;
  }
  // The slot's stored f is the value used when nobody is asked, and the field's starting text
  // otherwise.
  std::snprintf(slotFText, sizeof slotFText, "%s", ws.expfreq[slot]);
  if (ExprSlotAsksForF && ExprSlotAsksForF(slot)) {
    ScreenWindow* w = OpenWindow(-1, 83, 250, 35, 1, "ENTER f VALUE", Chain(slotControls), Chain(slotLabels), nullptr);
    if (w) {
      lastKey = 'f';  // the field's hot key: the event loop opens it at once
      // One pass is enough and its result does not matter: however the field is left, slotFText
      // holds the value to use.
      RunEventLoop(w, nullptr);
      if (!slotFText[0]) std::strcpy(slotFText, "0");
      CloseWindow(w);
    }
  }
  char text[EVAL_EXPRESSION_CHARS + 1];
  ReadExpression(h, text);
  _dos_close(h);
  CalculateBlock(text, slotFText);
  // Drawn whether or not the calculation went through.
  DrawView();
  ReturnTo(saved);
}
