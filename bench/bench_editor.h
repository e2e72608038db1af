// What the editor benchmarks share: the headless machine started with the
// card opened and the screen tables linked as start-up leaves them (without
// drawing the main screen), and an 8-bit mono WAV file written byte by byte.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/screen.h"
#include "card/card.h"
#include "platform/dosfs.h"
#include "platform/graphics.h"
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
  std::memcpy(&f[0], "RIFF", 4);
  le32(4, (uint32_t)signedData.size() + 36);
  std::memcpy(&f[8], "WAVEfmt ", 8);
  le32(16, 16);
  f[20] = 1;
  f[22] = 1;
  le32(24, rate);
  le32(28, rate);
  f[32] = 1;
  f[34] = 8;
  std::memcpy(&f[36], "data", 4);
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
