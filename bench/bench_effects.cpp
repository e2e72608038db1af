// Each effect on a 1 MiB sample filling a 1 MiB card on the headless
// machine (the sample restored, untimed, before every run; with autohold
// off, and on: then the 1 MiB hold file is written too), beside the nearest sox command on the
// same data written to a WAV file, measured in the same run with sox's
// process start included, as a user would see it. Each effect reports
// sox_ms and effect_per_sox (below 1: faster than sox).
#include <benchmark/benchmark.h>

#include "bench_editor.h"
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/screen.h"
#include "card/card.h"
#include "effects/effect_run.h"
#include "effects/effects.h"
#include "platform/dosfs.h"
#include "platform/graphics.h"
#include "platform/keyboard/keyboard_device.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"
#include "ui/ui.h"
#include "workspace/info.h"
#include "workspace/workspace.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBytes = 1u << 20;

struct BenchEffect {
  const char* name;
  void (*command)();
  bool enter;        // a dialog or box the Enter key closes
  const char* sox;   // the sox effect
};

const BenchEffect kEffects[] = {
    {"Backward", EffectBackward, false, "reverse"},
    {"Invert", EffectInvert, false, "vol -1"},
    {"RampVolume", EffectRampVolume, true, "fade t 0 0 47.5"},
    {"SetVolume", EffectSetVolume, true, "vol 0.5"},
    {"MaximiseVolume", EffectMaximiseVolume, false, "norm"},
    {"DcOffset", EffectDcOffset, true, "dcshift 0.1"},
    {"LowPass", EffectLowPass, false, "lowpass -1 2000"},
    {"HighPass", EffectHighPass, false, "highpass -1 200"},
    {"FindPeak", EffectFindPeak, true, "stat"},
};

fs::path Folder() {
  static const fs::path f = fs::temp_directory_path() / ("tk_bench_fx_" + std::to_string(getpid()));
  return f;
}

// A 22050 Hz tone with harmonics and a DC offset, well below full scale.
std::vector<uint8_t> Signal() {
  std::vector<uint8_t> v(kBytes);
  for (uint32_t i = 0; i < kBytes; ++i) v[i] = (uint8_t)(int8_t)(10 + (i * 5 % 97) - 48 + (i / 300 % 2 ? 20 : -20));
  return v;
}

void WriteWav(const std::vector<uint8_t>& signedData) { WriteWav8(Folder() / "IN.WAV", signedData, 22050); }

void StartEditor() {
  StartBenchEditor(Folder());
  CardProgressHook = ShowProgress;
  VolumeDialog.rows[0].value = 50;   // as sox's vol 0.5; 100 % would change nothing
  ws.sampleRate = 22050;
  ws.playRate = 22050;
}

// Median seconds of sox on IN.WAV, process start included.
double SoxSeconds(const char* effect, int runs) {
  const std::string in = (Folder() / "IN.WAV").string(), out = (Folder() / "OUT.WAV").string();
  const std::string cmd = std::strcmp(effect, "stat") == 0
                              ? "sox '" + in + "' -n stat 2>/dev/null"
                              : "sox '" + in + "' '" + out + "' " + effect + " 2>/dev/null";
  return MedianCommandSeconds(cmd, runs);
}

void BM_Effect(benchmark::State& state) {
  const BenchEffect& e = kEffects[state.range(0)];
  state.SetLabel(std::string(e.name) + (state.range(1) ? " with hold" : "") + " / sox " + e.sox);
  fs::create_directories(Folder());
  const std::vector<uint8_t> data = Signal();
  WriteWav(data);
  StartEditor();
  ws.autohold = (int16_t)state.range(1);
  std::vector<double> t;
  for (auto _ : state) {
    state.PauseTiming();
    PutBenchSample(data);
    if (e.enter) PushBenchKey("Enter");
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    e.command();
    t.push_back(SecondsSince(t0));
  }
  std::sort(t.begin(), t.end());
  const double mine = t[t.size() / 2], sox = SoxSeconds(e.sox, 9);
  state.counters["effect_ms"] = mine * 1e3;
  state.counters["sox_ms"] = sox * 1e3;
  state.counters["effect_per_sox"] = sox > 0 ? mine / sox : 0;
  state.SetBytesProcessed((int64_t)state.iterations() * kBytes);
  StopBenchEditor();
  fs::remove_all(Folder());
}
BENCHMARK(BM_Effect)->ArgsProduct({benchmark::CreateDenseRange(0, 8, 1), {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

}  // namespace

BENCHMARK_MAIN();
