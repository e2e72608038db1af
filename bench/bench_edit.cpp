// Zero block and Mix over 512 KiB (Mix: a 511 KiB copy buffer, the most a
// 1 MiB card holds beside a 512 KiB sample), with x_bytewise: the speed
// against the same work done the way these commands did it before, byte by
// byte with the driver's five single port accesses per peek or poke, timed in
// the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "bench_editor.h"
#include "card/card.h"
#include "edit/block_ops.h"
#include "platform/graphics.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"
#include "ui/ui.h"
#include "workspace/workspace.h"

namespace {

constexpr int32_t kSample = 512 * 1024;
constexpr int32_t kBuffer = 511 * 1024;

unsigned Port() { return 0x220; }

void StartMachine() {
  static bool up = false;
  if (up) return;
  up = true;
  StartBenchEditor({});   // drive C: the current folder; no file is touched
  CardParseEnvironment(ws.cardConfig);
  ws.sampleLength = kSample;
  ws.bufferStart = ws.cardMemory - kBuffer;
  ws.viewStart = 0;
  ws.viewEnd = kSample;
  ws.blockStart = 0;
  ws.blockEnd = kSample;
  ws.blockMarked = 1;
  ws.playRate = 22050;
}

// The driver's peek and poke as five single accesses each.
uint8_t PeekOneByOne(CardAddress a) {
  const unsigned saved = SaveAndDisable();
  outp(Port() + 0x103, 0x43);
  outpw(Port() + 0x104, a & 0xFFFF);
  outp(Port() + 0x103, 0x44);
  outp(Port() + 0x105, (a >> 16) & 0xFF);
  const uint8_t v = (uint8_t)inp(Port() + 0x107);
  RestoreInterrupts(saved);
  return v;
}
void PokeOneByOne(CardAddress a, uint8_t v) {
  const unsigned saved = SaveAndDisable();
  outp(Port() + 0x103, 0x43);
  outpw(Port() + 0x104, a & 0xFFFF);
  outp(Port() + 0x103, 0x44);
  outp(Port() + 0x105, (a >> 16) & 0xFF);
  outp(Port() + 0x107, v);
  RestoreInterrupts(saved);
}

void ZeroByteWise() {
  for (int32_t p = ws.blockStart; p < ws.blockEnd; ++p) PokeOneByOne((CardAddress)p, 0);
}
void MixByteWise() {
  for (int32_t k = 0; k < kBuffer; ++k) {
    int s = (int8_t)PeekOneByOne((CardAddress)(ws.blockStart + k)) + (int8_t)PeekOneByOne((CardAddress)(ws.bufferStart + k));
    s = std::clamp(s, -127, 127);
    PokeOneByOne((CardAddress)(ws.blockStart + k), (uint8_t)s);
  }
}

template <typename Fn>
double Seconds(Fn fn, int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto t = std::chrono::steady_clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
  }
  return best;
}

void Measure(benchmark::State& state, void (*command)(), void (*byteWise)(), int32_t bytes) {
  StartMachine();
  const double before = Seconds(byteWise, 3);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) command();
  const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["bytewise_ms"] = before * 1e3;
  state.counters["x_bytewise"] = before / ours;
}

void BM_ZeroBlock(benchmark::State& s) { Measure(s, ZeroBlock, ZeroByteWise, kSample); }
void BM_MixBuffer(benchmark::State& s) { Measure(s, MixBuffer, MixByteWise, kBuffer); }

}  // namespace

BENCHMARK(BM_ZeroBlock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MixBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
