// The loop window's Find on a 1 MiB sample filling the card: the best loop end
// within 100 ms at 44 100 Hz (8 821 candidates, each a 64-sample seam), the
// samples read from the card a piece at a time as the window reads them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "bench_editor.h"
#include "card/card.h"
#include "effects/loop_window.h"
#include "platform/pc.h"
#include "workspace/workspace.h"

namespace {

constexpr int32_t kSample = 1024 * 1024;

void StartMachine() {
  static bool up = false;
  if (up) return;
  up = true;
  StartBenchEditor({});
  CardParseEnvironment(ws.cardConfig);
  // Noise, so that no early candidate is the best and every one is scored.
  int8_t* chunk = static_cast<int8_t*>(farmalloc(4096));
  std::mt19937 rng(1);
  for (int32_t at = 0; at < kSample; at += 4096) {
    for (int i = 0; i < 4096; ++i) chunk[i] = (int8_t)rng();
    CardMemWrite(chunk, 0, (CardAddress)at, 4096);
  }
  farfree(chunk);
  ws.sampleLength = kSample;
  ws.bufferStart = ws.cardMemory;
  ws.sampleRate = 44100;
}

void BM_FindLoopEnd100ms(benchmark::State& state) {
  StartMachine();
  const int32_t radius = MsToSamples(100, 44100);
  int32_t best = 0;
  for (auto _ : state) {
    best = FindSeamOnCard(true, 100000, 900000, radius);
    benchmark::DoNotOptimize(best);
  }
  state.counters["candidates"] = 2 * radius + 1;
}
BENCHMARK(BM_FindLoopEnd100ms)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
