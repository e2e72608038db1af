/*
 * Turns a text script into input for the emulated machine and plays it back on the machine's own
 * clock. Parsing goes line by line into ScriptStep records and stops at the first bad line, so a
 * script that fails to parse yields an error carrying its line number. Playback keeps its position
 * in one shared Runner: ScriptRun fills it and queues the first resumption, and Continue then
 * performs steps until one needs time to pass, queues its own return through ResumeAt and leaves.
 * A generation number, raised by each start and cancel, turns resumptions still queued from
 * earlier runs into no-ops.
 */
#include "platform/host/script.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/dos/dos_internal.h"
#include "platform/host/frame.h"
#include "platform/keyboard.h"
#include "platform/keyboard/keyboard_device.h"
#include "platform/machine/machine.h"
#include "platform/mouse/mouse_device.h"

namespace machine {

namespace {

// ---- parsing ------------------------------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// For a string of blanks the first loop takes a up to b, the second then has nothing to do, and
// the result is empty.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !IsBlank(s[j])) ++j;
    // At trailing blanks i has reached the end and j equals i; the test keeps an empty word out of
    // the list.
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// A decimal integer in [lo, hi], nothing else in the word.
bool ParseInt(const std::string& w, long lo, long hi, long* out) {
  // The cap of ten characters counts the sign and leading zeros, so "00000000005" is refused
  // although its value is 5.
  if (w.empty() || w.size() > 10) return false;
  size_t i = 0;
  bool neg = false;
  if (w[0] == '-' || w[0] == '+') { neg = w[0] == '-'; i = 1; }
  // A lone "+" or "-" has no digits after it.
  if (i == w.size()) return false;
  long v = 0;
  for (; i < w.size(); ++i) {
    if (w[i] < '0' || w[i] > '9') return false;
    v = v * 10 + (w[i] - '0');
  }
  if (neg) v = -v;
  // The caller's variable is written only once the value has passed, so after a failure it holds
  // nothing usable.
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

// The values are bits, not indexes: playback ORs them into one mask, where both buttons held make
// 3.
bool ParseButton(const std::string& w, unsigned* buttons) {
  if (w == "left") { *buttons = 1; return true; }
  if (w == "right") { *buttons = 2; return true; }
  return false;
}

bool ParsePoint(const std::string& xs, const std::string& ys, ScriptStep* st, std::string* error) {
  long x, y;
  if (!ParseInt(xs, 0, 639, &x)) { *error = "x must be a whole number 0..639, not \"" + xs + "\""; return false; }
  if (!ParseInt(ys, 0, 479, &y)) { *error = "y must be a whole number 0..479, not \"" + ys + "\""; return false; }
  st->x = static_cast<int>(x);
  st->y = static_cast<int>(y);
  return true;
}

// Upper and lower case both pass, as in "A.PNG", but a bare ".png" is refused because a name must
// come before the ending.
bool EndsWithPng(const std::string& s) {
  if (s.size() <= 4) return false;
  std::string tail = s.substr(s.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return tail == ".png";
}

}  // namespace

// A blank line or one starting with # succeeds with is_step false and leaves *st alone. The step
// is built in a local and moved into *st only at the end, so a failed line never leaves a
// half-filled step behind.
bool ParseScriptLine(const std::string& raw, ScriptStep* st, bool* is_step, std::string* error) {
  *is_step = false;
  const std::string line = Trim(raw);
  if (line.empty() || line[0] == '#') return true;
  const std::vector<std::string> w = Words(line);
  // The trimmed line is not empty here, so there is at least one word.
  const std::string& cmd = w[0];
  const size_t args = w.size() - 1;
  ScriptStep s;

  auto want = [&](size_t lo, size_t hi, const char* usage) {
    if (args >= lo && args <= hi) return true;
    *error = std::string("usage: ") + usage;
    return false;
  };

  if (cmd == "move") {
    if (!want(2, 2, "move X Y") || !ParsePoint(w[1], w[2], &s, error)) return false;
    s.op = ScriptOp::Move;
  } else if (cmd == "press" || cmd == "release") {
    const bool press = cmd == "press";
    if (!want(1, 1, press ? "press left|right" : "release left|right")) return false;
    if (!ParseButton(w[1], &s.buttons)) {
      *error = "the button is left or right, not \"" + w[1] + "\"";
      return false;
    }
    s.op = press ? ScriptOp::Press : ScriptOp::Release;
  } else if (cmd == "click") {
    if (!want(2, 3, "click X Y [left|right]") || !ParsePoint(w[1], w[2], &s, error)) return false;
    // Left is the default; a third argument overwrites it.
    s.buttons = 1;
    if (args == 3 && !ParseButton(w[3], &s.buttons)) {
      *error = "the button is left or right, not \"" + w[3] + "\"";
      return false;
    }
    s.op = ScriptOp::Click;
  } else if (cmd == "key") {
    if (!want(1, 1,
              "key [Ctrl+|Shift+|Alt+]NAME (a character, Enter, Esc, Backspace, Space, Tab, Left, Right, Up, "
              "Down, Home, End, PgUp, PgDn, Insert, Delete)"))
      return false;
    ScriptKey k;
    if (!KeyForChord(w[1].c_str(), &k.scan, &k.ch, &s.shift_state)) {
      *error = "unknown key \"" + w[1] + "\"";
      return false;
    }
    s.op = ScriptOp::Key;
    s.keys.push_back(k);
  } else if (cmd == "drop") {
    // The path is the rest of the line, as type's text is.
    std::string path = raw;
    while (!path.empty() && (path.back() == '\r' || path.back() == '\n')) path.pop_back();
    // Only blanks can precede the command, so the first match is the command itself. Adding 5
    // skips its four letters and one blank: "drop /a b" gives "/a b", while a bare "drop" has
    // length 4 and gives an empty path.
    const size_t at = path.find("drop");
    path = at + 5 <= path.size() ? path.substr(at + 5) : std::string();
    if (path.empty()) {
      *error = "usage: drop PATH";
      return false;
    }
    s.op = ScriptOp::Drop;
    s.file = path;
  } else if (cmd == "wheel" || cmd == "hwheel") {
    const bool vertical = cmd == "wheel";
    if (!want(1, vertical ? 2 : 1, vertical ? "wheel N [shift]" : "hwheel N")) return false;
    long n;
    if (!ParseInt(w[1], -1000, 1000, &n) || n == 0) {
      *error = "the notches are a whole number -1000..1000 other than 0, not \"" + w[1] + "\"";
      return false;
    }
    // Only wheel can get here with two arguments, since hwheel was limited to one above.
    if (args == 2) {
      if (w[2] != "shift") {
        *error = "after the notches only \"shift\" may follow, not \"" + w[2] + "\"";
        return false;
      }
      s.shift_state = KB_LEFT_SHIFT;
    }
    (vertical ? s.wheel : s.hwheel) = static_cast<int>(n);
    s.op = ScriptOp::Wheel;
  } else if (cmd == "type") {
    // The text is everything after the blank that follows the command, inner
    // and trailing blanks of the text itself included, but not the line end.
    std::string text = raw;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    // Searched in the raw line, not the trimmed one: "  type a b" matches at 2, and the text
    // starts at 7.
    const size_t at = text.find("type");
    text = at + 5 <= text.size() ? text.substr(at + 5) : std::string();
    if (text.empty()) {
      *error = "usage: type TEXT";
      return false;
    }
    // Every character is looked up while parsing, so a text with one that no key types is rejected
    // before any of it is played.
    for (char c : text) {
      ScriptKey k;
      if (!KeyForChar(c, &k.scan, &k.ch)) {
        char code[8];
        std::snprintf(code, sizeof code, "%02X", static_cast<unsigned char>(c));
        *error = std::string("no key types the character 0x") + code;
        return false;
      }
      s.keys.push_back(k);
    }
    s.op = ScriptOp::Type;
  } else if (cmd == "wait") {
    long ms;
    if (!want(1, 1, "wait MS")) return false;
    if (!ParseInt(w[1], 0, 86400000, &ms)) {
      *error = "wait takes milliseconds 0..86400000, not \"" + w[1] + "\"";
      return false;
    }
    s.op = ScriptOp::Wait;
    s.ms = static_cast<uint32_t>(ms);
  } else if (cmd == "snapshot") {
    if (!want(1, 1, "snapshot NAME.png")) return false;
    if (!EndsWithPng(w[1])) {
      *error = "a snapshot's name ends in .png, not \"" + w[1] + "\"";
      return false;
    }
    s.op = ScriptOp::Snapshot;
    s.file = w[1];
  } else {
    *error = "unknown step \"" + cmd + "\" (move, press, release, click, key, type, wait, snapshot, wheel, hwheel, drop)";
    return false;
  }
  *st = std::move(s);
  *is_step = true;
  return true;
}

// On failure steps still holds those parsed before the bad line. Blank and comment lines are
// counted too, so n matches the line in the source text.
bool ParseScript(const std::string& text, std::vector<ScriptStep>* steps, std::string* error) {
  steps->clear();
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    ScriptStep st;
    bool is_step;
    std::string why;
    if (!ParseScriptLine(line, &st, &is_step, &why)) {
      *error = "line " + std::to_string(n) + ": " + why;
      return false;
    }
    if (is_step) {
      st.line = n;
      steps->push_back(std::move(st));
    }
  }
  return true;
}

bool LoadScriptFile(const std::string& path, std::vector<ScriptStep>* steps, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string why;
  if (!ParseScript(text.str(), steps, &why)) {
    *error = path + ": " + why;
    return false;
  }
  return true;
}

// ---- running ------------------------------------------------------------

namespace {

struct Runner {
  std::vector<ScriptStep> steps;
  std::string snapshots_dir;
  size_t step = 0;
  size_t key = 0;          // next key of a Key/Type step
  int phase = 0;           // within a step: click pressed / key down
  unsigned buttons = 0;    // what the script holds down
  uint64_t generation = 0; // stale events of an earlier run see a newer one
  bool finished = true;
};

Runner run;

void Continue(uint64_t generation);

// The generation is captured when the event is queued, not when it fires; that is how Continue can
// tell that another run has begun or the script was cancelled in between.
void ResumeAt(uint64_t when_us) {
  const uint64_t g = run.generation;
  At(when_us, [g] { Continue(g); });
}

// Runs steps until one needs time to pass; that one schedules its own resumption.
void Continue(uint64_t generation) {
  if (generation != run.generation || run.finished) return;
  while (run.step < run.steps.size()) {
    const ScriptStep& s = run.steps[run.step];
    const uint64_t now = NowUs();
    switch (s.op) {
      case ScriptOp::Move:
        MouseHostMove(s.x, s.y);
        break;
      case ScriptOp::Press:
        // The whole mask is sent each time: pressing left and then right sends 1 and then 3, and
        // releasing left afterwards sends 2.
        run.buttons |= s.buttons;
        MouseHostButtons(run.buttons);
        break;
      case ScriptOp::Release:
        run.buttons &= ~s.buttons;
        MouseHostButtons(run.buttons);
        break;
      case ScriptOp::Click:
        // A click takes two passes: the first moves, presses and queues a return, the second finds
        // phase 1 and falls through to the release.
        if (run.phase == 0) {
          MouseHostMove(s.x, s.y);
          run.buttons |= s.buttons;
          MouseHostButtons(run.buttons);
          run.phase = 1;
          ResumeAt(now + kClickHoldUs);
          return;
        }
        run.buttons &= ~s.buttons;
        MouseHostButtons(run.buttons);
        break;
      case ScriptOp::Key:
      case ScriptOp::Type:
        while (run.key < s.keys.size()) {
          const ScriptKey& k = s.keys[run.key];
          if (run.phase == 0) {
            // The BIOS keeps 15 keys; a full buffer waits for the editor to read.
            if (!KeyboardPush(k.scan, k.ch)) {
              // Phase and key index stay as they are, so the retry pushes the same key again and
              // none is lost.
              ResumeAt(now + kKeyRetryUs);
              return;
            }
            KeyboardShiftState(s.shift_state);
            KeyboardScanCode(k.scan);
            run.phase = 1;
            // Held a moment, so that a program watching port 0x60 sees the make code.
            ResumeAt(now + kKeyHoldUs);
            return;
          }
          // Bit 7 marks the break code: a key made with 0x1E is released with 0x9E. The loop then
          // goes straight on to press the next key within the same call.
          KeyboardScanCode(static_cast<uint8_t>(k.scan | 0x80));
          if (s.shift_state) KeyboardShiftState(0);
          run.phase = 0;
          ++run.key;
        }
        break;
      case ScriptOp::Wheel:
        if (run.phase == 0) {
          KeyboardShiftState(s.shift_state);
          // The driver counts towards the user; the script's notches go up.
          MouseHostWheel(-s.wheel, s.hwheel);
          // With shift the state has to outlast this call, so its release waits for the second
          // pass; without it the step completes at once.
          if (s.shift_state) {
            run.phase = 1;
            ResumeAt(now + kWheelShiftHoldUs);
            return;
          }
        }
        KeyboardShiftState(0);
        break;
      case ScriptOp::Wait:
        if (run.phase == 0 && s.ms > 0) {
          run.phase = 1;
          // Widened before multiplying: the longest wait, 86400000 ms, is 86400000000 us and does
          // not fit in 32 bits.
          ResumeAt(now + uint64_t(s.ms) * 1000);
          return;
        }
        break;
      case ScriptOp::Snapshot: {
        // A name with its own absolute path keeps it; others go to the snapshots folder.
        const bool as_is = run.snapshots_dir.empty() || s.file[0] == '/';
        const std::string path = as_is ? s.file : run.snapshots_dir + "/" + s.file;
        std::string why;
        // A snapshot that can't be saved is reported on stderr and the script carries on.
        if (!SaveSnapshotPng(path, &why))
          std::fprintf(stderr, "tonekiln: script line %d: snapshot %s not saved: %s\n", s.line, path.c_str(),
                       why.c_str());
        break;
      }
      case ScriptOp::Drop:
        DropFiles({s.file});
        break;
    }
    // Each step must begin with key and phase at zero; a phase left at 1 would make a following
    // click skip its press.
    ++run.step;
    run.key = 0;
    run.phase = 0;
  }
  run.finished = true;
}

}  // namespace

void ScriptRun(const std::vector<ScriptStep>& steps, const std::string& snapshots_dir) {
  // Raised before ResumeAt below, which captures the new number.
  ++run.generation;
  run.steps = steps;
  run.snapshots_dir = snapshots_dir;
  run.step = run.key = 0;
  run.phase = 0;
  run.buttons = 0;
  run.finished = false;
  // From the event queue, not from here: the first step runs once the
  // machine is running, at the editor's first window.
  ResumeAt(NowUs());
}

// The queued event is not removed; it still fires, but Continue returns at its first check.
void ScriptCancel() {
  ++run.generation;
  run.finished = true;
  run.steps.clear();
}

// Also true before the first run and after a cancel, so it does not tell whether the steps were
// all played.
bool ScriptFinished() { return run.finished; }

}  // namespace machine
