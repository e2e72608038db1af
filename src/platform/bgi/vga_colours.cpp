// The VGA's colour registers as the BIOS leaves them.
#include "platform/bgi/vga.h"

namespace machine {

namespace {

// The 16-colour mode points its palette at the 64-colour EGA set, with
// brown (register 20) for colour 6 and the bright colours at 56..63.
constexpr uint8_t kModePalette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// Register n of the EGA set: bits 2, 1, 0 are red, green, blue at two
// thirds; bits 5, 4, 3 the same at one third.
void EgaColour(int n, uint8_t* rgb) {
  rgb[0] = static_cast<uint8_t>((n & 4 ? 42 : 0) + (n & 32 ? 21 : 0));
  rgb[1] = static_cast<uint8_t>((n & 2 ? 42 : 0) + (n & 16 ? 21 : 0));
  rgb[2] = static_cast<uint8_t>((n & 1 ? 42 : 0) + (n & 8 ? 21 : 0));
}

void Set(int n, int r, int g, int b) {
  uint8_t* d = TheVga().dac[n];
  d[0] = static_cast<uint8_t>(r);
  d[1] = static_cast<uint8_t>(g);
  d[2] = static_cast<uint8_t>(b);
}

// The 256-colour defaults above the first 64: 16 greys, then nine runs of
// 24 hues (three intensities, each at three saturations) and 8 blacks.
void Load256Defaults() {
  constexpr uint8_t kCga[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  constexpr uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  constexpr uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // The hue circle blue -> magenta -> red -> yellow -> green -> cyan, as
  // indices into a run's five levels (0 lowest, 4 highest).
  constexpr uint8_t kHues[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
      {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  uint8_t table[256][3] = {};
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) table[i][c] = kCga[i][c];
  for (int i = 0; i < 16; ++i) table[16 + i][0] = table[16 + i][1] = table[16 + i][2] = kGreys[i];
  for (int run = 0; run < 9; ++run)
    for (int h = 0; h < 24; ++h)
      for (int c = 0; c < 3; ++c) table[32 + run * 24 + h][c] = kLevels[run][kHues[h][c]];
  for (int n = 64; n < 256; ++n) Set(n, table[n][0], table[n][1], table[n][2]);
}

}  // namespace

void VgaLoadModeColours() {
  Vga& v = TheVga();
  for (int i = 0; i < 16; ++i) v.palette[i] = kModePalette[i];
  for (int n = 0; n < 64; ++n) EgaColour(n, v.dac[n]);
  VgaChanged();
}

void VgaLoadPowerOnDac() {
  // The BIOS's text mode loads the same 64 EGA colours; the registers above
  // them hold the 256-colour defaults.
  VgaLoadModeColours();
  Load256Defaults();
}

}  // namespace machine
