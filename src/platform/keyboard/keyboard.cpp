// The BIOS keyboard buffer, the controller's data port and the run-time
// library's key calls on top of them.
#include "platform/keyboard.h"

#include <strings.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/keyboard/keyboard_device.h"
#include "platform/machine/bus.h"
#include "platform/machine/layers.h"
#include "platform/machine/machine.h"

namespace machine {

namespace {

// The BIOS ring has 16 slots and keeps one free to tell full from empty:
// 15 keys fit.
constexpr int kSlots = 16;
constexpr int kCapacity = kSlots - 1;

struct Key {
  uint8_t scan, ch;
};

Key ring[kSlots];
int head = 0, tail = 0;    // head: next key out; tail: next free slot
int pending_scan = -1;     // getch's second half of an extended key
uint8_t shift_state = 0;   // KB_* bits the host (or the script) holds

class KeyboardPort : public PortDevice {
 public:
  uint8_t In8(uint16_t) override { return last_code; }
  // The code changes only at events and the host's polls.
  bool StableRead(uint16_t, uint8_t* value) override {
    *value = last_code;
    return true;
  }
  void Out8(uint16_t, uint8_t) override {}  // controller commands: nothing the editor sends
  uint8_t last_code = 0;
};

KeyboardPort port60;

int Count() { return (tail - head + kSlots) % kSlots; }

Key Pop() {
  Key k = ring[head];
  head = (head + 1) % kSlots;
  return k;
}

// The keys the script and the host name, with the BIOS's scan and character codes.
struct NamedKey {
  const char* name;
  uint8_t scan, ch;
};
constexpr NamedKey kNamedKeys[] = {
    {"Enter", SCAN_ENTER, 13},   {"Esc", SCAN_ESC, 27},   {"Backspace", SCAN_BACKSPACE, 8},
    {"Tab", SCAN_TAB, 9},        {"Left", SCAN_LEFT, 0},  {"Right", SCAN_RIGHT, 0},
    {"Up", SCAN_UP, 0},          {"Down", SCAN_DOWN, 0},  {"Home", SCAN_HOME, 0},
    {"End", SCAN_END, 0},        {"Delete", SCAN_DELETE, 0},  {"Space", 0x39, ' '},
    {"PgUp", SCAN_PGUP, 0},      {"PgDn", SCAN_PGDN, 0},  {"Insert", SCAN_INSERT, 0},
};

// The keys whose code changes with Ctrl held.
struct CtrlKey {
  uint8_t scan, ctrl_scan;
};
constexpr CtrlKey kCtrlKeys[] = {
    {SCAN_LEFT, SCAN_CTRL_LEFT}, {SCAN_RIGHT, SCAN_CTRL_RIGHT}, {SCAN_HOME, SCAN_CTRL_HOME},
    {SCAN_END, SCAN_CTRL_END},   {SCAN_PGUP, SCAN_CTRL_PGUP},   {SCAN_PGDN, SCAN_CTRL_PGDN},
};

// US layout, by scan code: the unshifted and the shifted character of each key.
struct Row {
  uint8_t scan;
  const char* plain;
  const char* shifted;
};
constexpr Row kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

}  // namespace

void KeyboardInit(const MachineOptions&) {
  head = tail = 0;
  pending_scan = -1;
  shift_state = 0;
  port60.last_code = 0;
  Bus().Claim(0x60, 1, &port60);
}

bool KeyboardPush(uint8_t scan, uint8_t ch) {
  if (Count() == kCapacity) return false;
  ring[tail] = Key{scan, ch};
  tail = (tail + 1) % kSlots;
  return true;
}

void KeyboardScanCode(uint8_t code) { port60.last_code = code; }

int KeyboardRoom() { return kCapacity - Count(); }

bool KeyForChar(char c, uint8_t* scan, uint8_t* ch) {
  uint8_t s = 0;
  if (c == ' ') {
    s = 0x39;
  } else if (c == '\r' || c == '\n') {
    s = SCAN_ENTER;
    c = 13;
  } else if (c == '\t') {
    s = SCAN_TAB;
  } else if (c == '\b') {
    s = SCAN_BACKSPACE;
  } else if (c == 27) {
    s = SCAN_ESC;
  } else {
    for (const Row& r : kRows) {
      for (const char* set : {r.plain, r.shifted}) {
        if (const char* p = std::strchr(set, c); p && c != '\0') {
          s = static_cast<uint8_t>(r.scan + (p - set));
          break;
        }
      }
      if (s) break;
    }
  }
  if (s == 0) return false;
  *scan = s;
  *ch = static_cast<uint8_t>(c);
  return true;
}

void KeyboardShiftState(uint8_t flags) { shift_state = flags; }

void KeyWithModifiers(uint8_t flags, uint8_t* scan, uint8_t* ch) {
  const char c = static_cast<char>(*ch);
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (letter) {
    const char lower = static_cast<char>(c | 0x20);
    if (flags & KB_CTRL) *ch = static_cast<uint8_t>(lower - 'a' + 1);
    else if (flags & KB_ALT) *ch = 0;
    else if (flags & (KB_LEFT_SHIFT | KB_RIGHT_SHIFT)) *ch = static_cast<uint8_t>(lower - 32);
    return;
  }
  if (*ch == 0 && (flags & KB_CTRL)) {
    for (const CtrlKey& k : kCtrlKeys)
      if (k.scan == *scan) {
        *scan = k.ctrl_scan;
        return;
      }
  }
}

bool KeyForChord(const char* chord, uint8_t* scan, uint8_t* ch, uint8_t* flags) {
  *flags = 0;
  if (!chord || !chord[0]) return false;
  const char* key = chord;
  // Modifiers up to the last '+' that has something after it ("Ctrl++" is Ctrl with '+').
  for (;;) {
    const char* plus = std::strchr(key, '+');
    if (!plus || plus == key || !plus[1]) break;
    const std::string mod(key, plus);
    if (strcasecmp(mod.c_str(), "ctrl") == 0) *flags |= KB_CTRL;
    else if (strcasecmp(mod.c_str(), "shift") == 0) *flags |= KB_LEFT_SHIFT;
    else if (strcasecmp(mod.c_str(), "alt") == 0) *flags |= KB_ALT;
    else return false;
    key = plus + 1;
  }
  if (!KeyForName(key, scan, ch)) return false;
  KeyWithModifiers(*flags, scan, ch);
  return true;
}

bool KeyForName(const char* name, uint8_t* scan, uint8_t* ch) {
  if (!name || !name[0]) return false;
  if (!name[1]) return KeyForChar(name[0], scan, ch);
  for (const NamedKey& k : kNamedKeys) {
    if (strcasecmp(k.name, name) == 0) {
      *scan = k.scan;
      *ch = k.ch;
      return true;
    }
  }
  return false;
}

}  // namespace machine

int kbhit() {
  machine::HostPoll(machine::PollKind::Keyboard);
  return (machine::pending_scan >= 0 || machine::Count() > 0) ? 1 : 0;
}

int getch() {
  machine::HostPoll(machine::PollKind::Keyboard);
  if (machine::pending_scan >= 0) {
    int s = machine::pending_scan;
    machine::pending_scan = -1;
    return s;
  }
  while (machine::Count() == 0) {
    machine::IdleWait(1000);
    machine::HostPoll(machine::PollKind::Keyboard);
  }
  machine::Key k = machine::Pop();
  if (k.ch == 0) {
    machine::pending_scan = k.scan;
    return 0;
  }
  return k.ch;
}

int bioskey(int cmd) {
  machine::HostPoll(machine::PollKind::Keyboard);
  switch (cmd) {
    case 0: {
      while (machine::Count() == 0) {
        machine::IdleWait(1000);
        machine::HostPoll(machine::PollKind::Keyboard);
      }
      machine::Key k = machine::Pop();
      return k.scan << 8 | k.ch;
    }
    case 1: {
      if (machine::Count() == 0) return 0;
      machine::Key k = machine::ring[machine::head];
      return k.scan << 8 | k.ch;
    }
    case 2:
      return machine::shift_state;  // the lock keys' bits are never set
    default:
      return 0;
  }
}
