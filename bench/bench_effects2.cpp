// Echo, Resize, Noise gate, Pitch (both modes), Flange and Phase shift on the
// headless machine through their commands (the sample put back, untimed,
// before every run; autohold off), beside the nearest sox command on the
// same data written to a WAV file, measured in the same run with sox's
// process start included, as a user would see it. The sample is 1 MiB at
// 22050 Hz (47.6 s) filling a 1 MiB card, except for Resize to 1.5 x, which
// needs room: 600 KiB grown to 900 KiB. Each effect reports effect_ms,
// sox_ms, effect_per_sox (below 1: faster than sox) and x_realtime (the
// sample's duration over the effect's time).
#include <benchmark/benchmark.h>

#include "bench_editor.h"
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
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

constexpr uint32_t kMiB = 1u << 20;
constexpr int32_t kRate = 22050;

// Keys typed one at a time, each once the one before has been read.
void TypeNext(std::shared_ptr<std::vector<std::string>> keys, size_t next) {
  if (next == keys->size()) return;
  if (machine::KeyboardRoom() == 15) PushBenchKey((*keys)[next++].c_str());
  machine::At(machine::NowUs() + 20000, [keys, next] { TypeNext(keys, next); });
}

void ResizeToHalfAgain() {
  // The length field opens at N: replace it by 1.5 N.
  std::vector<std::string> keys = {"l"};
  for (size_t i = 0; i < std::to_string(ws.sampleLength).size(); ++i) keys.push_back("Backspace");
  for (char c : std::to_string(ws.sampleLength + ws.sampleLength / 2)) keys.push_back(std::string(1, c));
  keys.push_back("Enter");
  keys.push_back("Enter");
  TypeNext(std::make_shared<std::vector<std::string>>(keys), 0);
  EffectResize();
}
void PitchResample() {
  PitchDialog.rows[0].value = 3;
  PitchDialog.rows[2].value = 0;
  PushBenchKey("Enter");
  EffectPitch();
}
void PitchKeep() {
  PitchDialog.rows[0].value = 3;
  PitchDialog.rows[2].value = 1;
  PushBenchKey("Enter");
  EffectPitch();
}
template <void (*command)()>
void WithEnter() {
  PushBenchKey("Enter");
  command();
}

struct BenchEffect {
  const char* name;
  void (*run)();
  uint32_t bytes;    // the sample's length
  const char* sox;   // the sox effect
};

const BenchEffect kEffects[] = {
    {"Echo", WithEnter<EffectEcho>, kMiB, "echo 1 1 250 0.5"},
    {"Resize", ResizeToHalfAgain, 600 * 1024, "speed 0.666667"},
    {"NoiseGate", WithEnter<EffectNoiseGate>, kMiB, "compand .01,.1 -inf,-30.1,-inf,-30,-30 0 -90 .05"},
    {"PitchResample", PitchResample, kMiB, "speed 1.189207"},
    {"PitchKeepLength", PitchKeep, kMiB, "pitch 300"},
    {"Flange", WithEnter<EffectFlange>, kMiB, "flanger"},
    {"PhaseShift", WithEnter<EffectPhaseShift>, kMiB, "phaser"},
};

fs::path Folder() {
  static const fs::path f = fs::temp_directory_path() / ("tk_bench_fx2_" + std::to_string(getpid()));
  return f;
}

// Speech-like material: a gliding tone with harmonics, syllables of sound
// and short pauses (for the gate: long enough for it to close, so that it
// changes the data and the run counts), below full scale.
std::vector<uint8_t> Signal(uint32_t n) {
  std::vector<uint8_t> v(n);
  double phase = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const double t = (double)i / kRate;
    phase += 2 * 3.14159265358979 * (140 + 60 * std::sin(2 * 3.14159265358979 * 0.7 * t)) / kRate;
    const double level = std::fmod(t, 0.5) < 0.3 ? 50 : 1;
    v[i] = (uint8_t)(int8_t)std::lround(level * (std::sin(phase) + 0.4 * std::sin(3 * phase)));
  }
  return v;
}

void WriteWav(const std::vector<uint8_t>& signedData) { WriteWav8(Folder() / "IN.WAV", signedData, kRate); }

void StartEditor() {
  StartBenchEditor(Folder());
  CardProgressHook = ShowProgress;
  ws.sampleRate = kRate;
  ws.playRate = kRate;
  ws.autohold = 0;
}

// Median seconds of sox on IN.WAV, process start included.
double SoxSeconds(const char* effect, int runs) {
  return MedianCommandSeconds("sox '" + (Folder() / "IN.WAV").string() + "' '" + (Folder() / "OUT.WAV").string() +
                                  "' " + effect + " 2>/dev/null",
                              runs);
}

void BM_Effect(benchmark::State& state) {
  const BenchEffect& e = kEffects[state.range(0)];
  state.SetLabel(std::string(e.name) + " / sox " + e.sox);
  fs::create_directories(Folder());
  const std::vector<uint8_t> data = Signal(e.bytes);
  WriteWav(data);
  StartEditor();
  std::vector<double> t;
  for (auto _ : state) {
    state.PauseTiming();
    PutBenchSample(data);
    ws.sampleRate = kRate;
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    e.run();
    t.push_back(SecondsSince(t0));
    if (ws.modified != 1) state.SkipWithError("the effect did not run");
  }
  std::sort(t.begin(), t.end());
  const double mine = t[t.size() / 2], sox = SoxSeconds(e.sox, 9);
  state.counters["effect_ms"] = mine * 1e3;
  state.counters["sox_ms"] = sox * 1e3;
  state.counters["effect_per_sox"] = sox > 0 ? mine / sox : 0;
  state.counters["x_realtime"] = (double)e.bytes / kRate / mine;
  state.SetBytesProcessed((int64_t)state.iterations() * e.bytes);
  StopBenchEditor();
  fs::remove_all(Folder());
}
BENCHMARK(BM_Effect)->DenseRange(0, 6, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

}  // namespace

BENCHMARK_MAIN();
