// What the fuzz targets of the file commands share: a headless machine with
// a 256 KB card whose bytes tell every address apart, a sample [0, 1000) and
// a 500-byte copy buffer over them, every message box answered with Enter,
// and the checks: card memory outside the area a command loads must not
// change, a failed command changes nothing, and the workspace's layout
// (sample below copy buffer below the card's end, the view inside the
// sample) holds afterwards.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/screen.h"
#include "card/card.h"
#include "files/file_commands.h"
#include "files/sample_file.h"
#include "platform/bgi/font.h"
#include "platform/dosfs.h"
#include "platform/gf1/gf1_device.h"
#include "platform/graphics.h"
#include "platform/keyboard/keyboard_device.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"
#include "ui/ui.h"
#include "workspace/workspace.h"
#include "fuzz_machine.h"

namespace fuzzload {

inline std::string folder;
inline uint32_t cardBytes = 0;
inline std::vector<uint8_t> sentinel;
// Only the area the last command loaded needs the sentinel again.
inline uint32_t dirtyFrom = 0, dirtyTo = 0;

inline const char* const kMessages[] = {
    "File error (not found?)", "  Not enough memory  ", "File 0 bytes!",
    "Sorry, only 8 bit mono samples supported!", "Sample won't fit in copybuffer!",
    "WAV header trashed, loading raw!", "Sorry, can't read this sound file!",
};

// A message box at y 125 writes its text at (320 - 4 * length, 145) in colour 5.
inline bool BoxShows(const char* text) {
  const int n = (int)strlen(text), x = 320 - 4 * n;
  for (int i = 0; i < n; ++i) {
    const uint8_t* g = machine::FontGlyph((unsigned char)text[i]);
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b)
        if ((((g[r] >> (7 - b)) & 1) != 0) != (getpixel(x + i * 8 + b, 145 + r) == 5)) return false;
  }
  return true;
}

// Answers every box with Enter; a pixel marks a box already answered.
inline void Tick() {
  if (getpixel(320, 139) != 13)
    for (const char* t : kMessages)
      if (BoxShows(t)) {
        putpixel(320, 139, 13);
        uint8_t scan, ch;
        machine::KeyForName("Enter", &scan, &ch);
        machine::KeyboardPush(scan, ch);
        break;
      }
  machine::At(machine::NowUs() + 2000, Tick);
}

[[noreturn]] inline void Fail(const char* what) {
  fprintf(stderr, "fuzz target: %s\n", what);
  abort();
}

inline void Reset() {
  if (dirtyTo > dirtyFrom) machine::gf1::DramWrite(dirtyFrom, sentinel.data() + dirtyFrom, dirtyTo - dirtyFrom);
  dirtyFrom = dirtyTo = 0;
  ws.cardMemory = cardBytes;
  ws.sampleLength = 1000;
  ws.bufferStart = cardBytes - 500;
  ws.viewStart = 100;
  ws.viewEnd = 900;
  ws.prevViewStart = 0;
  ws.prevViewEnd = 1000;
  ws.blockStart = 200;
  ws.blockEnd = 300;
  ws.blockMarked = 1;
  ws.loopStart = 0;
  ws.loopEnd = 1000;
  ws.modified = 1;
  ws.sampleRate = 22050;
  ws.playRate = 22050;
  strcpy(ws.fileName, "OLD.WAV");
}

inline void CheckLayout() {
  if (ws.sampleLength < 0 || (uint32_t)ws.sampleLength > ws.bufferStart || ws.bufferStart > ws.cardMemory)
    Fail("sample, copy buffer and card end out of order");
  if (ws.viewStart < 0 || ws.viewStart > ws.viewEnd || ws.viewEnd > ws.sampleLength)
    Fail("view outside the sample");
  if (ws.sampleLength > 0 && ws.viewEnd - ws.viewStart < 1) Fail("empty view of a sample");
  if (ws.blockMarked && (ws.blockStart > ws.blockEnd || ws.blockStart < 0 || ws.blockEnd > ws.sampleLength))
    Fail("marked block outside the sample");
  if (ws.transferBuffer) Fail("transfer buffer kept");
}

// Card bytes outside [from, to) are as Reset left them: every byte within
// 4 KB of either edge and of the card's ends, and every 97th byte elsewhere
// (reading the whole card byte by byte would make each run take a second).
inline bool Same(uint32_t a) { return machine::gf1::DramPeek(a) == sentinel[a]; }

inline void CheckUntouchedOutside(uint32_t from, uint32_t to) {
  auto outside = [&](uint32_t a) { return a < from || a >= to; };
  auto band = [&](int64_t lo, int64_t hi) {
    for (int64_t a = lo < 0 ? 0 : lo; a < hi && a < (int64_t)cardBytes; ++a)
      if (outside((uint32_t)a) && !Same((uint32_t)a)) Fail("card byte outside the loaded area changed");
  };
  band((int64_t)from - 4096, (int64_t)from + 4096);
  band((int64_t)to - 4096, (int64_t)to + 4096);
  band(0, 4096);
  band((int64_t)cardBytes - 4096, cardBytes);
  for (uint32_t a = 0; a < cardBytes; a += 97)
    if (outside(a) && !Same(a)) Fail("card byte outside the loaded area changed");
}

inline void CheckUnchanged() {
  if (ws.sampleLength != 1000 || ws.bufferStart != cardBytes - 500 || strcmp(ws.fileName, "OLD.WAV") != 0 ||
      ws.modified != 1 || ws.sampleRate != 22050)
    Fail("a failed command changed the workspace");
  CheckUntouchedOutside(0, 0);
}

// Load of the file name: on success the sample is [0, length) and nothing
// else changed; on failure nothing changed. Returns whether it loaded.
inline bool LoadChecked(const char* name) {
  Reset();
  if (!LoadSampleNamed(name)) {
    CheckUnchanged();
    return false;
  }
  if (ws.sampleLength <= 0) Fail("loaded an empty sample");
  if (strcmp(ws.fileName, name) != 0) Fail("loaded sample without its name");
  CheckLayout();
  dirtyFrom = 0;
  dirtyTo = (uint32_t)ws.sampleLength;
  CheckUntouchedOutside(0, (uint32_t)ws.sampleLength);
  return true;
}

// Load into buffer of the file name: on success the copy buffer is
// [bufferStart, card end) and nothing else changed (the sample neither).
inline bool LoadBufferChecked(const char* name) {
  Reset();
  if (!LoadBufferNamed(name)) {
    CheckUnchanged();
    return false;
  }
  if (ws.sampleLength != 1000) Fail("the sample changed");
  CheckLayout();
  dirtyFrom = ws.bufferStart;
  dirtyTo = cardBytes;
  CheckUntouchedOutside(ws.bufferStart, cardBytes);
  return true;
}

inline void Put(const char* name, const uint8_t* data, size_t size) {
  FILE* f = fopen((folder + "/" + name).c_str(), "wb");
  if (!f) Fail("cannot write the input file");
  if (size) fwrite(data, 1, size, f);
  fclose(f);
}

// The machine, the card, the screen and the workspace, once per process.
inline void Start(const char* tag) {
  cardBytes = fuzzmachine::Start(tag, &sentinel);
  if (cardBytes == 0) Fail("no temporary folder or no card");
  folder = fuzzmachine::folder;
  ws.unsignedData = 0;
  machine::At(machine::NowUs() + 2000, Tick);
}

}  // namespace fuzzload
