// Samples per second of CalculateBlock over a 512 KiB block (the largest a
// 1 MiB card can compute: the m(n) buffer needs the block's length again),
// with all its card traffic: clearing the buffer, one poke per sample, the
// final move.
//
// Each formula's x_ffmpeg is its speed against ffmpeg's aevalsrc computing as
// many samples of its counterpart in the same run (pinned to the same core,
// as a child inherits the affinity): ffmpeg's own -benchmark utime, which
// leaves out its start-up, median of five. The counterparts, as close as
// aevalsrc allows: sin(2*PI*440*t) itself; for s(n)*0.5+m(n-1)*0.5 the same
// recurrence on n, st(0,n*0.5+ld(0)*0.5); for (s(n)>0)?1:-1 a compare and
// choice on n, if(gt(n-262144,0),1,-1). BM_FfmpegAevalsrc times the first
// formula's whole ffmpeg process instead, start-up included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_editor.h"
#include "card/card.h"
#include "expr/evaluator.h"
#include "expr/expr.h"
#include "platform/graphics.h"
#include "platform/machine/machine.h"
#include "ui/ui.h"
#include "workspace/workspace.h"

namespace {

constexpr int32_t kBlockBytes = 512 * 1024;
constexpr int kRate = 22050;

int messages = 0;
int CountMessage(const char*, const char*, const char*, const char*) {
  ++messages;
  return 0;
}

bool machineUp = false;

void StartMachine() {
  if (machineUp) return;
  machineUp = true;
  StartBenchEditor({});   // drive C: the current folder; no file is touched
  CardParseEnvironment(ws.cardConfig);
  ws.sampleLength = kBlockBytes;
  ws.viewStart = 0;
  ws.viewEnd = kBlockBytes;
  ws.blockStart = 0;
  ws.blockEnd = kBlockBytes;
  ws.blockMarked = 1;
  ws.playRate = kRate;
  ws.autohold = 0;
  // A sample to read: a ramp.
  for (int32_t i = 0; i < kBlockBytes; ++i) CardPoke(0x220, static_cast<CardAddress>(i), static_cast<uint8_t>(i));
  RegisterEvaluatorFunctions();
  InstallFloatErrorHandler();
  EvaluatorMessageHook = CountMessage;
}

// ffmpeg's -benchmark utime for kBlockBytes samples of an aevalsrc
// expression, median of five; 0 when ffmpeg is missing or says nothing.
double FfmpegSeconds(const char* expression) {
  char command[512];
  std::snprintf(command, sizeof command,
                "ffmpeg -hide_banner -nostats -benchmark -f lavfi "
                "-i 'aevalsrc=%s:s=%d:n=1024:d=%.6f' -f null - 2>&1",
                expression, kRate, static_cast<double>(kBlockBytes) / kRate);
  std::vector<double> times;
  for (int run = 0; run < 5; ++run) {
    FILE* p = popen(command, "r");
    if (!p) return 0;
    char line[512];
    double utime = -1;
    while (std::fgets(line, sizeof line, p)) {
      if (const char* u = std::strstr(line, "utime=")) utime = std::atof(u + 6);
    }
    if (pclose(p) != 0 || utime < 0) return 0;
    times.push_back(utime);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void Calculate(benchmark::State& state, const char* formula, const char* ffmpegCounterpart) {
  StartMachine();
  const double ffmpeg = FfmpegSeconds(ffmpegCounterpart);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    CalculateBlock(formula, "0");
    if (calcAborted || messages) {
      state.SkipWithError("the calculation did not run to its end");
      break;
    }
  }
  const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlockBytes, benchmark::Counter::kIsRate);
  if (ffmpeg > 0) {
    state.counters["ffmpeg_ms"] = ffmpeg * 1e3;
    state.counters["x_ffmpeg"] = ffmpeg / ours;
  }
}

void BM_Sine(benchmark::State& s) { Calculate(s, "sin(2*pi*440*t)", "sin(2*PI*440*t)"); }
void BM_Average(benchmark::State& s) { Calculate(s, "s(n)*0.5+m(n-1)*0.5", "st(0\\,n*0.5+ld(0)*0.5)"); }
void BM_Square(benchmark::State& s) { Calculate(s, "(s(n)>0)?1:-1", "if(gt(n-262144\\,0)\\,1\\,-1)"); }

// The engine alone, for the share of the card traffic in the figures above.
void BM_EvaluateOnly(benchmark::State& state) {
  StartMachine();
  const char* const names[] = {"n", "t", "N", "T", "f"};
  ExprProgram* p = CompileExpression("sin(2*pi*440*t)", names, 5);
  float values[5] = {0, 0, kBlockBytes, kBlockBytes / static_cast<float>(kRate), 0};
  const float dt = 1.0f / kRate;
  float sum = 0;
  for (auto _ : state) {
    values[1] = 0;
    for (int32_t n = 0; n < kBlockBytes; ++n) {
      values[0] = static_cast<float>(n);
      sum += EvaluateExpression(p, values);
      values[1] += dt;
    }
  }
  benchmark::DoNotOptimize(sum);
  FreeExpression(p);
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlockBytes, benchmark::Counter::kIsRate);
}

// ffmpeg, timed from outside: process start-up included, as a user would see it.
void BM_FfmpegAevalsrc(benchmark::State& state) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
    state.SkipWithError("ffmpeg is not installed");
    return;
  }
  char command[256];
  std::snprintf(command, sizeof command,
                "ffmpeg -hide_banner -nostats -loglevel error -f lavfi "
                "-i 'aevalsrc=sin(2*PI*440*t):s=%d:n=1024:d=%.6f' -f null - >/dev/null 2>&1",
                kRate, static_cast<double>(kBlockBytes) / kRate);
  for (auto _ : state) {
    if (std::system(command) != 0) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
  }
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlockBytes, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Sine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Average)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Square)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EvaluateOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegAevalsrc)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
