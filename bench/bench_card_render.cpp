// What one second of the card's sound costs to render, for 14 and 32 active
// voices, every voice looping over noise at a pitch that interpolates, with a
// ramp running: once as the card's own mix, once as the host device gets it
// (mix resampled to 44.1 kHz). "x_realtime" is seconds of sound per second of
// one core; the goal is over 200 for 32 voices.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/gf1/gf1_card.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"

namespace {

constexpr unsigned kBase = 0x220;

void W8(int reg, int v) {
  outp(kBase + 0x103, reg);
  outp(kBase + 0x105, v);
}
void W16(int reg, int v) {
  outp(kBase + 0x103, reg);
  outpw(kBase + 0x104, static_cast<unsigned>(v));
}
void WAddr(int reg, uint32_t a) {
  W16(reg, static_cast<int>((a >> 7) & 0x1FFF));
  W16(reg + 1, static_cast<int>((a & 0x7F) << 9));
}

// A machine with no card of its own, and a card built here so that the
// benchmark can call its render entry points directly.
std::unique_ptr<machine::gf1::Gf1Card> MakeCard(int voices) {
  MachineOptions o;
  o.headless = true;
  o.card = false;
  machine::Start(o);
  o.card = true;
  auto card = std::make_unique<machine::gf1::Gf1Card>(o);
  card->HoldClock(true);
  std::mt19937 rng(3);
  for (uint32_t a = 0; a < 0x100000; ++a) card->DramPoke(a, static_cast<uint8_t>(rng()));
  outp(kBase, 0x09);
  W8(0x4C, 0);
  W8(0x4C, 1);
  W8(0x0E, 0xC0 | (voices - 1));
  W8(0x4C, 7);
  for (int v = 0; v < voices; ++v) {
    outp(kBase + 0x102, v);
    const uint32_t start = static_cast<uint32_t>(v) * 0x8000;
    W16(0x01, 0x2A5 + v * 37);  // below and above one sample a frame, never whole
    WAddr(0x02, start);
    WAddr(0x04, start + 0x7000);
    WAddr(0x0A, start);
    W16(0x09, 0xC00 << 4);
    W8(0x0C, v & 15);
    W8(0x06, 0x41);  // a slow bidirectional ramp keeps the volume moving
    W8(0x07, 0x80);
    W8(0x08, 0xF0);
    W8(0x0D, 0x18);
    W8(0x00, 0x28);  // loop, wave IRQ on
  }
  return card;
}

void BM_CardMix(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  auto card = MakeCard(voices);
  const size_t frames = card->MixRateHz();  // one second
  std::vector<int16_t> buf(frames * 2);
  for (auto _ : state) {
    card->RenderMixFrames(buf.data(), frames);
    benchmark::DoNotOptimize(buf.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  card.reset();
  machine::Stop();
}

void BM_CardToDevice(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  auto card = MakeCard(voices);
  card->SetClockMode(machine::gf1::ClockMode::AudioCallback);
  std::vector<int16_t> buf(512 * 2);
  for (auto _ : state) {
    // One second at 44.1 kHz in the callback's 512-frame pieces.
    for (int i = 0; i < 44100 / 512; ++i) card->RenderDevice(buf.data(), 512);
    card->RenderDevice(buf.data(), 44100 % 512);
    benchmark::DoNotOptimize(buf.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  card.reset();
  machine::Stop();
}

}  // namespace

BENCHMARK(BM_CardMix)->Arg(14)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CardToDevice)->Arg(14)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
