// Load and Save of a 1 MiB WAV file (header included: the largest a 1 MiB
// card takes) on the headless machine, beside sox reading the same file to
// /dev/null; and Paste of a 200 KiB copy buffer into the middle of a 600 KiB
// sample beside a plain memmove of the same bytes. Each editor benchmark
// also reports its time as a ratio to its peer, measured in the same run.
#include <benchmark/benchmark.h>

#include "bench_editor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/screen.h"
#include "card/card.h"
#include "edit/block_ops.h"
#include "files/file_commands.h"
#include "platform/dosfs.h"
#include "platform/graphics.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"
#include "ui/ui.h"
#include "workspace/workspace.h"

namespace fs = std::filesystem;

namespace {

// The 44-byte header counts towards this, so the sample itself is 1048576 - 44 = 1048532 bytes.
const uint32_t kFileBytes = 1u << 20;

// The path is built once and carries the process id, so two runs at the same time keep separate
// folders. It only names the folder; callers create it.
fs::path Folder() {
  static const fs::path f = fs::temp_directory_path() / ("tk_bench_files_" + std::to_string(getpid()));
  return f;
}

// Writes a canonical 44-byte header and then 8-bit mono PCM at 22050 Hz. The folder must already
// exist.
void WriteInputWav() {
  const uint32_t n = kFileBytes - 44;
  std::vector<uint8_t> f(kFileBytes);
  // Stores the low byte first, as RIFF wants: 22050 (0x5622) becomes 22 56 00 00.
  auto le32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = (uint8_t)(v >> (8 * i));
  };
  memcpy(&f[0], "RIFF", 4);
  // The RIFF size leaves out its own 8-byte chunk head: n + 36 is the file size less 8.
  le32(4, n + 36);
  memcpy(&f[8], "WAVEfmt ", 8);
  le32(16, 16);
  // The 16-bit fields from here on get only their low byte; the vector starts zeroed, so the high
  // bytes are already right.
  f[20] = 1;
  f[22] = 1;
  le32(24, 22050);
  le32(28, 22050);
  f[32] = 1;
  f[34] = 8;
  memcpy(&f[36], "data", 4);
  le32(40, n);
  // A square wave of 100 samples a period with a small ripple: 28 to 34 in the low half, 228 to
  // 234 in the high half, so the byte never wraps.
  for (uint32_t i = 0; i < n; ++i) f[44 + i] = (uint8_t)(128 + 100 * ((i / 50) % 2 ? 1 : -1) + i % 7);
  // The temporary stream closes at the end of this statement, so the file is complete before
  // anything reads it.
  std::ofstream(Folder() / "IN.WAV", std::ios::binary).write((const char*)f.data(), (long)f.size());
}

void StartEditor() {
  fs::create_directories(Folder());
  WriteInputWav();
  StartBenchEditor(Folder());
}

void StopEditor() {
  StopBenchEditor();
  fs::remove_all(Folder());
}


// Mean seconds of `sox IN.WAV -t raw /dev/null`, process start included.
double SoxSeconds(int runs) {
  const std::string cmd = "sox '" + (Folder() / "IN.WAV").string() + "' -t raw /dev/null 2>/dev/null";
  const auto t0 = std::chrono::steady_clock::now();
  // A failed sox run gives 0, which the callers test before dividing and report as a ratio of 0.
  for (int i = 0; i < runs; ++i)
    if (std::system(cmd.c_str()) != 0) return 0;
  return SecondsSince(t0) / runs;
}

void BM_SoxReadsTheFile(benchmark::State& state) {
  fs::create_directories(Folder());
  WriteInputWav();
  const std::string cmd = "sox '" + (Folder() / "IN.WAV").string() + "' -t raw /dev/null 2>/dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("sox failed");
  fs::remove_all(Folder());
}
// Real time is needed because sox works in a child process, whose CPU time is not counted as this
// one's.
BENCHMARK(BM_SoxReadsTheFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadWav1MiB(benchmark::State& state) {
  StartEditor();
  // One clock reading spans all the loads, since nothing inside the loop has to be left out.
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (!LoadSampleNamed("IN.WAV")) state.SkipWithError("load failed");
  const double each = SecondsSince(t0) / (double)state.iterations();
  const double sox = SoxSeconds(10);
  state.counters["sox_ms"] = sox * 1e3;
  state.counters["load_per_sox"] = sox > 0 ? each / sox : 0;
  state.SetBytesProcessed((int64_t)state.iterations() * kFileBytes);
  StopEditor();
}
BENCHMARK(BM_LoadWav1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveWav1MiB(benchmark::State& state) {
  StartEditor();
  LoadSampleNamed("IN.WAV");
  // Set after the load, which names the sample IN.WAV; the input stays intact for sox to read
  // below.
  strcpy(ws.fileName, "OUT.WAV");
  // Summed by hand around SaveFile alone, because PauseTiming stops only the library's own timer.
  double saving = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(Folder() / "OUT.WAV");   // no overwrite question
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    SaveFile();
    saving += SecondsSince(t0);
  }
  const double sox = SoxSeconds(10);
  state.counters["sox_ms"] = sox * 1e3;
  state.counters["save_per_sox"] = sox > 0 ? saving / (double)state.iterations() / sox : 0;
  state.SetBytesProcessed((int64_t)state.iterations() * kFileBytes);
  StopEditor();
}
BENCHMARK(BM_SaveWav1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

const int32_t kSampleBytes = 600 * 1024, kBufferBytes = 200 * 1024;

// Opens a gap and fills it: the upper 300 KiB moves up by 200 KiB, overlapping itself by 100 KiB,
// hence memmove; then the 200 KiB buffer is copied in.
void BM_MemmovePaste(benchmark::State& state) {
  std::vector<uint8_t> mem(kSampleBytes + kBufferBytes), buffer(kBufferBytes, 7);
  for (auto _ : state) {
    uint8_t* at = mem.data() + kSampleBytes / 2;
    memmove(at + kBufferBytes, at, kSampleBytes / 2);
    memcpy(at, buffer.data(), kBufferBytes);
    // Makes the compiler treat the memory as read, so the copies are not optimised away.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemmovePaste)->Unit(benchmark::kMicrosecond);

void BM_PasteBuffer(benchmark::State& state) {
  StartEditor();
  // Puts the copy buffer at the very top of card memory. Its bytes are not filled in, as only
  // their number matters here.
  ws.bufferStart = ws.cardMemory - kBufferBytes;
  double pasting = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each paste lengthens the sample, so every pass starts again from 600 KiB. On a 1 MiB card
    // the first paste ends at 800 KiB, below the buffer at 824 KiB; a second on top would not fit.
    ws.sampleLength = kSampleBytes;
    ws.viewStart = 0;
    ws.viewEnd = kSampleBytes;
    // An empty block at 300 KiB marks the insertion point.
    ws.blockStart = ws.blockEnd = kSampleBytes / 2;
    ws.blockMarked = 1;
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    PasteBuffer();
    pasting += SecondsSince(t0);
  }
  if (ws.sampleLength != kSampleBytes + kBufferBytes) state.SkipWithError("paste refused");
  // The same bytes moved in main memory, timed here so that the ratio is of one run.
  std::vector<uint8_t> mem(kSampleBytes + kBufferBytes), buffer(kBufferBytes, 7);
  // One move is very short, so the mean of 200 is taken.
  const int reps = 200;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; ++i) {
    uint8_t* at = mem.data() + kSampleBytes / 2;
    memmove(at + kBufferBytes, at, kSampleBytes / 2);
    memcpy(at, buffer.data(), kBufferBytes);
    benchmark::ClobberMemory();
  }
  const double moving = SecondsSince(t0) / reps;
  state.counters["memmove_us"] = moving * 1e6;
  state.counters["paste_per_memmove"] = moving > 0 ? pasting / (double)state.iterations() / moving : 0;
  StopEditor();
}
BENCHMARK(BM_PasteBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
