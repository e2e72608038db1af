// Undo steps on a 1 MiB sample (the whole card) on the headless machine: what
// a step adds to a cut (the right button's, which copies nothing: a copy
// needs room the full card does not have) of 64 KiB from the middle, to an
// effect over the whole sample (Invert) and to a freehand stroke of 100
// columns over the whole view; the undo and the redo of each (the first undo
// also writes the bytes to redo with); and, in the same run, Hold and Recall
// of the same sample. Medians of several runs, in milliseconds.
#include <benchmark/benchmark.h>

#include "bench_editor.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/screen.h"
#include "edit/block_ops.h"
#include "effects/effects.h"
#include "files/hold.h"
#include "files/undo_journal.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kSample = 1 << 20;
constexpr int kRuns = 7;

fs::path Folder() {
  static const fs::path f = fs::temp_directory_path() / ("tk_bench_undo_" + std::to_string(getpid()));
  return f;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Ms(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return SecondsSince(t0) * 1e3;
}

void PutSample() {
  std::vector<uint8_t> data((size_t)kSample);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 7 + i / 500);
  PutBenchSample(data);
  ws.blockStart = kSample / 2;
  ws.blockEnd = kSample / 2 + 65536;
}

// The ranges a stroke of 100 columns from column 100 writes, one a column,
// as the freehand drawing announces them.
void Stroke() {
  const int32_t perColumn = kSample / 617;
  for (int c = 0; c < 100; ++c) {
    const int32_t at = (100 + c) * perColumn;
    SampleRangeWillChange(at, at + perColumn + 1);
    for (int32_t p = at; p <= at + perColumn; p += 64) PokeSampleByte(p, c);   // a few writes, as a line
  }
}

struct Case {
  const char* name;
  std::function<StepPlan()> plan;
  std::function<void()> command;
};

void BM_UndoSteps(benchmark::State& state) {
  fs::create_directories(Folder());
  StartBenchEditor(Folder());
  ws.autohold = 0;
  UndoOpen();
  const Case cases[] = {
      {"cut", [] { return StepPlanFor(SHAPE_BLOCK); }, [] { EraseBlock(); }},
      {"effect", [] { return StepPlanFor(SHAPE_EFFECT); }, [] { EffectInvert(); }},
      {"stroke", [] { return StepPlanFor(SHAPE_STROKE); }, Stroke},
  };
  for (auto _ : state) {
    std::vector<double> hold, recall;
    for (int r = 0; r < kRuns; ++r) {
      PutSample();
      hold.push_back(Ms(Hold));
      recall.push_back(Ms(Recall));
    }
    state.counters["hold_ms"] = Median(hold);
    state.counters["recall_ms"] = Median(recall);
    for (const Case& c : cases) {
      std::vector<double> bare, stepped, undo, redo;
      for (int r = 0; r < kRuns; ++r) {
        PutSample();
        ws.blockMarked = std::string(c.name) == "cut";
        bare.push_back(Ms(c.command));
        PutSample();
        ws.blockMarked = std::string(c.name) == "cut";
        stepped.push_back(Ms([&] {
          StepScope step(c.plan());
          c.command();
        }));
        undo.push_back(Ms([] { Undo(); }));
        redo.push_back(Ms([] { Redo(); }));
      }
      const std::string n = c.name;
      state.counters[n + "_ms"] = Median(bare);
      state.counters[n + "_step_ms"] = std::max(0.0, Median(stepped) - Median(bare));
      state.counters[n + "_undo_ms"] = Median(undo);
      state.counters[n + "_redo_ms"] = Median(redo);
    }
  }
  UndoClose();
  StopBenchEditor();
  fs::remove_all(Folder());
}
BENCHMARK(BM_UndoSteps)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
