// Test fixtures: a PNG snapshot of the headless editor's screen (the
// script's "snapshot" step), read back and asked about at the screen's own
// coordinates: a pixel's palette colour, text in the 8 x 8 font.
#pragma once
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bgi/font.h"

namespace snap {

struct Rgb {
  int r, g, b;
};

// The palette in the VGA's 0 ... 63 scale, as the main screen sets it up.
const Rgb kColour[16] = {
    {0, 0, 0},    {20, 20, 20}, {40, 40, 40}, {60, 60, 60}, {0, 0, 40},  {40, 0, 0},
    {0, 40, 0},   {0, 49, 0},   {57, 52, 0},  {63, 33, 0},  {63, 0, 0},  {0, 0, 55},
    {60, 60, 60}, {63, 60, 0},  {63, 60, 0},  {63, 63, 63},
};

class Image {
 public:
  bool Load(const std::string& path) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGB;
    w_ = (int)img.width;
    h_ = (int)img.height;
    px_.resize(PNG_IMAGE_SIZE(img));
    bool ok = png_image_finish_read(&img, nullptr, px_.data(), 0, nullptr) != 0;
    png_image_free(&img);
    return ok;
  }
  Rgb At(int x, int y) const {
    const unsigned char* p = &px_[(size_t)(y * w_ + x) * 3];
    return {p[0], p[1], p[2]};
  }
  // Whether (x, y) shows palette colour c (8-bit channels from 6-bit ones).
  bool Is(int x, int y, int c) const {
    Rgb v = At(x, y), e = kColour[c];
    auto near = [](int got, int six) { return std::abs(got - six * 255 / 63) <= 4; };
    return near(v.r, e.r) && near(v.g, e.g) && near(v.b, e.b);
  }
  bool SameRect(int x1, int y1, int x2, int y2, int dx, int dy) const {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) {
        Rgb a = At(x, y), b = At(x + dx, y + dy);
        if (a.r != b.r || a.g != b.g || a.b != b.b) return false;
      }
    return true;
  }
  int Count(int x1, int y1, int x2, int y2, int c) const {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += Is(x, y, c);
    return n;
  }
  // Whether text in the 8 x 8 font stands at (x, y) in colour c: its glyph
  // pixels in c, the rest of each cell not.
  bool Text(int x, int y, const std::string& text, int c) const {
    for (size_t i = 0; i < text.size(); ++i) {
      const uint8_t* g = machine::FontGlyph((unsigned char)text[i]);
      for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b)
          if ((((g[r] >> (7 - b)) & 1) != 0) != Is(x + (int)i * 8 + b, y + r, c)) return false;
    }
    return true;
  }
  int w() const { return w_; }
  int h() const { return h_; }

 private:
  int w_ = 0, h_ = 0;
  std::vector<unsigned char> px_;
};

}  // namespace snap
