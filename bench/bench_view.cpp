// A full redraw of the waveform area (RefreshView): 617 single-byte reads from
// card memory through the GF1 ports, the polyline, the scroll bar and the
// readouts, on a headless machine.
#include <benchmark/benchmark.h>
#include "app/screen.h"
#include "card/card.h"
#include "platform/graphics.h"
#include "platform/machine/machine.h"
#include "ui/ui.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

// Run at the start of each benchmark function, which closes the graphics and stops the machine
// again at its end.
static void SetUpScreen() {
  MachineOptions o;
  o.headless = true;
  machine::Start(o);
  int driver = VGA, mode = VGAHI;
  initgraph(&driver, &mode, "");
  SetUiPalette();
  MouseReset();
  LinkScreenTables();
  MainWindow = OpenWindow(0, 14, 639, 290, 0, " ", MainControls, nullptr, nullptr);
  ws.cardConfig.basePort = 0x220;
  CardProbe(0x220);
  ws.cardMemory = 1 << 20;
  // A buffer start equal to the card's end means an empty copy buffer, leaving the whole 1 MiB to
  // the sample.
  ws.bufferStart = ws.cardMemory;
  // Pokes every 97th byte with varied values (0, 167, 78 and so on), so the waveform is not a flat
  // line.
  for (uint32_t a = 0; a < (1u << 20); a += 97) CardPoke(0x220, a, (uint8_t)(a * 7));
}

static void BM_RefreshView(benchmark::State& state) {
  SetUpScreen();
  ws.sampleLength = 1 << 20;
  ws.viewStart = 0;
  // The view is either 617 samples, one for each read, or the whole 1 MiB, where the reads average
  // about 1700 samples apart. The loop end at 5000 lies inside only the wider view.
  ws.viewEnd = (int32_t)state.range(0);
  ws.loopOn = 1;
  ws.loopStart = 100;
  ws.loopEnd = 5000;
  for (auto _ : state) RefreshView();
  state.counters["refreshes_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  closegraph();
  machine::Stop();
}
BENCHMARK(BM_RefreshView)->Arg(617)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

static void BM_DrawViewWithBlock(benchmark::State& state) {
  SetUpScreen();
  ws.sampleLength = 1 << 20;
  ws.viewStart = 0;
  ws.viewEnd = 100000;
  for (auto _ : state) {
    // Set again before each redraw so that every pass starts from the same block, 40000 of the
    // 100000 samples in view.
    ws.blockMarked = 1;
    ws.blockStart = 20000;
    ws.blockEnd = 60000;
    DrawView();
  }
  state.counters["redraws_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  closegraph();
  machine::Stop();
}
BENCHMARK(BM_DrawViewWithBlock)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
