// File commands against the size of the folder they work in, and the hold.
//
// BM_LoadInvertSave: Load of a 1 MiB WAV, Invert, Save over it (the overwrite
// question answered), again and again in one editor run, in an empty start
// folder and among 10 000 other files, both measured in the same run: the
// counters are each folder's median and their ratio, and the first round
// among the 10 000 (the folder read for the first time).
// BM_ChooserListing: the file chooser's list of those 10 000 files ("*.WAV"),
// the first in a run and again.
// BM_Hold1MiB: Hold of a 1 MiB sample, and Invert without and with Auto hold,
// medians of the same run, with the ratio of the two Inverts.
#include <benchmark/benchmark.h>

#include "bench_editor.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/effects.h"
#include "files/file_commands.h"
#include "files/hold.h"
#include "ui/chooser.h"
#include "workspace/workspace.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBytes = 1u << 20;
constexpr int kOthers = 10000;

fs::path Folder(const char* which) {
  return fs::temp_directory_path() / ("tk_bench_folder_" + std::to_string(getpid())) / which;
}

std::vector<uint8_t> Signal() {
  std::vector<uint8_t> v(kBytes - 44);
  for (size_t i = 0; i < v.size(); ++i) v[i] = (uint8_t)(int8_t)((i * 7 % 101) - 50);
  return v;
}

// The start folder: the sample, and `others` small files with long names
// beside it (each an alias in the listing).
void MakeFolder(const fs::path& f, int others) {
  fs::remove_all(f);
  fs::create_directories(f);
  WriteWav8(f / "IN.WAV", Signal(), 22050);
  for (int i = 0; i < others; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "Field recording take %05d.wav", i);
    std::ofstream(f / name) << "x";
  }
}

double Median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t.empty() ? 0 : t[t.size() / 2];
}

// Seconds of each of `rounds` Load, Invert, Save in one run in the folder.
std::vector<double> LoadInvertSave(const fs::path& f, int rounds, bool* ok) {
  StartBenchEditor(f);
  std::vector<double> t;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    *ok &= LoadSampleNamed("IN.WAV") == 1;
    EffectInvert();
    PushBenchKey("Enter");   // "File already exists! Overwrite?" YES
    SaveFile();
    t.push_back(SecondsSince(t0));
    *ok &= ws.modified == 0;
  }
  StopBenchEditor();
  return t;
}

void BM_LoadInvertSave(benchmark::State& state) {
  const fs::path empty = Folder("empty"), crowded = Folder("crowded");
  MakeFolder(empty, 0);
  MakeFolder(crowded, kOthers);
  std::vector<double> te, tc;
  double first = 0;
  bool ok = true;
  for (auto _ : state) {
    te = LoadInvertSave(empty, 9, &ok);
    tc = LoadInvertSave(crowded, 9, &ok);
    first = tc[0];
  }
  if (!ok) state.SkipWithError("load or save failed");
  const double e = Median(te), c = Median(tc);
  state.counters["empty_ms"] = e * 1e3;
  state.counters["among10000_ms"] = c * 1e3;
  state.counters["ratio"] = e > 0 ? c / e : 0;
  state.counters["among10000_first_ms"] = first * 1e3;
  fs::remove_all(Folder("").parent_path());
}
BENCHMARK(BM_LoadInvertSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ChooserListing(benchmark::State& state) {
  const fs::path f = Folder("chooser");
  MakeFolder(f, kOthers);
  std::vector<double> first, again;
  for (auto _ : state) {
    StartBenchEditor(f);
    auto t0 = std::chrono::steady_clock::now();
    BuildFileList("*.WAV");
    first.push_back(SecondsSince(t0));
    t0 = std::chrono::steady_clock::now();
    BuildFileList("*.WAV");
    again.push_back(SecondsSince(t0));
    BuildFileList("*.NO");   // an empty list: nothing of this machine's memory left in it
    StopBenchEditor();
  }
  state.counters["first_ms"] = Median(first) * 1e3;
  state.counters["again_ms"] = Median(again) * 1e3;
  fs::remove_all(Folder("").parent_path());
}
BENCHMARK(BM_ChooserListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Hold1MiB(benchmark::State& state) {
  const fs::path f = Folder("hold");
  fs::remove_all(f);
  fs::create_directories(f);
  StartBenchEditor(f);
  std::vector<uint8_t> data(kBytes);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 13 % 251);
  std::vector<double> hold, plain, held;
  for (auto _ : state) {
    PutBenchSample(data);
    auto t0 = std::chrono::steady_clock::now();
    Hold();
    hold.push_back(SecondsSince(t0));
    ws.autohold = 0;
    t0 = std::chrono::steady_clock::now();
    EffectInvert();
    plain.push_back(SecondsSince(t0));
    ws.autohold = 1;
    t0 = std::chrono::steady_clock::now();
    EffectInvert();
    held.push_back(SecondsSince(t0));
  }
  if (!ws.holdExists || fs::file_size(f / "tkl_hold.tmp") != kBytes) state.SkipWithError("no hold");
  const double h = Median(hold), p = Median(plain), a = Median(held);
  state.counters["hold_ms"] = h * 1e3;
  state.counters["invert_ms"] = p * 1e3;
  state.counters["invert_autohold_ms"] = a * 1e3;
  state.counters["autohold_ratio"] = p > 0 ? a / p : 0;
  StopBenchEditor();
  fs::remove_all(Folder("").parent_path());
}
BENCHMARK(BM_Hold1MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
