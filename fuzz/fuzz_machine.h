// The machine every editor fuzz target starts once per process: headless,
// a 256 KB card open whose bytes tell every address apart (the sentinel),
// the screen and the toolkit up as start-up leaves them, and drive C: a
// temporary folder that goes at exit.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/screen.h"
#include "card/card.h"
#include "platform/dosfs.h"
#include "platform/gf1/gf1_device.h"
#include "platform/graphics.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"
#include "ui/ui.h"
#include "workspace/workspace.h"

namespace fuzzmachine {

inline std::string folder;

// The card's size in bytes, its memory filled with *sentinel; 0 when there is
// no temporary folder or no card.
inline uint32_t Start(const char* tag, std::vector<uint8_t>* sentinel) {
  char tmpl[64];
  snprintf(tmpl, sizeof tmpl, "/tmp/tk_%s_XXXXXX", tag);
  if (!mkdtemp(tmpl)) return 0;
  folder = tmpl;
  atexit([] { std::error_code e; std::filesystem::remove_all(folder, e); });
  MachineOptions o;
  o.headless = true;
  o.card_kb = 256;
  o.drive_c = folder;
  o.time_limit_s = 1e12;
  machine::Start(o);
  setenv("ULTRASND", "220,1,1,11,5", 1);
  CardConfig config;
  CardParseEnvironment(config);
  if (CardProbe(0x220) != CARD_OK || CardOpen(config, 14) != CARD_OK) return 0;
  int driver = VGA, mode = VGAHI;
  initgraph(&driver, &mode, "");
  SetUiPalette();
  MouseReset();
  LinkScreenTables();
  BuildCursors();
  MouseSetRange(0, 0, 640, 394);
  const uint32_t bytes = (uint32_t)CardMemorySizeKb() * 1024;
  sentinel->resize(bytes);
  for (uint32_t a = 0; a < bytes; ++a) (*sentinel)[a] = (uint8_t)(a * 131 + (a >> 8) * 7 + 1);
  machine::gf1::DramWrite(0, sentinel->data(), bytes);
  ws.cardMemory = bytes;
  ws.fileName = (char*)farmalloc(20);
  ws.startDrive = (int16_t)getdisk();
  _dos_getcwd(ws.startDir, sizeof ws.startDir);
  return bytes;
}

}  // namespace fuzzmachine
