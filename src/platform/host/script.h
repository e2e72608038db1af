// The input script: scripted mouse and keys for headless runs, tests and
// demos. Plain text, one step a line; a line whose first non-blank character
// is '#' is a comment, blank lines are skipped:
//   move X Y            pointer to framebuffer pixel (X, Y)
//   press left|right    button down
//   release left|right  button up
//   click X Y [left|right]   move, press, hold 50 ms, release (left by default)
//   key NAME            one key: a single character or Enter, Esc, Backspace,
//                       Space, Tab, Left, Right, Up, Down, Home, End, PgUp,
//                       PgDn, Insert, Delete; with modifiers before it, joined
//                       by '+': key Ctrl+Z, key Ctrl+Shift+Z, key Shift+Left,
//                       key Alt+F (held while the key goes in)
//   wheel N [shift]     N notches of the mouse wheel, positive away from the
//                       user (up), negative towards; with "shift", Shift held
//   hwheel N            N notches of a horizontal wheel, positive to the right
//   type TEXT           each character of TEXT as a key
//   wait MS             let the editor run for MS milliseconds
//   snapshot NAME.png   save the screen as a PNG in the snapshots folder
//   drop PATH           drop the host file or folder PATH (the rest of the
//                       line, blanks and all) on the window
//
// Steps run in order on the machine's clock, from its event queue, so the
// same script gives the same run in headless mode. Keys wait for room in the
// BIOS buffer; none is ever dropped.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace machine {

enum class ScriptOp { Move, Press, Release, Click, Key, Type, Wait, Snapshot, Wheel, Drop };

struct ScriptKey {
  uint8_t scan;
  uint8_t ch;
};

struct ScriptStep {
  ScriptOp op = ScriptOp::Wait;
  int line = 0;                 // 1-based line in the script text
  int x = 0, y = 0;             // Move, Click
  unsigned buttons = 0;         // Press, Release, Click: 1 left, 2 right (the driver's bits)
  uint32_t ms = 0;              // Wait
  std::vector<ScriptKey> keys;  // Key (one), Type (one per character)
  uint8_t shift_state = 0;      // Key, Wheel: the KB_* bits held meanwhile
  int wheel = 0, hwheel = 0;    // Wheel: notches up (away from the user), to the right
  std::string file;             // Snapshot, Drop
};

// How long a click holds its button, and how long a scripted key stays down
// (its make code latched at port 0x60) before its break code.
constexpr uint64_t kClickHoldUs = 50000;
constexpr uint64_t kKeyHoldUs = 10000;
// How long a wheel step with Shift keeps Shift held after the notches.
constexpr uint64_t kWheelShiftHoldUs = 50000;
// How often a key that found the BIOS buffer full tries again.
constexpr uint64_t kKeyRetryUs = 1000;

// One line. Returns true and sets *is_step when the line is a step (false for
// comments and blank lines); on a bad line returns false with *error saying why.
bool ParseScriptLine(const std::string& line, ScriptStep* step, bool* is_step, std::string* error);
// A whole script; *error is "line N: why" for the first bad line.
bool ParseScript(const std::string& text, std::vector<ScriptStep>* steps, std::string* error);
// Reads and parses a file; *error names the file and line.
bool LoadScriptFile(const std::string& path, std::vector<ScriptStep>* steps, std::string* error);

// Runs the steps on the machine's clock, starting now. A restart (another
// ScriptRun or machine::Start) drops whatever the previous run had pending.
void ScriptRun(const std::vector<ScriptStep>& steps, const std::string& snapshots_dir);
void ScriptCancel();
bool ScriptFinished();

}  // namespace machine
