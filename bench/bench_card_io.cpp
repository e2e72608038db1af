// Card memory through the driver and the port bus: single bytes by CardPeek
// and CardPoke (goal: over 20 million a second), and 1 MiB block moves by
// CardMemWrite / CardMemRead beside a plain 1 MiB memcpy in the same run
// (goal: within 10 x of it). Figures are bytes_per_second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "card/card.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"

namespace {

constexpr uint32_t kMiB = 1u << 20;
// CardMemRead/CardMemWrite take a signed 16-bit count, and conventional
// memory holds no 1 MiB buffer: the block goes in 16 KB pieces, as the
// editor's own file code does with its 4 KB buffer.
constexpr int16_t kPiece = 16384;

void OpenCard() {
  static bool open = false;
  if (open) return;
  MachineOptions o;
  o.headless = true;
  o.time_limit_s = 0;   // port accesses run virtual time far ahead of real time
  machine::Start(o);
  setenv("ULTRASND", "220,1,1,11,5", 1);
  CardConfig config;
  CardParseEnvironment(config);
  if (CardOpen(config, 14) != CARD_OK) std::abort();
  open = true;
}

void BM_CardPeekPoke(benchmark::State& state) {
  OpenCard();
  const unsigned base = (unsigned)(uint16_t)cardDriver.basePort;
  CardAddress a = 0x1000;
  uint8_t v = 0;
  for (auto _ : state) {
    CardPoke(base, a, v);
    v = (uint8_t)(CardPeek(base, a) + 1);
    a = (a + 1) & 0xFFFFF;
  }
  benchmark::DoNotOptimize(v);
  state.SetBytesProcessed((int64_t)state.iterations() * 2);
}
BENCHMARK(BM_CardPeekPoke);

void BM_CardMemWrite1MiB(benchmark::State& state) {
  OpenCard();
  uint8_t* buf = (uint8_t*)farmalloc(kPiece);
  for (int i = 0; i < kPiece; ++i) buf[i] = (uint8_t)(i * 13);
  for (auto _ : state)
    for (uint32_t at = 0; at < kMiB; at += kPiece) CardMemWrite(buf, 0, at, kPiece);
  state.SetBytesProcessed((int64_t)state.iterations() * kMiB);
  farfree(buf);
}
BENCHMARK(BM_CardMemWrite1MiB)->Unit(benchmark::kMicrosecond);

void BM_CardMemRead1MiB(benchmark::State& state) {
  OpenCard();
  uint8_t* buf = (uint8_t*)farmalloc(kPiece);
  for (auto _ : state) {
    for (uint32_t at = 0; at < kMiB; at += kPiece) CardMemRead(buf, 0, at, kPiece);
    benchmark::DoNotOptimize(buf[0]);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * kMiB);
  farfree(buf);
}
BENCHMARK(BM_CardMemRead1MiB)->Unit(benchmark::kMicrosecond);

void BM_Memcpy1MiB(benchmark::State& state) {
  std::vector<uint8_t> from(kMiB, 0x5A), to(kMiB);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kMiB);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * kMiB);
}
BENCHMARK(BM_Memcpy1MiB)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
