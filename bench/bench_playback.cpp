// Main-loop passes per second while a voice plays, for each scope mode: the
// pointer read, the key test and the play line with its scope, as the main
// loop runs them (goal: over 1000 a second).
#include <benchmark/benchmark.h>

#include <cmath>

#include "app/screen.h"
#include "card/card.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/machine/machine.h"
#include "playrec/playback.h"
#include "ui/ui.h"
#include "workspace/card_access.h"
#include "workspace/workspace.h"

namespace {

void StartPlaying(int scope) {
  MachineOptions o;
  o.headless = true;
  machine::Start(o);
  int driver = VGA, mode = VGAHI;
  initgraph(&driver, &mode, "");
  SetUiPalette();
  MouseReset();
  BuildCursors();
  FillScopeTable();
  CardConfig config;
  ws.cardConfig = config;
  CardOpen(config, 14);
  ws.cardMemory = 1 << 20;
  ws.sampleLength = 200000;
  ws.viewStart = 0;
  ws.viewEnd = ws.sampleLength;
  for (int32_t p = 0; p < ws.sampleLength; ++p)
    PokeSampleByte(p, (int)(100 * std::sin(2 * M_PI * 440 * p / 22050.0)));
  ws.scope = (int16_t)scope;
  ws.playState = 3;
  CardVoicePlay(0, 0, 0, (CardAddress)ws.sampleLength - 1, 0x08, 22050);
}

void BM_MainLoopPassWhilePlaying(benchmark::State& state) {
  StartPlaying((int)state.range(0));
  int x, y;
  for (auto _ : state) {
    MousePosition(&x, &y);
    benchmark::DoNotOptimize(kbhit());
    UpdatePlayLine();
  }
  state.counters["passes_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  state.SetLabel(state.range(0) == 0 ? "amplitude scope" : "spectral scope");
  StopPlayback();
  CardClose();
  closegraph();
  machine::Stop();
}
BENCHMARK(BM_MainLoopPassWhilePlaying)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
