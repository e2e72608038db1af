// What the editor benchmarks share: the headless machine started with the
// card opened and the screen tables linked as start-up leaves them (without
// drawing the main screen), and an 8-bit mono WAV file written byte by byte;
// a sample put on the card, keys pushed, and the median time of a command
// line.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/screen.h"
#include "card/card.h"
#include "platform/dosfs.h"
#include "platform/graphics.h"
#include "platform/keyboard/keyboard_device.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"
#include "ui/ui.h"
#include "workspace/workspace.h"

// The signed bytes as a WAV file (unsigned data) at the given rate.
inline void WriteWav8(const std::filesystem::path& path, const std::vector<uint8_t>& signedData,
                      uint32_t rate) {
  std::vector<uint8_t> f(44 + signedData.size());
  auto le32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = (uint8_t)(v >> (8 * i));
  };
  std::copy_n("RIFF....WAVEfmt ", 16, f.begin());
  le32(4, (uint32_t)signedData.size() + 36);
  le32(16, 16);
  f[20] = 1;
  f[22] = 1;
  le32(24, rate);
  le32(28, rate);
  f[32] = 1;
  f[34] = 8;
  std::copy_n("data", 4, f.begin() + 36);
  le32(40, (uint32_t)signedData.size());
  for (size_t i = 0; i < signedData.size(); ++i) f[44 + i] = signedData[i] ^ 0x80;
  std::ofstream(path, std::ios::binary).write((const char*)f.data(), (long)f.size());
}

// A headless machine with a 1 MiB card and drive C: in the folder; the
// workspace holds an empty sample named "NONAME00".
inline void StartBenchEditor(const std::filesystem::path& driveC) {
  MachineOptions o;
  o.headless = true;
  o.card_kb = 1024;
  o.drive_c = driveC.string();
  o.time_limit_s = 1e12;
  machine::Start(o);
  setenv("ULTRASND", "220,1,1,11,5", 1);
  CardConfig config;
  CardParseEnvironment(config);
  CardProbe(0x220);
  CardOpen(config, 14);
  int driver = VGA, mode = VGAHI;
  initgraph(&driver, &mode, "");
  SetUiPalette();
  MouseReset();
  LinkScreenTables();
  BuildCursors();
  MainWindow = ControlWindow = nullptr;
  ws.cardMemory = (uint32_t)CardMemorySizeKb() * 1024;
  ws.bufferStart = ws.cardMemory;
  ws.fileName = (char*)farmalloc(20);   // a new machine: the old one took its arena with it
  std::strcpy(ws.fileName, "NONAME00");
  ws.startDrive = (int16_t)getdisk();
  _dos_getcwd(ws.startDir, sizeof ws.startDir);
  ws.sampleDir[0] = '\0';
}

// The machine of StartBenchEditor stopped, the card closed.
inline void StopBenchEditor() {
  CardProgressHook = nullptr;
  closegraph();
  CardClose();
  machine::Stop();
}

// The signed bytes as the whole sample, from card address 0, through
// conventional memory in pieces; the view shows it all, nothing marked,
// nothing modified.
inline void PutBenchSample(const std::vector<uint8_t>& data) {
  constexpr uint32_t kPiece = 16384;
  uint8_t* b = (uint8_t*)farmalloc(kPiece);
  for (uint32_t at = 0; at < data.size(); at += kPiece) {
    const uint32_t n = std::min<uint32_t>(kPiece, (uint32_t)data.size() - at);
    std::memcpy(b, data.data() + at, n);
    CardMemWrite(b, 0, at, (int16_t)n);
  }
  farfree(b);
  ws.sampleLength = (int32_t)data.size();
  ws.viewStart = 0;
  ws.viewEnd = ws.sampleLength;
  ws.blockMarked = 0;
  ws.modified = 0;
}

// A key by its name, as the keyboard gives it.
inline void PushBenchKey(const char* name) {
  uint8_t scan, ch;
  if (machine::KeyForName(name, &scan, &ch)) machine::KeyboardPush(scan, ch);
}

inline double SecondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The median seconds of a shell command over `runs` runs, its process start
// included; 0 when it fails.
inline double MedianCommandSeconds(const std::string& command, int runs) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return 0;
    t.push_back(SecondsSince(t0));
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}
