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
#include "edit/block_ops.h"
#include "effects/effect_run.h"
#include "effects/effects.h"
#include "expr/evaluator.h"
#include "files/hold.h"
#include "files/undo_journal.h"
#include "workspace/mark.h"

namespace {

using edtest::EditorTest;
using Bytes = std::vector<uint8_t>;

// All a step may bring back.
struct Seen {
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

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "length " << s.length << " loop " << s.loopOn << " [" << s.loopStart << ", " << s.loopEnd
            << ") rate " << s.sampleRate << "/" << s.playRate << " modified " << s.modified << " mark "
            << s.blockMarked << " [" << s.blockStart << ", " << s.blockEnd << ") view [" << s.viewStart
            << ", " << s.viewEnd << ") name " << s.name;
}

class Undo : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ws.autohold = 0;
    ASSERT_EQ(UndoOpen(), 1);
  }
  void TearDown() override {
    UndoClose();
    EditorTest::TearDown();
  }
  static Seen Now() {
    return {Card(0, (uint32_t)ws.sampleLength), ws.sampleLength, ws.loopStart, ws.loopEnd, ws.sampleRate,
            (int32_t)ws.playRate, ws.loopOn, ws.modified, ws.blockMarked, ws.blockStart, ws.blockEnd,
            ws.viewStart, ws.viewEnd, ws.fileName};
  }
  // Runs a command inside its step.
  static void Step(const StepPlan& plan, const std::function<void()>& command) {
    StepScope step(plan);
    command();
  }
};

// Drags the pointer with the left button down through `to`, 20 ms a step.
void Drag(std::vector<std::pair<int, int>> to, size_t i = 0) {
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
  std::function<StepPlan()> plan;
  std::function<void(const std::filesystem::path& dir)> run;
};

StepPlan Shape(StepShape s) { return StepPlanFor(s); }

std::vector<Kind> Kinds() {
  return {
      {"cut", [] { return Shape(SHAPE_BLOCK); },
       [](const std::filesystem::path&) {
         if (CopyBlockToBuffer() == 1) EraseBlock();
         RefreshView();
       }},
      {"erase", [] { return Shape(SHAPE_BLOCK); }, [](const std::filesystem::path&) { EraseBlock(); RefreshView(); }},
      {"zero", [] { return Shape(SHAPE_BLOCK); }, [](const std::filesystem::path&) { ZeroBlock(); RefreshView(); }},
      {"paste", [] { return Shape(SHAPE_INSERT); }, [](const std::filesystem::path&) { PasteBuffer(); RefreshView(); }},
      {"paste zero", [] { return Shape(SHAPE_INSERT); },
       [](const std::filesystem::path&) {
         edtest::PushKeyNamed("Enter");
         InsertZero();
       }},
      {"mix", [] { return Shape(SHAPE_MIX); }, [](const std::filesystem::path&) { MixBuffer(); RefreshView(); }},
      {"trim", [] { return Shape(SHAPE_TRIM); }, [](const std::filesystem::path&) { TrimToBlock(); RefreshView(); }},
      {"clear", [] { return Shape(SHAPE_WHOLE); }, [](const std::filesystem::path&) { NewSample(); }},
      {"load", [] { return Shape(SHAPE_WHOLE); },
       [](const std::filesystem::path& dir) {
         Bytes data(777);
         for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 5 + 3);
         const Bytes wav = edtest::Wav(data, 11025);
         std::ofstream(dir / "OTHER.WAV", std::ios::binary).write((const char*)wav.data(), (long)wav.size());
         LoadSampleNamed("OTHER.WAV");
       }},
      {"recall", [] { return Shape(SHAPE_WHOLE); }, [](const std::filesystem::path&) { Recall(); RefreshView(); }},
      {"invert", [] { return EffectStepPlan(3); }, [](const std::filesystem::path&) { RunEffectsEntry(3); }},
      {"backward", [] { return EffectStepPlan(2); }, [](const std::filesystem::path&) { RunEffectsEntry(2); }},
      {"echo extended", [] { return EffectStepPlan(0); },
       [](const std::filesystem::path&) {
         EchoDialog.rows[0].value = 10;
         EchoDialog.rows[1].value = 50;
         EchoDialog.rows[2].value = 1;
         edtest::PushKeyNamed("Enter");
         RunEffectsEntry(0);
       }},
      {"calculate", [] { return StepPlan{STEP_RANGE, ws.blockStart, ws.blockEnd, 1}; },
       [](const std::filesystem::path&) { CalculateBlock("n/30-50", "0"); }},
      {"stroke", [] { return Shape(SHAPE_STROKE); },
       [](const std::filesystem::path&) {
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
      UndoSetLimits(UNDO_DEFAULT_BYTES, UNDO_MAX_STEPS);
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
      ws.blockMarked = 1;
      const Seen before = Now();
      Step(k.plan(), [&] { k.run(dir); });
      const Seen after = Now();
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
      EXPECT_EQ(Messages(), "");
    }
  }
}

}  // namespace
