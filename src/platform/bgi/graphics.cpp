// The BGI graphics library with its EGA/VGA driver: 640 x 480 in 16 colours.
// Everything clips to the screen, as the library's full-screen viewport does:
// the editor's windows may hang off an edge (a wide message box starts at
// x -8) and nothing outside the framebuffer is ever read or written.
#include "platform/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/bgi/font.h"
#include "platform/bgi/vga.h"

namespace {

using machine::kScreenHeight;
using machine::kScreenWidth;
using machine::TheVga;
using machine::VgaChanged;

constexpr int kMaxX = kScreenWidth - 1;
constexpr int kMaxY = kScreenHeight - 1;
// getimage's header: width - 1 and height - 1 as little-endian words.
constexpr unsigned kImageHeaderBytes = 4;

struct Library {
  int error = grOk;
  bool driver_registered = false;
  uint8_t colour = 15;
  int fill_pattern = SOLID_FILL;
  uint8_t fill_colour = 15;
  int write_mode = COPY_PUT;
  int cp_x = 0, cp_y = 0;
  int text_size = 1;
  int text_direction = HORIZ_DIR;
};

Library lib;

bool Ready() {
  if (TheVga().graphics) return true;
  lib.error = grNoInitGraph;
  return false;
}

inline uint8_t* Row(int y) { return TheVga().pixels[y]; }

// The colour a fill paints: EMPTY_FILL is the background (colour 0); the
// library's patterned fills are painted solid, the editor uses none of them.
uint8_t FillColour() { return lib.fill_pattern == EMPTY_FILL ? 0 : lib.fill_colour; }

// A horizontal run of pixels x0..x1 (any order) on row y, clipped.
void Span(long long x0, long long x1, long long y, uint8_t c, bool xor_mode) {
  if (y < 0 || y > kMaxY) return;
  if (x0 > x1) std::swap(x0, x1);
  if (x1 < 0 || x0 > kMaxX) return;
  const int a = static_cast<int>(std::max(0LL, x0));
  const int b = static_cast<int>(std::min<long long>(kMaxX, x1));
  uint8_t* row = Row(static_cast<int>(y));
  if (xor_mode) {
    for (int x = a; x <= b; ++x) row[x] ^= c;
  } else {
    std::memset(row + a, c, static_cast<size_t>(b - a + 1));
  }
}

void VSpan(long long x, long long y0, long long y1, uint8_t c, bool xor_mode) {
  if (x < 0 || x > kMaxX) return;
  if (y0 > y1) std::swap(y0, y1);
  if (y1 < 0 || y0 > kMaxY) return;
  const int a = static_cast<int>(std::max(0LL, y0));
  const int b = static_cast<int>(std::min<long long>(kMaxY, y1));
  for (int y = a; y <= b; ++y) {
    uint8_t& p = Row(y)[x];
    p = xor_mode ? static_cast<uint8_t>(p ^ c) : c;
  }
}

// The minor-axis offset at step t of a line whose major axis runs n steps
// while the minor one runs m (m <= n): t * m / n rounded half up, which is
// what Bresenham's error term gives. Unsigned 64-bit keeps t * m exact for
// any pair of int coordinates.
inline uint64_t MinorAt(uint64_t t, uint64_t m, uint64_t n) {
  const uint64_t p = t * m;
  const uint64_t q = p / n, r = p % n;
  return 2 * r >= n ? q + 1 : q;
}

// A one-pixel line with both end points. Only the steps that land on the
// screen are visited, so a line from far off the screen costs no more than
// its visible part, and every pixel is the one the unclipped line would set.
void Line(int x1, int y1, int x2, int y2, uint8_t c, bool xor_mode) {
  const long long dx = static_cast<long long>(x2) - x1, dy = static_cast<long long>(y2) - y1;
  const bool x_major = std::llabs(dx) >= std::llabs(dy);
  // Work in (major, minor) coordinates.
  const long long a0 = x_major ? x1 : y1, b0 = x_major ? y1 : x1;
  const long long da = x_major ? dx : dy, db = x_major ? dy : dx;
  const long long amax = x_major ? kMaxX : kMaxY, bmax = x_major ? kMaxY : kMaxX;
  const uint64_t n = static_cast<uint64_t>(std::llabs(da)), m = static_cast<uint64_t>(std::llabs(db));
  const int sa = da < 0 ? -1 : 1, sb = db < 0 ? -1 : 1;
  if (n == 0) {
    if (x1 >= 0 && x1 <= kMaxX && y1 >= 0 && y1 <= kMaxY) {
      uint8_t& p = Row(y1)[x1];
      p = xor_mode ? static_cast<uint8_t>(p ^ c) : c;
    }
    return;
  }
  // Steps whose major coordinate is on the screen.
  long long lo = sa > 0 ? -a0 : a0 - amax;
  long long hi = sa > 0 ? amax - a0 : a0;
  lo = std::max(lo, 0LL);
  hi = std::min(hi, static_cast<long long>(n));
  if (lo > hi) return;
  // The minor offset grows with t; keep the steps where b0 + sb * offset is on the screen.
  const long long off_lo = sb > 0 ? -b0 : b0 - bmax;
  const long long off_hi = sb > 0 ? bmax - b0 : b0;
  if (off_hi < 0) return;
  auto offset = [&](long long t) { return static_cast<long long>(MinorAt(static_cast<uint64_t>(t), m, n)); };
  if (offset(lo) < off_lo) {  // first step with offset >= off_lo
    long long l = lo, h = hi + 1;
    while (l < h) {
      const long long mid = l + (h - l) / 2;
      if (offset(mid) >= off_lo) h = mid; else l = mid + 1;
    }
    lo = l;
  }
  if (lo > hi) return;
  if (offset(hi) > off_hi) {  // last step with offset <= off_hi
    long long l = lo - 1, h = hi;
    while (l < h) {
      const long long mid = l + (h - l + 1) / 2;
      if (offset(mid) <= off_hi) l = mid; else h = mid - 1;
    }
    hi = l;
  }
  for (long long t = lo; t <= hi; ++t) {
    const long long a = a0 + sa * t, b = b0 + sb * offset(t);
    const int x = static_cast<int>(x_major ? a : b), y = static_cast<int>(x_major ? b : a);
    uint8_t& p = Row(y)[x];
    p = xor_mode ? static_cast<uint8_t>(p ^ c) : c;
  }
}

void Outline(int left, int top, int right, int bottom, uint8_t c, bool xor_mode) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Each pixel once, so that XOR drawing keeps its corners.
  Span(left, right, top, c, xor_mode);
  if (bottom != top) Span(left, right, bottom, c, xor_mode);
  if (bottom - top > 1) {
    VSpan(left, top + 1LL, bottom - 1LL, c, xor_mode);
    if (right != left) VSpan(right, top + 1LL, bottom - 1LL, c, xor_mode);
  }
}

}  // namespace

void machine::GraphicsLibraryReset() { lib = Library{}; }

void EGAVGA_driver_far() {}

int registerfarbgidriver(void (*driver)()) {
  if (driver != &EGAVGA_driver_far) {
    lib.error = grInvalidDriver;
    return grInvalidDriver;
  }
  lib.driver_registered = true;
  return VGA;
}

void initgraph(int* graphdriver, int* graphmode, const char*) {
  if (!graphdriver || !graphmode) {
    lib.error = grError;
    return;
  }
  int driver = *graphdriver, mode = *graphmode;
  if (driver == DETECT) {
    driver = VGA;
    mode = VGAHI;
  }
  // The linked-in driver serves every call; the path is never searched.
  // Only the mode the editor uses is built: VGALO and VGAMED are refused.
  if (driver != VGA) lib.error = grInvalidDriver;
  else if (mode != VGAHI) lib.error = grInvalidMode;
  else lib.error = grOk;
  if (lib.error != grOk) {
    *graphdriver = lib.error;
    return;
  }
  *graphdriver = VGA;
  *graphmode = VGAHI;
  const bool registered = lib.driver_registered;
  lib = Library{};
  lib.driver_registered = registered;
  machine::Vga& v = TheVga();
  std::memset(v.pixels, 0, sizeof v.pixels);
  machine::VgaLoadModeColours();
  v.graphics = true;
  VgaChanged();
}

void closegraph() {
  TheVga().graphics = false;
  VgaChanged();
}

int graphresult() {
  const int e = lib.error;
  lib.error = grOk;
  return e;
}

const char* grapherrormsg(int errorcode) {
  switch (errorcode) {
    case grOk: return "No error";
    case grNoInitGraph: return "Graphics not initialised (call initgraph)";
    case grNotDetected: return "No graphics hardware found";
    case grFileNotFound: return "Graphics driver file not found";
    case grInvalidDriver: return "Not a valid graphics driver";
    case grNoLoadMem: return "Not enough memory to load the driver";
    case grNoScanMem: return "Out of memory in scan fill";
    case grNoFloodMem: return "Out of memory in flood fill";
    case grFontNotFound: return "Font file not found";
    case grNoFontMem: return "Not enough memory to load the font";
    case grInvalidMode: return "Graphics mode not supported by the driver";
    case grError: return "Graphics error";
    case grIOerror: return "Graphics input/output error";
    case grInvalidFont: return "Not a valid font file";
    case grInvalidFontNum: return "Not a valid font number";
    case grInvalidVersion: return "Driver or font of the wrong version";
    default: break;
  }
  static char text[40];
  std::snprintf(text, sizeof text, "Graphics error #%d", errorcode);
  return text;
}

int getmaxx() { return kMaxX; }
int getmaxy() { return kMaxY; }

void setcolor(int colour) { lib.colour = static_cast<uint8_t>(colour & 15); }
int getcolor() { return lib.colour; }

void setfillstyle(int pattern, int colour) {
  if (pattern < EMPTY_FILL || pattern > 12) {  // 12 is the user-defined pattern
    lib.error = grError;
    return;
  }
  lib.fill_pattern = pattern;
  lib.fill_colour = static_cast<uint8_t>(colour & 15);
}

void setwritemode(int mode) {
  if (mode == COPY_PUT || mode == XOR_PUT) lib.write_mode = mode;
}

void getpalette(palettetype* palette) {
  if (!palette) return;
  palette->size = MAXCOLORS + 1;
  for (int i = 0; i <= MAXCOLORS; ++i) palette->colors[i] = static_cast<signed char>(TheVga().palette[i]);
}

void setrgbpalette(int colournum, int red, int green, int blue) {
  if (colournum < 0 || colournum > 255) {
    lib.error = grError;
    return;
  }
  // The DAC keeps six bits of each.
  uint8_t* d = TheVga().dac[colournum];
  d[0] = static_cast<uint8_t>(red & 63);
  d[1] = static_cast<uint8_t>(green & 63);
  d[2] = static_cast<uint8_t>(blue & 63);
  VgaChanged();
}

void putpixel(int x, int y, int colour) {
  if (!Ready()) return;
  if (x < 0 || x > kMaxX || y < 0 || y > kMaxY) return;
  Row(y)[x] = static_cast<uint8_t>(colour & 15);
  VgaChanged();
}

unsigned getpixel(int x, int y) {
  if (!Ready()) return 0;
  if (x < 0 || x > kMaxX || y < 0 || y > kMaxY) return 0;
  return Row(y)[x];
}

void line(int x1, int y1, int x2, int y2) {
  if (!Ready()) return;
  Line(x1, y1, x2, y2, lib.colour, lib.write_mode == XOR_PUT);
  VgaChanged();
}

void moveto(int x, int y) {
  lib.cp_x = x;
  lib.cp_y = y;
}

void lineto(int x, int y) {
  if (!Ready()) return;
  Line(lib.cp_x, lib.cp_y, x, y, lib.colour, lib.write_mode == XOR_PUT);
  lib.cp_x = x;
  lib.cp_y = y;
  VgaChanged();
}

void rectangle(int left, int top, int right, int bottom) {
  if (!Ready()) return;
  Outline(left, top, right, bottom, lib.colour, lib.write_mode == XOR_PUT);
  VgaChanged();
}

void bar(int left, int top, int right, int bottom) {
  if (!Ready()) return;
  if (top > bottom) std::swap(top, bottom);
  const uint8_t c = FillColour();
  const int y0 = std::max(top, 0), y1 = std::min(bottom, kMaxY);
  for (int y = y0; y <= y1; ++y) Span(left, right, y, c, false);
  VgaChanged();
}

void fillpoly(int numpoints, const int* p) {
  if (!Ready()) return;
  if (numpoints < 1 || !p) return;
  // The inside: on each row, the spans between pairs of edge crossings, an
  // edge counting from its upper end up to (not including) its lower end so
  // that a shared vertex is crossed once.
  int ymin = p[1], ymax = p[1];
  for (int i = 1; i < numpoints; ++i) {
    ymin = std::min(ymin, p[2 * i + 1]);
    ymax = std::max(ymax, p[2 * i + 1]);
  }
  const uint8_t fill = FillColour();
  std::vector<double> xs;
  for (int y = std::max(ymin, 0); y <= std::min(ymax, kMaxY); ++y) {
    xs.clear();
    for (int i = 0; i < numpoints; ++i) {
      const int j = (i + 1) % numpoints;
      double xa = p[2 * i], ya = p[2 * i + 1], xb = p[2 * j], yb = p[2 * j + 1];
      if (ya == yb) continue;
      if (ya > yb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
      }
      if (y < ya || y >= yb) continue;
      xs.push_back(xa + (y - ya) * (xb - xa) / (yb - ya));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      const double l = std::ceil(xs[k]), r = std::floor(xs[k + 1]);
      if (l <= r) Span(static_cast<long long>(l), static_cast<long long>(r), y, fill, false);
    }
  }
  // The outline over it, closed back to the first point.
  for (int i = 0; i < numpoints; ++i) {
    const int j = (i + 1) % numpoints;
    Line(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1], lib.colour, false);
  }
  VgaChanged();
}

void fillellipse(int x, int y, int xradius, int yradius) {
  if (!Ready()) return;
  const long long rx = std::llabs(static_cast<long long>(xradius));
  const long long ry = std::llabs(static_cast<long long>(yradius));
  // Half the width of row d (0..ry) from the centre; -1 beyond the top. A
  // pixel belongs to the ellipse when its centre lies within half a pixel of
  // the radii, which gives small ellipses flat tops instead of a single pip
  // and keeps the four extreme points (x +- rx, y) and (x, y +- ry).
  auto half = [rx, ry](long long d) -> long long {
    if (d > ry) return -1;
    const double f = static_cast<double>(d) / (static_cast<double>(ry) + 0.5);
    return static_cast<long long>(std::floor((static_cast<double>(rx) + 0.5) * std::sqrt(1.0 - f * f)));
  };
  const uint8_t fill = FillColour();
  const long long cy = y, cx = x;
  const long long d_first = std::max(-ry, -cy), d_last = std::min(ry, kMaxY - cy);
  for (long long d = d_first; d <= d_last; ++d) {
    const long long ad = d < 0 ? -d : d;
    const long long w = half(ad);
    // The outline covers what the next row out does not, so it stays
    // connected where the curve runs flat.
    const long long inner = std::min(w, half(ad + 1) + 1);
    const long long row = cy + d;
    if (inner > 0) Span(cx - inner + 1, cx + inner - 1, row, fill, false);
    Span(cx - w, cx - inner, row, lib.colour, false);
    Span(cx + inner, cx + w, row, lib.colour, false);
  }
  VgaChanged();
}

void settextstyle(int font, int direction, int charsize) {
  if (font != DEFAULT_FONT) {  // the stroked fonts are not linked in
    lib.error = grFontNotFound;
    return;
  }
  // Text is always drawn across: the editor writes nothing upwards.
  lib.text_direction = direction;
  lib.text_size = charsize < 1 ? 1 : charsize > 10 ? 10 : charsize;
}

void outtextxy(int x, int y, const char* text) {
  if (!Ready() || !text) return;
  const int s = lib.text_size;
  const uint8_t c = lib.colour;
  long long cell_x = x;
  for (const char* t = text; *t; ++t, cell_x += 8LL * s) {
    if (cell_x > kMaxX) break;
    if (cell_x + 8LL * s <= 0) continue;
    const uint8_t* g = machine::FontGlyph(static_cast<unsigned char>(*t));
    for (int r = 0; r < 8; ++r) {
      if (!g[r]) continue;
      for (int b = 0; b < 8; ++b) {
        if (!(g[r] & (0x80 >> b))) continue;
        const long long px = cell_x + static_cast<long long>(b) * s;
        const long long py = static_cast<long long>(y) + static_cast<long long>(r) * s;
        for (int k = 0; k < s; ++k) Span(px, px + s - 1, py + k, c, false);
      }
    }
  }
  VgaChanged();
}

int textwidth(const char* text) {
  return text ? static_cast<int>(std::strlen(text)) * 8 * lib.text_size : 0;
}

int textheight(const char*) { return 8 * lib.text_size; }

namespace {

// Width and height of a rectangle given by any two opposite corners.
void Extent(int left, int top, int right, int bottom, unsigned long long* w, unsigned long long* h) {
  *w = static_cast<unsigned long long>(std::llabs(static_cast<long long>(right) - left)) + 1;
  *h = static_cast<unsigned long long>(std::llabs(static_cast<long long>(bottom) - top)) + 1;
}

// Four planes of ceil(w / 8) bytes a row, as the planar memory holds them.
unsigned long long ImageBytes(unsigned long long w, unsigned long long h) {
  return kImageHeaderBytes + 4 * ((w + 7) / 8) * h;
}

}  // namespace

unsigned imagesize(int left, int top, int right, int bottom) {
  unsigned long long w, h;
  Extent(left, top, right, bottom, &w, &h);
  const unsigned long long bytes = ImageBytes(w, h);
  return bytes >= 0xFFFF ? 0xFFFFu : static_cast<unsigned>(bytes);
}

void getimage(int left, int top, int right, int bottom, void* bitmap) {
  if (!Ready() || !bitmap) return;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  unsigned long long w, h;
  Extent(left, top, right, bottom, &w, &h);
  // A buffer is one 64 KB segment, and a caller of imagesize got 0xFFFF for
  // a rectangle that does not fit: keep to those bytes, saving the top rows
  // that fit (or, past 16 376 pixels across, the left part of one row).
  if (ImageBytes(w, h) >= 0xFFFF) {
    lib.error = grError;
    const unsigned long long room = 0xFFFF - kImageHeaderBytes;
    h = room / (4 * ((w + 7) / 8));
    if (h == 0) {
      h = 1;
      w = room / 4 * 8;
    }
    right = static_cast<int>(left + static_cast<long long>(w) - 1);
    bottom = static_cast<int>(top + static_cast<long long>(h) - 1);
  }
  uint8_t* out = static_cast<uint8_t*>(bitmap);
  const unsigned ww = static_cast<unsigned>(w - 1), hh = static_cast<unsigned>(h - 1);
  out[0] = static_cast<uint8_t>(ww);
  out[1] = static_cast<uint8_t>(ww >> 8);
  out[2] = static_cast<uint8_t>(hh);
  out[3] = static_cast<uint8_t>(hh >> 8);
  const size_t row_bytes = static_cast<size_t>((w + 7) / 8);
  uint8_t* data = out + kImageHeaderBytes;
  // What lies off the screen is stored as colour 0; putimage never writes it back.
  std::memset(data, 0, 4 * row_bytes * static_cast<size_t>(h));
  const int x0 = std::max(left, 0), x1 = std::min(right, kMaxX);
  const int y0 = std::max(top, 0), y1 = std::min(bottom, kMaxY);
  for (int y = y0; y <= y1; ++y) {
    uint8_t* planes = data + 4 * row_bytes * static_cast<size_t>(y - top);
    const uint8_t* src = Row(y);
    for (int x = x0; x <= x1; ++x) {
      const int i = x - left;
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (i & 7));
      const uint8_t c = src[x];
      for (int p = 0; p < 4; ++p)
        if (c & (1 << p)) planes[p * row_bytes + (i >> 3)] |= bit;
    }
  }
}

void putimage(int left, int top, const void* bitmap, int op) {
  if (!Ready() || !bitmap) return;
  const uint8_t* in = static_cast<const uint8_t*>(bitmap);
  const long long w = (in[0] | in[1] << 8) + 1LL, h = (in[2] | in[3] << 8) + 1LL;
  const size_t row_bytes = static_cast<size_t>((w + 7) / 8);
  const uint8_t* data = in + kImageHeaderBytes;
  const long long x0 = std::max<long long>(left, 0), x1 = std::min<long long>(left + w - 1, kMaxX);
  const long long y0 = std::max<long long>(top, 0), y1 = std::min<long long>(top + h - 1, kMaxY);
  for (long long y = y0; y <= y1; ++y) {
    const uint8_t* planes = data + 4 * row_bytes * static_cast<size_t>(y - top);
    uint8_t* dst = Row(static_cast<int>(y));
    for (long long x = x0; x <= x1; ++x) {
      const size_t i = static_cast<size_t>(x - left);
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (i & 7));
      uint8_t c = 0;
      for (int p = 0; p < 4; ++p)
        if (planes[p * row_bytes + (i >> 3)] & bit) c |= static_cast<uint8_t>(1 << p);
      uint8_t& d = dst[x];
      switch (op) {
        case XOR_PUT: d ^= c; break;
        case OR_PUT: d |= c; break;
        case AND_PUT: d &= c; break;
        case NOT_PUT: d = static_cast<uint8_t>(~c & 15); break;
        default: d = c; break;
      }
    }
  }
  VgaChanged();
}
