// The main screen's static objects as the shell sees them: the objects the
// floors below read (workspace/screen_objects.h) and the menu bar with its
// tables. Everything here lives for the whole run; the toolkit writes its
// computed fields (button sizes, scroll-bar geometry, menu layout) back into
// these tables.
#pragma once
#include <cstdint>
#include "ui/ui.h"
#include "workspace/screen_objects.h"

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
// What a command of the tables below keeps for undo (StepPlanFor, app.h).
enum StepShape : uint8_t {
  SHAPE_NONE = 0,
  SHAPE_BLOCK,    // the marked block is replaced (Cut, Erase, Zero)
  SHAPE_INSERT,   // bytes come in at the insert place (Paste, Paste zero)
  SHAPE_MIX,      // the block from the insert place as long as the buffer, and what it grows by
  SHAPE_TRIM,     // all but the block goes
  SHAPE_CALCULATE,  // the block computed anew, taken when the result is moved in
  SHAPE_WHOLE,    // the whole sample (Load, Clear, Recall, a recording), taken when it first changes
  SHAPE_LOOP,     // the loop only
  SHAPE_STROKE,   // a freehand stroke
  SHAPE_EFFECT,   // an effect's range B
  SHAPE_REVERSE,  // B reversed (Backward): its own inverse
};
struct MenuRow {
  MenuItem item;
  int (*condition)();
  void (*command)();
  uint8_t flags;
  StepShape step;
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

// Chains the static tables into the lists the toolkit walks. Idempotent.
void LinkScreenTables();

// ---- building the cursors and the scope's rows ---------------------------
// One 16 x 16 picture, row 0 first: '0' transparent, '1' black, '2' white,
// '3' inverted. Returns 0 for a malformed picture.
int CursorFromPicture(const char* const rows[16], CursorShape* shape);
void BuildCursors();
void FillScopeTable();
