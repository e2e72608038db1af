// The program's icon, cut from the logo: a desktop needs a square that still
// reads at 16 pixels, and the 287 x 20 word does not; its first letter, with
// its shadow and colours, does.
#include <cstdio>

#include "app/app.h"
#include "ui/draw.h"

namespace {

// The logo's columns 8 .. 39 hold the "T" (28 wide, its shadow one more)
// with grey on both sides; its 20 rows sit in the middle of the square, whose
// other rows are the logo's grey.
constexpr int kCropX = 8;
constexpr int kTop = (ICON_PIXELS - 20) / 2;
constexpr int kPanel = 2;

uint32_t ColourRgb(int colour) {
  unsigned char v[3];
  UiColourRgb(colour, v);
  for (const auto& c : MainPaletteChanges)
    if (c[0] == colour) v[0] = c[1], v[1] = c[2], v[2] = c[3];
  // 6-bit DAC levels as the display shows them, 63 reaching 255.
  auto up = [](unsigned char l) { return static_cast<uint32_t>((l << 2) | (l >> 4)); };
  return up(v[0]) << 16 | up(v[1]) << 8 | up(v[2]);
}

}  // namespace

int LogoPixel(int x, int y) {
  const unsigned char* img = LogoImage();
  const int w = (img[0] | img[1] << 8) + 1, h = (img[2] | img[3] << 8) + 1;
  if (x < 0 || y < 0 || x >= w || y >= h) return kPanel;
  const int row_bytes = (w + 7) / 8;
  const unsigned char* row = img + 4 + y * 4 * row_bytes;
  int colour = 0;
  for (int plane = 0; plane < 4; plane++)
    if (row[plane * row_bytes + x / 8] & (0x80 >> (x % 8))) colour |= 1 << plane;
  return colour;
}

int IconPixel(int x, int y) {
  if (y < kTop || y >= kTop + 20) return kPanel;
  return LogoPixel(kCropX + x, y - kTop);
}

void IconRgb(int size, uint32_t* pixels) {
  uint32_t rgb[16];
  for (int c = 0; c < 16; c++) rgb[c] = ColourRgb(c);
  // Nearest neighbour on pixel centres, so that every size keeps the
  // square's hard edges.
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++)
      pixels[y * size + x] = rgb[IconPixel((2 * x + 1) * ICON_PIXELS / (2 * size), (2 * y + 1) * ICON_PIXELS / (2 * size))];
}

std::string IconSvg() {
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                "shape-rendering=\"crispEdges\">\n",
                ICON_PIXELS, ICON_PIXELS, ICON_PIXELS, ICON_PIXELS);
  std::string svg = buf;
  std::snprintf(buf, sizeof buf, "<rect width=\"%d\" height=\"%d\" fill=\"#%06X\"/>\n", ICON_PIXELS, ICON_PIXELS,
                static_cast<unsigned>(ColourRgb(kPanel)));
  svg += buf;
  for (int y = 0; y < ICON_PIXELS; y++)
    for (int x = 0; x < ICON_PIXELS;) {
      const int colour = IconPixel(x, y);
      int end = x + 1;
      while (end < ICON_PIXELS && IconPixel(end, y) == colour) end++;
      if (colour != kPanel) {
        std::snprintf(buf, sizeof buf, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"#%06X\"/>\n", x,
                      y, end - x, static_cast<unsigned>(ColourRgb(colour)));
        svg += buf;
      }
      x = end;
    }
  return svg + "</svg>\n";
}
