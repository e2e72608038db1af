// Undo and redo of every kind of step on the headless machine: each command
// run inside its step as the command tables run it, then undone (all the
// state as before) and redone (as after), on a block inside a longer sample
// and on the whole sample; the journal's budget, the full disk, its name.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../files/editor_fixture.h"
#include "app/app.h"
#include "app/screen.h"
#include "edit/block_ops.h"
#include "effects/effect_run.h"
#include "effects/effects.h"
#include "effects/loop_window.h"
#include "expr/evaluator.h"
#include "files/hold.h"
#include "playrec/sampling.h"
#include "files/undo_journal.h"
#include "playrec/playback.h"
#include "workspace/mark.h"

namespace {

using edtest::EditorTest;
using Bytes = std::vector<uint8_t>;

// All a step may bring back.
struct Seen {
  // Now fills this struct by position, so the order of the fields here must match the order of the
  // values there; a new field also needs a line in the comparison.
  Bytes bytes;
  int32_t length, loopStart, loopEnd, sampleRate, playRate;
  int16_t loopOn, modified, blockMarked;
  int32_t blockStart, blockEnd, viewStart, viewEnd;
  std::string name;

  bool operator==(const Seen& o) const {
    return bytes == o.bytes && length == o.length && loopStart == o.loopStart && loopEnd == o.loopEnd &&
           sampleRate == o.sampleRate && playRate == o.playRate && loopOn == o.loopOn &&
           modified == o.modified && blockMarked == o.blockMarked && blockStart == o.blockStart &&
           blockEnd == o.blockEnd && viewStart == o.viewStart && viewEnd == o.viewEnd && name == o.name;
  }
};

// The bytes are compared but not printed, so a failure that shows two equal descriptions means
// that only the sample's contents differ.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "length " << s.length << " loop " << s.loopOn << " [" << s.loopStart << ", " << s.loopEnd
            << ") rate " << s.sampleRate << "/" << s.playRate << " modified " << s.modified << " mark "
            << s.blockMarked << " [" << s.blockStart << ", " << s.blockEnd << ") view [" << s.viewStart
            << ", " << s.viewEnd << ") name " << s.name;
}

// Inside the tests the name Undo means this fixture, which is why they call the editor's function
// as ::Undo().
class Undo : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ws.autohold = 0;
    // The limits outlast a test: one test below leaves a cap of 50 KiB, so each starts by setting
    // the defaults again.
    UndoSetLimits(UNDO_DEFAULT_BYTES, UNDO_MAX_STEPS);
    ASSERT_EQ(UndoOpen(), 1);
  }
  void TearDown() override {
    // The journal lies in the fixture's folder, so it is closed before the base class ends, the
    // reverse of the order in SetUp.
    UndoClose();
    EditorTest::TearDown();
  }
  static Seen Now() {
    // Only the first sampleLength bytes are read, so what a step leaves behind beyond the end of
    // the sample does not count. The name is copied into a string, so later commands cannot change
    // a state already taken.
    return {Card(0, (uint32_t)ws.sampleLength), ws.sampleLength, ws.loopStart, ws.loopEnd, ws.sampleRate,
            (int32_t)ws.playRate, ws.loopOn, ws.modified, ws.blockMarked, ws.blockStart, ws.blockEnd,
            ws.viewStart, ws.viewEnd, ws.fileName};
  }
  // Runs a command inside its step.
  static void Step(const StepPlan& plan, const std::function<void()>& command) {
    // The scope opens before the command and closes when this function returns, so everything the
    // command changes falls inside the step.
    StepScope step(plan);
    command();
  }
};

// Drags the pointer with the left button down through `to`, 20 ms a step.
void Drag(std::vector<std::pair<int, int>> to, size_t i = 0) {
  // Each event queues the next, so the list is passed by value: the caller's is gone by then. With
  // three points the moves come at 20, 40 and 60 ms and the release at 80 ms. The caller presses
  // the button and calls Drag before the command that follows the pointer.
  machine::At(machine::NowUs() + 20000, [to, i] {
    if (i == to.size()) {
      machine::MouseHostButtons(0);
      return;
    }
    machine::MouseHostMove(to[i].first, to[i].second);
    Drag(to, i + 1);
  });
}

// A command as a row: how it is planned and run.
struct Kind {
  const char* name;
  // A function, not a finished plan: the table is built once, before the loop sets the sample and
  // the mark of the row that the plan is for.
  std::function<StepPlan()> plan;
  std::function<void(const std::filesystem::path& dir)> run;
};

StepPlan Shape(StepShape s) { return StepPlanFor(s); }

std::vector<Kind> Kinds() {
  return {
      {"cut", [] { return Shape(SHAPE_BLOCK); },
       [](const std::filesystem::path&) {
         // The block is erased only if the copy succeeded, so a failed copy would leave the sample
         // unchanged and the row would fail.
         if (CopyBlockToBuffer() == 1) EraseBlock();
         RefreshView();
       }},
      {"erase", [] { return Shape(SHAPE_BLOCK); }, [](const std::filesystem::path&) { EraseBlock(); RefreshView(); }},
      {"zero", [] { return Shape(SHAPE_BLOCK); }, [](const std::filesystem::path&) { ZeroBlock(); RefreshView(); }},
      {"paste", [] { return Shape(SHAPE_INSERT); }, [](const std::filesystem::path&) { PasteBuffer(); RefreshView(); }},
      {"paste zero", [] { return Shape(SHAPE_INSERT); },
       [](const std::filesystem::path&) {
         // The key is queued before the call, so the answer is already waiting when the command
         // asks.
         edtest::PushKeyNamed("Enter");
         InsertZero();
       }},
      {"mix", [] { return Shape(SHAPE_MIX); }, [](const std::filesystem::path&) { MixBuffer(); RefreshView(); }},
      {"trim", [] { return Shape(SHAPE_TRIM); }, [](const std::filesystem::path&) { TrimToBlock(); RefreshView(); }},
      {"clear", [] { return Shape(SHAPE_WHOLE); }, [](const std::filesystem::path&) { NewSample(); }},
      {"load", [] { return Shape(SHAPE_WHOLE); },
       [](const std::filesystem::path& dir) {
         // 777 bytes at 11025 against 3000 at 22050, under another name: undo has to bring back
         // length, rate and name as well as bytes.
         Bytes data(777);
         for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 5 + 3);
         const Bytes wav = edtest::Wav(data, 11025);
         std::ofstream(dir / "OTHER.WAV", std::ios::binary).write((const char*)wav.data(), (long)wav.size());
         LoadSampleNamed("OTHER.WAV");
       }},
      {"recall", [] { return Shape(SHAPE_WHOLE); }, [](const std::filesystem::path&) { Recall(); RefreshView(); }},
      {"record", [] { return Shape(SHAPE_WHOLE); },
       [](const std::filesystem::path&) {
         // SAMPLE, then a click a moment later ends the recording.
         ws.confirm = 0;
         edtest::PushKeyNamed("Enter");
         machine::At(machine::NowUs() + 300000, [] { machine::MouseHostButtons(1); });
         machine::At(machine::NowUs() + 400000, [] { machine::MouseHostButtons(0); });
         SampleWindow();
       }},
      {"invert", [] { return Shape(SHAPE_EFFECT); }, [](const std::filesystem::path&) { EffectInvert(); }},
      {"backward", [] { return Shape(SHAPE_REVERSE); }, [](const std::filesystem::path&) { EffectBackward(); }},
      {"echo extended", [] { return Shape(SHAPE_EFFECT); },
       [](const std::filesystem::path&) {
         // The values go straight into the dialog's rows, and the queued Enter accepts them.
         EchoDialog.rows[0].value = 10;
         EchoDialog.rows[1].value = 50;
         EchoDialog.rows[2].value = 1;
         edtest::PushKeyNamed("Enter");
         EffectEcho();
       }},
      {"calculate", [] { return Shape(SHAPE_CALCULATE); },
       [](const std::filesystem::path&) { CalculateBlock("n/30-50", "0"); }},
      {"stroke", [] { return Shape(SHAPE_STROKE); },
       [](const std::filesystem::path&) {
         // The pointer already stands at the point passed to FreehandDraw with the button down, as
         // after a real press; the drag's last event releases it.
         machine::MouseHostMove(200, 100);
         machine::MouseHostButtons(1);
         Drag({{260, 200}, {300, 60}, {150, 120}});
         FreehandDraw(200, 100);
       }},
      {"loop on", [] { return Shape(SHAPE_LOOP); },
       [](const std::filesystem::path&) {
         ws.loopOn = LoopCheck = 1;
         DrawView();
       }},
      {"loop handle", [] { return Shape(SHAPE_LOOP); },
       [](const std::filesystem::path&) {
         ws.loopOn = LoopCheck = 1;
         DrawView();
         // The press lands two pixels left of the start marker, taken after the view is drawn with
         // the loop on. The drag then pulls it 120 pixels to the right in two moves.
         const int x = ws.loopStartX - 2;
         machine::MouseHostMove(x, 287);
         machine::MouseHostButtons(1);
         Drag({{x + 60, 287}, {x + 120, 287}});
         EditLoopMarker();
       }},
      {"loop window", [] { return Shape(SHAPE_WHOLE); },
       [](const std::filesystem::path&) {
         // The loop moved, a crossfade (x), OK (Enter).
         ws.loopStart = 1000;
         // Both keys are timed ahead because LoopWorkbench runs its own input loop: x at 200 ms,
         // and Enter 400 ms later to close the window.
         machine::At(machine::NowUs() + 200000, [] { edtest::PushKeyNamed("x"); });
         machine::At(machine::NowUs() + 600000, [] { edtest::PushKeyNamed("Enter"); });
         LoopWorkbench();
       }},
      {"loop point", [] { return Shape(SHAPE_LOOP); },
       [](const std::filesystem::path&) {
         ws.loopOn = 1;
         ws.blockMarked = 0;
         machine::MouseHostMove(400, 100);
         SetLoopPoint();
       }},
  };
}

TEST_F(Undo, EveryKindOfStepGoesBackAndForth) {
  const int32_t n = 3000;
  for (const Kind& k : Kinds()) {
    for (bool whole : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (whole ? " on the whole sample" : " on a block"));
      UndoSetLimits(UNDO_DEFAULT_BYTES, UNDO_MAX_STEPS);   // the history of the row before goes
      Sample(Pattern((uint32_t)n, 1));
      Buffer(Pattern(500, 5));
      ws.loopOn = 0;
      LoopCheck = 0;
      ws.loopStart = 100;
      ws.loopEnd = 2900;
      ws.modified = 0;
      ws.sampleRate = 22050;
      ws.playRate = 22050;
      strcpy(ws.fileName, "SONG.WAV");
      Hold();   // what Recall brings back: then the sample changes
      PutCard(0, Pattern((uint32_t)n, 2));
      ws.modified = 1;
      if (whole) Mark(0, n);
      else Mark(1000, 1400);
      RefreshView();
      // Set once more after the redraw, so that the state taken next has the block marked whatever
      // the calls above left in the flag.
      ws.blockMarked = 1;
      const Seen before = Now();
      Step(k.plan(), [&] { k.run(dir); });
      const Seen after = Now();
      // Without a visible change the comparisons after undo and redo would pass even if neither
      // did anything.
      ASSERT_FALSE(after == before);
      ASSERT_EQ(UndoSteps(), 1);
      ASSERT_EQ(::Undo(), 1);
      EXPECT_EQ(Now(), before);
      EXPECT_EQ(RedoSteps(), 1);
      ASSERT_EQ(Redo(), 1);
      EXPECT_EQ(Now(), after);
      // And back once more: the bytes to redo with were kept at the first undo.
      ASSERT_EQ(::Undo(), 1);
      EXPECT_EQ(Now(), before);
      // An undo history dropped for lack of room would show up here as a message.
      EXPECT_EQ(Messages(), "");
    }
  }
}

}  // namespace

namespace {

// Step k pokes value k at position k mod n: a history whose every state tells
// which steps are in it.
void Pokes(int from, int to, int32_t n) {
  for (int k = from; k < to; ++k) {
    const int32_t at = k % n;
    StepScope step({STEP_RANGE, at, at + 1, 0});
    // The value wraps to a signed byte: step 1004 with n = 700 writes -20, stored as 236, at
    // position 304. AfterPokes makes the same casts, so the two agree.
    PokeSampleByte(at, (int8_t)k);
    ws.modified = 1;
  }
}

// The sample after steps [0, k) of Pokes on zeros.
Bytes AfterPokes(int k, int32_t n) {
  Bytes b((size_t)n, 0);
  // Later steps overwrite earlier ones, as on the card: after 1005 steps with n = 700, position
  // 304 holds step 1004's value and position 305 still holds step 305's.
  for (int i = 0; i < k; ++i) b[(size_t)(i % n)] = (uint8_t)(int8_t)i;
  return b;
}

uintmax_t JournalSize(const std::filesystem::path& dir) {
  uintmax_t size = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind("TKL_UN", 0) == 0) size += e.file_size();
  // Every journal name in the folder counts, not just the one in use; with none the sum is 0.
  return size;
}

}  // namespace

TEST_F(Undo, TheOldestStepsGoFirst) {
  // Fewer positions than steps: 0 to 304 are written twice, so undo must bring back the earlier
  // poke there and not just a zero.
  const int32_t n = 700;
  // At a thousand steps, and at a byte cap that holds fewer (the space reused).
  for (uint32_t cap : {300u * 1024, (uint32_t)UNDO_DEFAULT_BYTES}) {
    SCOPED_TRACE(cap);
    UndoSetLimits(cap, UNDO_MAX_STEPS);
    Sample(Bytes((size_t)n, 0));
    Pokes(0, 1005, n);
    const int kept = UndoSteps();
    // Shows which limit did the dropping: the step count under the default cap, the bytes under
    // the small one.
    if (cap == UNDO_DEFAULT_BYTES) EXPECT_EQ(kept, UNDO_MAX_STEPS);
    else EXPECT_LT(kept, 300);
    EXPECT_LE(UndoBytes(), cap);
    EXPECT_LE(JournalSize(dir), cap);   // its space reused
    while (::Undo()) {
    }
    EXPECT_EQ(UndoSteps(), 0);
    // The dropped steps stay in the sample for good. If 1000 of the 1005 are kept, undoing them
    // all ends at the state after the first 5.
    EXPECT_EQ(Card(0, (uint32_t)n), AfterPokes(1005 - kept, n));
    while (Redo()) {
    }
    EXPECT_EQ(Card(0, (uint32_t)n), AfterPokes(1005, n));
  }
}

TEST_F(Undo, ANewStepDropsTheRedoAndNothingToDoDoesNothing) {
  Sample(Bytes(100, 0));
  EXPECT_EQ(::Undo(), 0);
  EXPECT_EQ(Redo(), 0);
  Pokes(0, 3, 100);
  ASSERT_EQ(::Undo(), 1);
  ASSERT_EQ(::Undo(), 1);
  EXPECT_EQ(RedoSteps(), 2);
  Pokes(50, 51, 100);
  EXPECT_EQ(RedoSteps(), 0);
  EXPECT_EQ(Redo(), 0);
  // Step 0, which was never undone, and the new step 50.
  EXPECT_EQ(UndoSteps(), 2);
  ASSERT_EQ(::Undo(), 1);
  ASSERT_EQ(::Undo(), 1);
  EXPECT_EQ(Card(0, 100), Bytes(100, 0));
  // A command that changed nothing is no step.
  { StepScope step(StepPlanFor(SHAPE_LOOP)); }
  { StepScope step({STEP_RANGE, 0, 100, 1}); }
  EXPECT_EQ(UndoSteps(), 0);
  // The two steps undone above can still be redone: an empty scope must not drop the redo either.
  EXPECT_EQ(RedoSteps(), 2);
}

TEST_F(Undo, AStepAfterAnUndoTakesTheRedoSpaceOfAWrappedRing) {
  const int32_t n = 700;
  // The cap is 51200, and 2^32 leaves a remainder of 4096 when divided by it, so an unsigned
  // offset that ran below zero would land 4096 bytes off after the modulo.
  UndoSetLimits(50 * 1024, UNDO_MAX_STEPS);   // no divisor of 2^32: the ring's arithmetic shows
  Sample(Bytes((size_t)n, 0));
  Pokes(0, 100, n);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(::Undo(), 1);
  Pokes(200, 201, n);
  EXPECT_EQ(RedoSteps(), 0);
  const int kept = UndoSteps();
  Bytes now = AfterPokes(95, n);
  now[200] = (uint8_t)(int8_t)200;
  EXPECT_EQ(Card(0, (uint32_t)n), now);
  while (::Undo()) {
  }
  // One of the kept steps is the new poke, so kept - 1 of the first 95 remain. With 40 kept,
  // undoing everything would end at the state after 56 pokes.
  EXPECT_EQ(Card(0, (uint32_t)n), AfterPokes(95 - (kept - 1), n));
  while (Redo()) {
  }
  EXPECT_EQ(Card(0, (uint32_t)n), now);
  EXPECT_LE(UndoBytes(), 50u * 1024);
}

TEST_F(Undo, ASavedSampleUndoneIsUnsaved) {
  Sample(Bytes(100, 0));
  ws.modified = 0;
  Pokes(0, 1, 100);
  UndoSampleSaved();   // what Save does, with modified 0
  ws.modified = 0;
  ASSERT_EQ(::Undo(), 1);
  // The sample was unmodified before the poke, but the save has since written the poked byte, so
  // the undone sample no longer matches the file.
  EXPECT_EQ(ws.modified, 1);
}

TEST_F(Undo, AFullDiskDropsTheHistoryButNotTheCommand) {
  const int32_t n = 64 * 1024;
  Sample(Bytes((size_t)n, 0));
  Pokes(0, 3, n);
  Mark(0, n);
  // The journal may not grow: the zeroing's 64 KiB find no room.
  ASSERT_NO_FATAL_FAILURE(edtest::OnAFullDisk(JournalSize(dir) + 1024, [&] {
    StepScope step(StepPlanFor(SHAPE_BLOCK));
    ZeroBlock();
  }));
  EXPECT_EQ(Messages(), "[ Disk full: undo history dropped ]");
  // The pokes left 1 and 2 in the sample, so all zeros prove that the zeroing ran although its
  // step could not be kept.
  EXPECT_EQ(Card(0, (uint32_t)n), Bytes((size_t)n, 0));
  EXPECT_EQ(UndoSteps(), 0);
  EXPECT_EQ(::Undo(), 0);
  // The space is the next step's.
  ASSERT_NO_FATAL_FAILURE(edtest::OnAFullDisk(JournalSize(dir) + 1024, [&] { Pokes(7, 8, n); }));
  // Just the new step: the three pokes from before the full disk do not come back.
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(::Undo(), 1);
  EXPECT_EQ(Card(0, (uint32_t)n), Bytes((size_t)n, 0));
}

TEST_F(Undo, TheJournalTakesAFreeNameAndGoesAtClose) {
  // Closes the journal that SetUp opened, so that its name is free for the file the test puts
  // there.
  UndoClose();
  EXPECT_EQ(JournalSize(dir), 0u);
  Put("TKL_UNDO.$$$", {'m', 'i', 'n', 'e'});
  ASSERT_EQ(UndoOpen(), 1);
  EXPECT_NE(std::string(UndoJournalPath()).find("TKL_UN01.$$$"), std::string::npos) << UndoJournalPath();
  EXPECT_TRUE(Exists("TKL_UN01.$$$"));
  UndoClose();
  EXPECT_FALSE(Exists("TKL_UN01.$$$"));
  EXPECT_EQ(Get("TKL_UNDO.$$$"), (Bytes{'m', 'i', 'n', 'e'}));
  // Every name taken: no undo, said once.
  for (int k = 1; k <= 99; ++k) {
    // Room for eight characters, the dot, three more and the closing zero.
    char name[13];
    snprintf(name, sizeof name, "TKL_UN%02d.$$$", k);
    Put(name, {});
  }
  // TearDown still calls UndoClose after this, so closing must also work when no journal was
  // opened.
  EXPECT_EQ(UndoOpen(), 0);
  EXPECT_EQ(Messages(), "[ No undo: no journal file ]");
  Sample(Bytes(10, 0));
  // Commands still run without a journal; they just leave nothing to undo.
  Pokes(0, 1, 10);
  EXPECT_EQ(::Undo(), 0);
  EXPECT_EQ(Get("TKL_UNDO.$$$"), (Bytes{'m', 'i', 'n', 'e'}));
}
