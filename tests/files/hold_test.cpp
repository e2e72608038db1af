// Hold and Recall through "tkl_hold.tmp" in the start directory.
#include "edit/block_ops.h"
#include "editor_fixture.h"

namespace {

using namespace edtest;

// Checks that Hold writes the sample's raw card bytes to a file and that Recall brings them back
// with the state belonging to them. The file and ws.holdExists work together: the flag tells
// Recall whether to try at all, and the file can still be missing or too long when it does. A
// refused Recall leaves the current sample alone, and a failed Hold leaves the previous hold
// usable.
class HoldBuffer : public EditorTest {};

TEST_F(HoldBuffer, EmptySampleHoldsNothing) {
  Hold();
  EXPECT_FALSE(Exists("tkl_hold.tmp"));
  EXPECT_EQ(ws.holdExists, 0);
  Recall();
  EXPECT_EQ(Messages(), "[Nothing in holdbuffer!]");
}

TEST_F(HoldBuffer, RecallAfterCutAndPasteBringsBackTheHeldSample) {
  const std::vector<uint8_t> data = Pattern(6000, 4);
  Sample(data);
  ws.sampleRate = 8000;
  ws.playRate = 9000;
  Hold();
  ASSERT_EQ(ws.holdExists, 1);
  EXPECT_EQ(Get("tkl_hold.tmp"), data);   // raw card bytes, no conversion

  // Cutting 2000 samples leaves 4000, so 3000 is a valid insert place, and pasting makes 6000
  // again. As the length matches the held one, only the contents prove that Recall did anything.
  Mark(100, 2100);
  ASSERT_EQ(CopyBlockToBuffer(), 1);
  EraseBlock();
  Mark(3000, 3000);
  PasteBuffer();
  // Marks set after the Hold; Recall keeps them, as the checks on 10 and 20 show.
  Mark(10, 20);
  ASSERT_EQ(ws.modified, 1);
  ASSERT_NE(Card(0, 6000), data);

  Recall();
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(ws.sampleLength, 6000);
  EXPECT_EQ(Card(0, 6000), data);
  EXPECT_EQ(ws.modified, 0);
  EXPECT_EQ(ws.viewEnd, 6000);
  EXPECT_EQ(ws.loopEnd, 6000);
  EXPECT_EQ(ws.sampleRate, 8000);
  EXPECT_EQ(ws.playRate, 9000.0L);
  EXPECT_EQ(ws.blockStart, 10);
  EXPECT_EQ(ws.blockEnd, 20);
  EXPECT_EQ(ws.blockMarked, 1);
  // The hold stays for another Recall.
  EXPECT_TRUE(Exists("tkl_hold.tmp"));
}

TEST_F(HoldBuffer, RecallRestoresTheHeldSamplesUnsavedState) {
  Sample(Pattern(100));
  ws.modified = 1;
  Hold();
  ws.modified = 0;
  Recall();
  EXPECT_EQ(ws.modified, 1);   // the edits held are in no file

  // Held clean, then saved over: the held bytes are no longer the file's.
  ws.modified = 0;
  Hold();
  Recall();
  EXPECT_EQ(ws.modified, 0);
  // The save changes what the hold is worth: the same Recall that gave 0 before it gives 1 after
  // it.
  SaveFile();
  Recall();
  EXPECT_EQ(ws.modified, 1);
}

TEST_F(HoldBuffer, RecallOfAHoldPastTheBufferStartEmptiesTheBuffer) {
  Sample(Pattern(5000));
  Hold();
  Sample(Pattern(100));
  // The buffer starts at 4000, so the recalled 5000 samples run 1000 bytes into it and it is
  // emptied.
  Buffer(Pattern(ws.cardMemory - 4000));
  Recall();
  EXPECT_EQ(ws.sampleLength, 5000);
  EXPECT_EQ(ws.bufferStart, ws.cardMemory);
}

TEST_F(HoldBuffer, TheStartDirectoryWhateverIsCurrent) {
  fs::create_directories(dir / "SUB");
  Sample(Pattern(700));
  ASSERT_EQ(_dos_chdir("SUB"), 0u);
  Hold();
  EXPECT_TRUE(Exists("tkl_hold.tmp"));
  EXPECT_FALSE(Exists("SUB/tkl_hold.tmp"));
  char cwd[100];
  ASSERT_EQ(_dos_getcwd(cwd, sizeof cwd), 0u);
  EXPECT_STREQ(cwd, "C:\\SUB");
  Sample(Pattern(10));
  Recall();
  EXPECT_EQ(ws.sampleLength, 700);
  // Both commands use the start directory yet leave the user's current one as it was.
  ASSERT_EQ(_dos_getcwd(cwd, sizeof cwd), 0u);
  EXPECT_STREQ(cwd, "C:\\SUB");
}

TEST_F(HoldBuffer, RecallRefusesAMissingOrOversizedFile) {
  Sample(Pattern(300));
  Hold();
  Sample(Pattern(20, 1));
  ws.modified = 1;
  // holdExists is still 1, so Recall goes on to open the file and reports a file error, not an
  // empty hold.
  fs::remove(dir / "tkl_hold.tmp");
  Recall();
  Put("tkl_hold.tmp", Pattern(ws.cardMemory + 1));
  Recall();
  EXPECT_EQ(Messages(), "[File error (not found?)][  Not enough memory  ]");
  EXPECT_EQ(ws.sampleLength, 20);
  EXPECT_EQ(Card(0, 20), Pattern(20, 1));
  EXPECT_EQ(ws.modified, 1);
}

TEST_F(HoldBuffer, AFailedHoldKeepsThePreviousOne) {
  Sample(Pattern(300));
  Hold();
  Sample(Pattern(20000, 2));
  // 20000 bytes cannot fit in 1000, yet the earlier hold of 300 bytes must survive with its flag.
  ASSERT_NO_FATAL_FAILURE(OnAFullDisk(1000, Hold));
  EXPECT_EQ(Messages(), "[Write error (disk full?)]");
  EXPECT_EQ(Get("tkl_hold.tmp"), Pattern(300));
  EXPECT_EQ(ws.holdExists, 1);
}

}  // namespace
