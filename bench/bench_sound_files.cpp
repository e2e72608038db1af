// Load of a 10 s 16-bit stereo 44.1 kHz WAV and of a FLAC of it, converted
// to 8-bit mono in the card on the headless machine, beside
// `sox IN -b 8 -c 1 OUT.wav` on the same file in the same run (process start
// included). Each reports its time as a ratio to sox's.
#include <benchmark/benchmark.h>

#include "bench_editor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/screen.h"
#include "card/card.h"
#include "files/file_commands.h"
#include "platform/dosfs.h"
#include "platform/graphics.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"
#include "ui/ui.h"
#include "workspace/workspace.h"

namespace fs = std::filesystem;

namespace {

fs::path Folder() {
  static const fs::path f = fs::temp_directory_path() / ("tk_bench_sound_" + std::to_string(getpid()));
  return f;
}

std::string Q(const fs::path& p) { return std::string("'") + p.string() + "'"; }

// A tone on the left, noise on the right: the FLAC is about as big as music's.
bool MakeInputs() {
  fs::create_directories(Folder());
  const std::string wav = Q(Folder() / "IN.WAV");
  return std::system(("sox -D -n -r 44100 -c 2 -b 16 " + wav +
                      " synth 10 sine 440 whitenoise gain -3 2>/dev/null").c_str()) == 0 &&
         std::system(("sox " + wav + " -t flac " + Q(Folder() / "IN.FLA") + " 2>/dev/null").c_str()) == 0;
}

void StartEditor() {
  StartBenchEditor(Folder());
}



// Mean seconds of sox converting the file to an 8-bit mono WAV.
double SoxSeconds(const char* name, int runs) {
  const std::string type = strstr(name, ".FLA") ? " -t flac " : " ";
  const std::string cmd = "sox" + type + Q(Folder() / name) + " -b 8 -c 1 " + Q(Folder() / "SOX_OUT.WAV") + " 2>/dev/null";
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i)
    if (std::system(cmd.c_str()) != 0) return 0;
  return SecondsSince(t0) / runs;
}

void LoadAgainstSox(benchmark::State& state, const char* name) {
  if (!MakeInputs()) {
    state.SkipWithError("sox could not make the input");
    return;
  }
  StartEditor();
  double loading = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!LoadSampleNamed(name)) state.SkipWithError("load failed");
    loading += SecondsSince(t0);
  }
  if (ws.sampleLength != 441000) state.SkipWithError("not 441000 samples");
  StopBenchEditor();
  const double each = loading / (double)state.iterations();
  const double sox = SoxSeconds(name, 10);
  state.counters["load_ms"] = each * 1e3;
  state.counters["sox_ms"] = sox * 1e3;
  state.counters["load_per_sox"] = sox > 0 ? each / sox : 0;
  fs::remove_all(Folder());
}

void BM_LoadWav16Stereo10s(benchmark::State& state) { LoadAgainstSox(state, "IN.WAV"); }
BENCHMARK(BM_LoadWav16Stereo10s)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadFlac16Stereo10s(benchmark::State& state) { LoadAgainstSox(state, "IN.FLA"); }
BENCHMARK(BM_LoadFlac16Stereo10s)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
