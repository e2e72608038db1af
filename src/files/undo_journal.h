// Undo and redo, many steps deep, kept in one journal file in the start
// folder. A step is taken around each command that changes the sample:
// StepBegin before it (with what the command will replace), StepEnd after it.
// The journal keeps, per step, the state before and after (length, loop,
// rates, name, modified, mark and view) and only the bytes going back needs;
// the bytes that redo needs are written when the step is undone. Card data
// move to and from the journal through small buffers from conventional
// memory, a chunk at a time; the sample never passes through main memory whole.
//
// The journal is a ring: at most UNDO_DEFAULT_BYTES and UNDO_MAX_STEPS steps;
// a new step that would pass either drops the oldest steps first, and reuses
// their space. A step the drive cannot take (a full disk) still lets its
// command run; the history before it goes, and a box says so.
#pragma once
#include <cstdint>

enum StepKind : uint8_t {
  STEP_NONE,      // not a step
  STEP_RANGE,     // [start, end) is replaced by what the command leaves there; the length may change
  STEP_TRIM,      // everything but [start, end) goes
  STEP_REVERSE,   // [start, end) reversed, its own inverse: nothing is stored
  STEP_LOOP,      // the loop only (on/off, a handle dragged, the loop point)
  STEP_STROKE,    // freehand: each range just before the stroke writes it (SampleRangeWillChange)
};

struct StepPlan {
  StepKind kind;
  int32_t start, end;
  // The old bytes are taken at the command's first SampleWillChange, not at
  // once: a dialog cancelled or a file refused costs nothing, and a command
  // that never calls it changed nothing.
  int lazy;
};

enum : uint32_t { UNDO_DEFAULT_BYTES = 64u << 20 };
enum : int { UNDO_MAX_STEPS = 1000 };

// Creates the journal in the start folder as the first free name of
// "TKL_UNDO.$$$", "TKL_UN01.$$$" ... "TKL_UN99.$$$" (never over a file).
// Returns 1; 0 when there is none, and then the editor runs without undo.
int UndoOpen();
// Deletes the journal (Quit and the forced end).
void UndoClose();
// The journal's DOS path, "" when there is none.
const char* UndoJournalPath();

// Around a command. StepBegin returns 1 when it counted (then StepEnd must
// follow), 0 for STEP_NONE, a range outside the sample or no journal. Steps
// nest: only the outermost pair is a step. StepScope pairs them.
int StepBegin(const StepPlan& plan);
void StepEnd();
struct StepScope {
  explicit StepScope(const StepPlan& plan) : counted(StepBegin(plan)) {}
  ~StepScope() {
    if (counted) StepEnd();
  }
  StepScope(const StepScope&) = delete;
  StepScope& operator=(const StepScope&) = delete;
  int counted;
};

// 1 when a step was undone or redone; 0 when there was nothing to do or it
// could not be done (a box said why). The callers stop playback first.
int Undo();
int Redo();

// The sample was saved: every step's states now stand for unsaved data,
// since the bytes they bring back are in no file.
void UndoSampleSaved();

// The budget (tests and the bench set smaller ones) and what is kept.
void UndoSetLimits(uint32_t bytes, int steps);
int UndoSteps();       // steps that can be undone
int RedoSteps();       // steps that can be redone
uint64_t UndoBytes();  // journal bytes the steps take
