// The file chooser's listing of a folder of 2000 and of 10 000 long host
// names that share their first eight letters ("Field recording take
// 00001.wav" ...), so that every one gets a "FIELDR~N.WAV" alias: the first
// listing of the run, which makes the aliases, and a listing after it, which
// finds them kept.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dosfs.h"
#include "platform/machine/machine.h"

namespace fs = std::filesystem;

namespace {

fs::path Folder() {
  static const fs::path f = fs::temp_directory_path() / ("tk_bench_dos_" + std::to_string(getpid()));
  return f;
}

void MakeFolder(int names) {
  fs::remove_all(Folder());
  fs::create_directories(Folder());
  for (int i = 0; i < names; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "Field recording take %05d.wav", i);
    std::ofstream(Folder() / name) << "x";
  }
}

void StartMachine() {
  MachineOptions o;
  o.headless = true;
  o.card = false;
  o.drive_c = Folder().string();
  o.time_limit_s = 1e12;
  machine::Start(o);
}

// What the chooser does for its list: every entry the pattern finds.
int ListAll() {
  find_t found;
  int n = 0;
  for (unsigned r = _dos_findfirst("*.WAV", _A_NORMAL, &found); r == 0; r = _dos_findnext(&found)) ++n;
  return n;
}

void BM_FirstListing(benchmark::State& state) {
  const int names = (int)state.range(0);
  MakeFolder(names);
  for (auto _ : state) {
    state.PauseTiming();
    StartMachine();   // a new run: no aliases made yet
    state.ResumeTiming();
    if (ListAll() != names) state.SkipWithError("names missing");
    state.PauseTiming();
    machine::Stop();
    state.ResumeTiming();
  }
  fs::remove_all(Folder());
}
BENCHMARK(BM_FirstListing)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListingAgain(benchmark::State& state) {
  const int names = (int)state.range(0);
  MakeFolder(names);
  StartMachine();
  ListAll();
  for (auto _ : state)
    if (ListAll() != names) state.SkipWithError("names missing");
  machine::Stop();
  fs::remove_all(Folder());
}
BENCHMARK(BM_ListingAgain)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
