// The input script's lines: what each good line becomes, and that every bad
// line is refused with a reason (the launcher then stops with status 2).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/script.h"

namespace {

using machine::ParseScript;
using machine::ParseScriptLine;
using machine::ScriptOp;
using machine::ScriptStep;

// Each test hands script text to the parser and checks which of three results comes back: a filled
// step, a line accepted as no step, or a refusal with a reason. ParseScriptLine takes one line and
// tells the first two apart through is_step; ParseScript takes a whole text and adds line numbers.
// A row here is one line with the step it must give, and fields its command does not use are
// expected to be 0 or empty.
struct Good {
  const char* line;
  ScriptOp op;
  int x, y;
  // A mask: 1 is left, 2 is right. A click that names no button means left.
  unsigned buttons;
  uint32_t ms;
  // One entry per keystroke in order, so "type a B" needs three, the blank included.
  std::vector<machine::ScriptKey> keys;
  const char* file;
};

TEST(ScriptParse, GoodLinesBecomeTheirSteps) {
  // Blanks around a command and a trailing carriage return are dropped, but type keeps everything
  // after its one separating space: "type  x" types a space and then x. A drop path may contain
  // spaces.
  const Good cases[] = {
      {"move 10 20", ScriptOp::Move, 10, 20, 0, 0, {}, ""},
      {"  move 639 479  ", ScriptOp::Move, 639, 479, 0, 0, {}, ""},
      {"move 0 0\r", ScriptOp::Move, 0, 0, 0, 0, {}, ""},
      {"press left", ScriptOp::Press, 0, 0, 1, 0, {}, ""},
      {"release right", ScriptOp::Release, 0, 0, 2, 0, {}, ""},
      {"click 100 50", ScriptOp::Click, 100, 50, 1, 0, {}, ""},
      {"click\t5 6 right", ScriptOp::Click, 5, 6, 2, 0, {}, ""},
      {"key Enter", ScriptOp::Key, 0, 0, 0, 0, {{0x1C, 13}}, ""},
      {"key esc", ScriptOp::Key, 0, 0, 0, 0, {{0x01, 27}}, ""},
      {"key Delete", ScriptOp::Key, 0, 0, 0, 0, {{0x53, 0}}, ""},
      {"key q", ScriptOp::Key, 0, 0, 0, 0, {{0x10, 'q'}}, ""},
      {"key space", ScriptOp::Key, 0, 0, 0, 0, {{0x39, ' '}}, ""},
      {"key #", ScriptOp::Key, 0, 0, 0, 0, {{0x04, '#'}}, ""},
      {"type a B", ScriptOp::Type, 0, 0, 0, 0, {{0x1E, 'a'}, {0x39, ' '}, {0x30, 'B'}}, ""},
      {"type  x", ScriptOp::Type, 0, 0, 0, 0, {{0x39, ' '}, {0x2D, 'x'}}, ""},
      {"wait 0", ScriptOp::Wait, 0, 0, 0, 0, {}, ""},
      {"wait 2500", ScriptOp::Wait, 0, 0, 0, 2500, {}, ""},
      {"snapshot main.png", ScriptOp::Snapshot, 0, 0, 0, 0, {}, "main.png"},
      {"snapshot out/Shot.PNG", ScriptOp::Snapshot, 0, 0, 0, 0, {}, "out/Shot.PNG"},
      {"drop /music/my song.flac", ScriptOp::Drop, 0, 0, 0, 0, {}, "/music/my song.flac"},
      {"drop ../x.wav\r", ScriptOp::Drop, 0, 0, 0, 0, {}, "../x.wav"},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.line);
    ScriptStep s;
    // Starts as the opposite of what is expected, so the parser has to set it.
    bool is_step = false;
    std::string why;
    ASSERT_TRUE(ParseScriptLine(c.line, &s, &is_step, &why)) << why;
    ASSERT_TRUE(is_step);
    EXPECT_EQ(s.op, c.op);
    EXPECT_EQ(s.x, c.x);
    EXPECT_EQ(s.y, c.y);
    EXPECT_EQ(s.buttons, c.buttons);
    EXPECT_EQ(s.ms, c.ms);
    // Stops the test on a wrong count, since the loop indexes both lists.
    ASSERT_EQ(s.keys.size(), c.keys.size());
    for (size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(s.keys[i].scan, c.keys[i].scan) << i;
      EXPECT_EQ(s.keys[i].ch, c.keys[i].ch) << i;
    }
    EXPECT_EQ(s.file, c.file);
  }
}

TEST(ScriptParse, ChordsAndWheelsKeepWhatIsHeldAndHowFarItTurns) {
  // shift_state is a mask: 0x04 for Ctrl and 0x02 for Shift, so Ctrl+Shift gives 0x06. The scan
  // and character in the wheel rows are not compared.
  const struct {
    const char* line;
    ScriptOp op;
    uint8_t scan, ch, shift_state;
    int wheel, hwheel;
  } cases[] = {
      {"key Ctrl+Z", ScriptOp::Key, 0x2C, 26, 0x04, 0, 0},
      {"key Ctrl+Shift+Z", ScriptOp::Key, 0x2C, 26, 0x06, 0, 0},
      {"key Ctrl+Left", ScriptOp::Key, 0x73, 0, 0x04, 0, 0},
      {"key PgDn", ScriptOp::Key, 0x51, 0, 0, 0, 0},
      {"wheel 3", ScriptOp::Wheel, 0, 0, 0, 3, 0},
      {"wheel -2 shift", ScriptOp::Wheel, 0, 0, 0x02, -2, 0},
      {"hwheel -1", ScriptOp::Wheel, 0, 0, 0, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ScriptStep s;
    bool is_step = false;
    std::string why;
    ASSERT_TRUE(ParseScriptLine(c.line, &s, &is_step, &why)) << why;
    EXPECT_EQ(s.op, c.op);
    EXPECT_EQ(s.shift_state, c.shift_state);
    EXPECT_EQ(s.wheel, c.wheel);
    EXPECT_EQ(s.hwheel, c.hwheel);
    if (c.op == ScriptOp::Key) {
      // A chord is still one key; its modifiers go to shift_state and add no entries.
      ASSERT_EQ(s.keys.size(), 1u);
      EXPECT_EQ(s.keys[0].scan, c.scan);
      EXPECT_EQ(s.keys[0].ch, c.ch);
    }
  }
}

TEST(ScriptParse, CommentsAndBlankLinesAreNoSteps) {
  for (const char* line : {"", "   ", "\t\r", "# a comment", "   # move 1 2", "#"}) {
    ScriptStep s;
    // Starts true, so a parser that leaves it untouched fails here.
    bool is_step = true;
    std::string why;
    EXPECT_TRUE(ParseScriptLine(line, &s, &is_step, &why)) << line;
    EXPECT_FALSE(is_step) << line;
  }
}

TEST(ScriptParse, BadLinesAreRefusedWithAReason) {
  // Many rows sit just past a limit or break a rule that a good line keeps. Coordinates end at 639
  // and 479, a wheel turn of 0 or 1001 is refused, and 99999999999 does not fit the 32-bit ms.
  // Command words are case-sensitive although key names are not, and a word too many is an error.
  // Only wheel takes shift, not hwheel.
  const char* bad[] = {
      "move 10",          "move 1 2 3",      "move 640 0",     "move 0 480",     "move -1 5",
      "move a b",         "move 1.5 2",      "press",          "press middle",   "release left right",
      "click 1",          "click 1 2 up",    "click 1 2 left x", "key",          "key Enterr",
      "key Enter Esc",    "key F1",          "type",           "type ",          "drop",           "drop ",          "type caf\xc3\xa9",
      "wait",             "wait -5",         "wait 1.5",       "wait 99999999999", "snapshot",
      "snapshot a.bmp",   "snapshot .png",   "snapshot a b.png", "jump 1 2",     "Move 1 2",
      "key Ctrl+Bogus",   "key Super+Z",     "wheel",          "wheel 0",        "wheel up",
      "wheel 1 ctrl",     "wheel 1 shift x", "hwheel 1 shift", "wheel 1001",     "hwheel",
  };
  for (const char* line : bad) {
    ScriptStep s;
    bool is_step = false;
    // Fresh for each line, so a reason left from an earlier one cannot pass for this one's.
    std::string why;
    EXPECT_FALSE(ParseScriptLine(line, &s, &is_step, &why)) << line;
    EXPECT_FALSE(why.empty()) << line;
  }
}

TEST(ScriptParse, AScriptKeepsItsStepsInOrderAndNamesTheFirstBadLine) {
  std::vector<ScriptStep> steps;
  std::string why;
  ASSERT_TRUE(ParseScript("# start\nmove 1 2\n\nclick 3 4\r\nwait 10\nsnapshot a.png", &steps, &why)) << why;
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].op, ScriptOp::Move);
  EXPECT_EQ(steps[0].line, 2);
  EXPECT_EQ(steps[1].op, ScriptOp::Click);
  EXPECT_EQ(steps[1].line, 4);
  EXPECT_EQ(steps[3].op, ScriptOp::Snapshot);
  EXPECT_EQ(steps[3].line, 6);

  EXPECT_FALSE(ParseScript("move 1 2\n# fine\nklick 3 4\nwait x\n", &steps, &why));
  // rfind from position 0 tests for a prefix, leaving the wording after the line number free.
  EXPECT_EQ(why.rfind("line 3: ", 0), 0u) << why;
}

}  // namespace
