// The BIOS keyboard buffer, getch's extended keys, port 0x60 and the key names
// the input script uses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/keyboard.h"
#include "platform/keyboard/keyboard_device.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"

namespace {

// Keys enter through the machine:: calls and are read back the way a DOS program would, through
// bioskey, kbhit, getch and inp. The fixture starts a machine before each of its tests, and they
// rely on that for an empty buffer and no shift keys held. The KeyNames tests start no machine:
// they only look up names and chords and compare the codes that come back.
class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    MachineOptions o;
    o.headless = true;
    o.card = false;
    o.mouse = false;
    machine::Start(o);
  }
};

TEST_F(Keyboard, BufferHoldsFifteenKeysInOrder) {
  EXPECT_EQ(machine::KeyboardRoom(), 15);
  // All fifteen share one scan code but differ in character, 'a' to 'o', so the reading loop below
  // can tell a wrong order or a lost key.
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(machine::KeyboardPush(0x1E, static_cast<uint8_t>('a' + i)));
  EXPECT_EQ(machine::KeyboardRoom(), 0);
  EXPECT_FALSE(machine::KeyboardPush(0x1E, 'z'));   // full: the key is lost

  // The scan code is the high byte and the character the low one, so 'a' reads as 0x1E61.
  EXPECT_EQ(bioskey(1), 0x1E00 | 'a');   // a peek leaves it there
  EXPECT_EQ(bioskey(1), 0x1E00 | 'a');
  for (int i = 0; i < 15; ++i) {
    // An assert, because bioskey(0) waits for a key when the buffer is empty.
    ASSERT_TRUE(kbhit());
    EXPECT_EQ(bioskey(0), 0x1E00 | ('a' + i));
  }
  EXPECT_FALSE(kbhit());
  EXPECT_EQ(bioskey(1), 0);
  EXPECT_EQ(machine::KeyboardRoom(), 15);
  // The ring goes round: room again after it emptied.
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(machine::KeyboardPush(0x39, ' '));
}

TEST_F(Keyboard, GetchGivesExtendedKeysAsZeroThenScanCode) {
  // Character 0 marks an extended key, which takes two getch calls: 0, then the scan code, here
  // 0x4B = 75. Ordinary keys take one.
  machine::KeyboardPush(SCAN_LEFT, 0);
  machine::KeyboardPush(0x1E, 'A');
  machine::KeyboardPush(SCAN_DELETE, 0);
  machine::KeyboardPush(SCAN_ENTER, 13);
  EXPECT_EQ(getch(), 0);
  EXPECT_TRUE(kbhit());   // the scan code is still to come
  EXPECT_EQ(getch(), 75);
  EXPECT_EQ(getch(), 'A');
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), 83);
  EXPECT_EQ(getch(), 13);
  EXPECT_FALSE(kbhit());
}

TEST_F(Keyboard, GetchWaitsWhileTheMachineRuns) {
  const uint64_t start = machine::NowUs();
  // The key arrives 50 ms ahead in machine time, so getch returns only if its wait lets that clock
  // run and the event fire.
  machine::At(start + 50000, [] { machine::KeyboardPush(SCAN_ESC, 27); });
  EXPECT_EQ(getch(), 27);
  EXPECT_GE(machine::NowUs(), start + 50000);
}

TEST_F(Keyboard, PortSixtyShowsTheLastMakeOrBreakCode) {
  machine::KeyboardScanCode(0x01);
  EXPECT_EQ(inp(0x60), 0x01);
  EXPECT_EQ(inp(0x60), 0x01);   // reading does not clear it
  // A break code is the make code with bit 7 set: 0x01 | 0x80 = 0x81.
  machine::KeyboardScanCode(0x81);
  EXPECT_EQ(inp(0x60), 0x81);
  machine::Start(machine::Options());
  EXPECT_EQ(inp(0x60), 0x00);
}

// Longer names ignore case, as "enter" shows, but for a single character case picks the result:
// "a" and "A" share scan 0x1E and differ in the character.
TEST(KeyNames, MapToScanAndCharacterCodes) {
  struct Case {
    const char* name;
    int scan, ch;   // -1: unknown
  } cases[] = {
      {"Enter", 0x1C, 13}, {"Esc", 0x01, 27},    {"Backspace", 0x0E, 8}, {"Tab", 0x0F, 9},
      {"Left", 0x4B, 0},   {"Right", 0x4D, 0},   {"Up", 0x48, 0},        {"Down", 0x50, 0},
      {"Home", 0x47, 0},   {"End", 0x4F, 0},     {"Delete", 0x53, 0},    {"enter", 0x1C, 13},
      {"a", 0x1E, 'a'},    {"A", 0x1E, 'A'},     {"q", 0x10, 'q'},       {"m", 0x32, 'm'},
      {"1", 0x02, '1'},    {"!", 0x02, '!'},     {"0", 0x0B, '0'},       {" ", 0x39, ' '},
      {".", 0x34, '.'},    {"?", 0x35, '?'},     {"*", 0x09, '*'},       {"\\", 0x2B, '\\'},
      {"Bogus", -1, -1},   {"", -1, -1},         {"\x01", -1, -1},
  };
  for (const Case& c : cases) {
    // No row expects 0xEE, so an output left unwritten fails the comparison.
    uint8_t scan = 0xEE, ch = 0xEE;
    const bool ok = machine::KeyForName(c.name, &scan, &ch);
    EXPECT_EQ(ok, c.scan >= 0) << '"' << c.name << '"';
    if (ok && c.scan >= 0) {
      EXPECT_EQ(scan, c.scan) << '"' << c.name << '"';
      EXPECT_EQ(ch, c.ch) << '"' << c.name << '"';
    }
  }
  // Every printable character of a `type` line has a key.
  for (char c = ' '; c <= '~'; ++c) {
    uint8_t scan, ch;
    EXPECT_TRUE(machine::KeyForChar(c, &scan, &ch)) << c;
    EXPECT_EQ(ch, static_cast<uint8_t>(c));
  }
}

// Ctrl with a letter gives its place in the alphabet, Z = 26, with or without Shift. Ctrl changes
// the scan code of some keys, Left going from 0x4B to 0x73, but not of Delete. In "Ctrl++" the
// last plus is the key itself, while "Ctrl+" names no key and is refused.
TEST(KeyNames, ChordsHoldTheirModifiersAndGiveTheBiosKey) {
  struct Case {
    const char* chord;
    int scan, ch, flags;   // scan -1: refused
  } cases[] = {
      {"Ctrl+Z", 0x2C, 26, KB_CTRL},          {"ctrl+y", 0x15, 25, KB_CTRL},
      {"Ctrl+Shift+Z", 0x2C, 26, KB_CTRL | KB_LEFT_SHIFT}, {"Shift+Ctrl+z", 0x2C, 26, KB_CTRL | KB_LEFT_SHIFT},
      {"Shift+a", 0x1E, 'A', KB_LEFT_SHIFT},  {"Alt+F", 0x21, 0, KB_ALT},
      {"Ctrl+Left", 0x73, 0, KB_CTRL},        {"Ctrl+Right", 0x74, 0, KB_CTRL},
      {"Ctrl+Home", 0x77, 0, KB_CTRL},        {"Ctrl+End", 0x75, 0, KB_CTRL},
      {"Ctrl+PgUp", 0x84, 0, KB_CTRL},        {"Ctrl+PgDn", 0x76, 0, KB_CTRL},
      {"Shift+Left", 0x4B, 0, KB_LEFT_SHIFT}, {"PgUp", 0x49, 0, 0},
      {"PgDn", 0x51, 0, 0},                   {"Ctrl+Delete", 0x53, 0, KB_CTRL},
      {"Ctrl++", 0x0D, '+', KB_CTRL},         {"+", 0x0D, '+', 0},
      {"Hyper+Z", -1, 0, 0},                  {"Ctrl+Bogus", -1, 0, 0},
      {"Ctrl+", -1, 0, 0},                    {"", -1, 0, 0},
  };
  for (const Case& c : cases) {
    uint8_t scan = 0xEE, ch = 0xEE, flags = 0xEE;
    const bool ok = machine::KeyForChord(c.chord, &scan, &ch, &flags);
    EXPECT_EQ(ok, c.scan >= 0) << '"' << c.chord << '"';
    // The zeros in a refused row are fillers, not expected outputs.
    if (!ok || c.scan < 0) continue;
    EXPECT_EQ(scan, c.scan) << c.chord;
    EXPECT_EQ(ch, c.ch) << c.chord;
    EXPECT_EQ(flags, c.flags) << c.chord;
  }
}

TEST_F(Keyboard, BioskeyTwoReportsTheHeldShiftState) {
  EXPECT_EQ(bioskey(2), 0);
  machine::KeyboardShiftState(KB_CTRL | KB_RIGHT_SHIFT);
  EXPECT_EQ(bioskey(2), KB_CTRL | KB_RIGHT_SHIFT);
  // Each call replaces the whole state, so 0 lets go of both keys.
  machine::KeyboardShiftState(0);
  EXPECT_EQ(bioskey(2), 0);
}

}  // namespace
