// The palette and the drawing primitives.
#include "ui/draw.h"

#include <cstring>

#include "platform/graphics.h"

namespace {

struct Rgb {
  unsigned char r, g, b;
};

// Triples for the first 14 palette entries; the last two entries and the
// register behind colour 13 are set apart below.
const Rgb kUiColours[14] = {
    {0, 0, 0},   {20, 20, 20}, {40, 40, 40}, {60, 60, 60}, {0, 0, 40},  {40, 0, 0},   {0, 40, 0},
    {60, 60, 60}, {40, 0, 40}, {60, 0, 0},   {0, 40, 40},  {0, 0, 55},  {60, 60, 60}, {0, 0, 0},
};

}  // namespace

void UiColourRgb(int colour, unsigned char rgb[3]) {
  // Colour 13 shares its register with the yellow written last.
  const Rgb c = colour == 13 || colour == 14 ? Rgb{63, 60, 0}
                : colour == 15               ? Rgb{63, 63, 63}
                : colour >= 0 && colour < 14 ? kUiColours[colour]
                                             : Rgb{0, 0, 0};
  rgb[0] = c.r;
  rgb[1] = c.g;
  rgb[2] = c.b;
}

void SetUiPalette() {
  palettetype palette;
  getpalette(&palette);
  for (int i = 0; i <= palette.size - 3 && i < 14; i++)
    setrgbpalette(palette.colors[i], kUiColours[i].r, kUiColours[i].g, kUiColours[i].b);
  // Register 61 is the one colour 13 names, so the black written for entry 13
  // above is overwritten: colour 13 ends yellow like 14.
  setrgbpalette(61, 63, 60, 0);
  setrgbpalette(62, 63, 60, 0);
  setrgbpalette(63, 63, 63, 63);
}

void DrawHotkeyText(int x, int y, const char* text) {
  char plain[300];
  int n = 0;
  for (const char* p = text; *p && n < 299; p++)
    if (*p != '@') plain[n++] = *p;
  plain[n] = 0;

  int colour = getcolor();
  outtextxy(x, y, plain);

  int highlight = colour == 15 ? 15 : colour == 4 ? 11 : 5;
  setcolor(highlight);
  int marks = 0;
  for (int k = 0; text[k]; k++) {
    if (text[k] != '@') continue;
    // A trailing "@" has nothing after it to highlight.
    if (text[k + 1]) {
      char letter[2] = {text[k + 1], 0};
      outtextxy(x + 8 * (k - marks), y, letter);
    }
    marks++;
  }
  setcolor(colour);
}

void Draw3dFrame(int sunken, int x1, int y1, int x2, int y2) {
  const int light = 3, dark = 1;
  setcolor(sunken ? dark : light);
  line(x1, y1, x2, y1);
  line(x1, y1, x1, y2);
  setcolor(sunken ? light : dark);
  line(x2, y1 + 1, x2, y2);
  line(x1 + 1, y2, x2, y2);
}

void DrawTextArea(const char* text, int x, int y, int columns, int capacity, int colour) {
  if (columns <= 0) return;
  if (columns > 199) columns = 199;
  setfillstyle(SOLID_FILL, UI_BLACK);
  setcolor(colour);
  int n = static_cast<int>(strlen(text));
  char row[200];
  for (int r = 0; r * columns < capacity; r++) {
    bar(x - 1, y + 8 * r, x + 8 * columns, y + 8 * r + 8);
    // A row is drawn only while it starts inside the text: past the end the
    // buffer may still hold bytes of an older, longer text.
    if (r * columns <= n) {
      int count = n - r * columns;
      if (count > columns) count = columns;
      memcpy(row, text + r * columns, count);
      row[count] = 0;
      outtextxy(x, y + 8 * r, row);
    }
  }
}
