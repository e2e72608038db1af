// The display side of the VGA: the picture for the host, PNG snapshots, and
// the input status register that programs poll for the retrace.
#include "platform/bgi/display.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/bgi/font.h"
#include "platform/bgi/vga.h"
#include "platform/machine/bus.h"
#include "platform/machine/layers.h"
#include "platform/machine/machine.h"
#include "platform/mouse/mouse_device.h"

namespace machine {

namespace {

Vga vga;

// 640 x 480 at 60 Hz: 525 lines of 31.778 us, 480 of them shown; the
// vertical sync pulse sits 10 lines into the blank and lasts 22 lines
// (about 0.7 ms), and each line's last fifth is its horizontal blank.
constexpr uint64_t kLineNs = 31778;
constexpr uint64_t kLinesPerFrame = 525;
constexpr uint64_t kFrameNs = kLineNs * kLinesPerFrame;
constexpr uint64_t kVisibleLines = 480;
constexpr uint64_t kSyncFirstLine = 490, kSyncLines = 22;
constexpr uint64_t kLineVisibleNs = kLineNs * 640 / 800;

// Microseconds from now_us until bit 3 of the status changes (the retrace
// begins or ends), rounded up.
uint64_t UsToRetraceEdge(uint64_t now_us) {
  const uint64_t in_frame = now_us * 1000 % kFrameNs;
  const uint64_t begin = kSyncFirstLine * kLineNs, end = (kSyncFirstLine + kSyncLines) * kLineNs;
  const uint64_t edge = in_frame < begin ? begin : in_frame < end ? end : kFrameNs + begin;
  return (edge - in_frame + 999) / 1000;
}

// Two reads this close together with the same retrace bit are a program
// spinning on it.
constexpr uint64_t kSpinGapUs = 200;

class InputStatusPort : public PortDevice {
 public:
  uint8_t In8(uint16_t) override {
    HostPoll(PollKind::Retrace);
    uint64_t now = NowUs();
    uint8_t status = VgaInputStatus(now);
    // Live, a program spinning on the retrace bit would see nothing else
    // until it changes: the host sleeps until then instead, and the read
    // that ends the spin gives what it would have given at that moment
    // (a sleep that ends late must not miss a retrace of 0.7 ms). Headless
    // the spin runs on virtual time as it is.
    if (!IsVirtualClock() && now - last_read_us_ < kSpinGapUs && ((status ^ last_status_) & 8) == 0) {
      const uint64_t edge_us = now + UsToRetraceEdge(now);
      IdleWait(edge_us - now);
      HostPoll(PollKind::Retrace);
      now = NowUs();
      status = VgaInputStatus(edge_us);
    }
    last_read_us_ = now;
    last_status_ = status;
    return status;
  }
  void Out8(uint16_t, uint8_t) override {}  // feature control: nothing to feed
  void Reset() { last_read_us_ = UINT64_MAX / 2; }

 private:
  uint64_t last_read_us_ = UINT64_MAX / 2;
  uint8_t last_status_ = 0;
};

InputStatusPort status_port;

inline uint32_t Xrgb(const uint8_t* dac) {
  // 6-bit DAC levels to 8 bits, with 63 reaching 255.
  auto up = [](uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
  return up(dac[0]) << 16 | up(dac[1]) << 8 | up(dac[2]);
}

}  // namespace

Vga& TheVga() { return vga; }

uint8_t VgaInputStatus(uint64_t now_us) {
  const uint64_t in_frame = now_us * 1000 % kFrameNs;
  const uint64_t line = in_frame / kLineNs;
  const uint64_t in_line = in_frame % kLineNs;
  uint8_t status = 0;
  if (line >= kVisibleLines || in_line >= kLineVisibleNs) status |= 0x01;
  if (line >= kSyncFirstLine && line < kSyncFirstLine + kSyncLines) status |= 0x08;
  return status;
}

void DisplayInit(const MachineOptions&) {
  std::memset(vga.pixels, 0, sizeof vga.pixels);
  VgaLoadPowerOnDac();
  vga.graphics = false;
  GraphicsLibraryReset();
  VgaChanged();
  status_port.Reset();
  Bus().Claim(0x3DA, 1, &status_port);
}

bool GraphicsActive() { return vga.graphics; }

uint64_t DisplayGeneration() { return vga.generation + MouseGeneration(); }

namespace {

void ColourTable(uint32_t* lut) {
  for (int i = 0; i < 16; ++i) lut[i] = Xrgb(vga.dac[vga.palette[i]]);
}

// The driver's cursor over the columns x0..x1 and rows y0..y1 of out: per
// pixel the screen's colour number is ANDed with the screen mask and XORed
// with the cursor mask, on all four planes.
void CompositeCursor(const MouseCursorPicture& cur, const uint32_t* lut, uint32_t* out, int x0, int x1, int y0,
                     int y1) {
  if (!cur.visible) return;
  const int left = cur.x_px - cur.hot_x, top = cur.y_px - cur.hot_y;
  for (int row = 0; row < 16; ++row) {
    const int y = top + row;
    if (y < y0 || y > y1) continue;
    for (int col = 0; col < 16; ++col) {
      const int x = left + col;
      if (x < x0 || x > x1) continue;
      const uint16_t bit = static_cast<uint16_t>(0x8000 >> col);
      uint8_t c = vga.pixels[y][x] & 15;
      if (!(cur.screen_mask[row] & bit)) c = 0;
      if (cur.cursor_mask[row] & bit) c ^= 15;
      out[y * kScreenWidth + x] = lut[c];
    }
  }
}

// What RenderRgbChanges last converted: the picture memory, the colours and
// the cursor.
struct Shown {
  uint8_t pixels[kScreenHeight][kScreenWidth];
  uint32_t lut[16];
  MouseCursorPicture cursor;
};
Shown* shown = nullptr;

constexpr int kBandRows = 16;

bool SameCursor(const MouseCursorPicture& a, const MouseCursorPicture& b) {
  if (a.visible != b.visible) return false;
  if (!a.visible) return true;
  return a.x_px == b.x_px && a.y_px == b.y_px && a.hot_x == b.hot_x && a.hot_y == b.hot_y &&
         std::memcmp(a.screen_mask, b.screen_mask, sizeof a.screen_mask) == 0 &&
         std::memcmp(a.cursor_mask, b.cursor_mask, sizeof a.cursor_mask) == 0;
}

// Widens [*x0, *x1] by the cursor's columns where its 16 rows meet rows y0..y1.
void AddCursorColumns(const MouseCursorPicture& cur, int y0, int y1, int* x0, int* x1) {
  if (!cur.visible) return;
  const int left = cur.x_px - cur.hot_x, top = cur.y_px - cur.hot_y;
  if (top + 15 < y0 || top > y1) return;
  const int a = left < 0 ? 0 : left, b = left + 15 >= kScreenWidth ? kScreenWidth - 1 : left + 15;
  if (a > b) return;
  if (a < *x0) *x0 = a;
  if (b > *x1) *x1 = b;
}

// The first and last column in which two rows differ, eight at a time;
// false when they are the same.
bool ChangedColumns(const uint8_t* now, const uint8_t* was, int* first, int* last) {
  static_assert(kScreenWidth % 8 == 0 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  constexpr int kWords = kScreenWidth / 8;
  auto word = [](const uint8_t* p, int i) {
    uint64_t w;
    std::memcpy(&w, p + 8 * i, 8);
    return w;
  };
  int i = 0;
  uint64_t d = 0;
  for (; i < kWords; ++i)
    if ((d = word(now, i) ^ word(was, i)) != 0) break;
  if (i == kWords) return false;
  // Little-endian: the lowest differing byte is the leftmost pixel.
  *first = 8 * i + __builtin_ctzll(d) / 8;
  int j = kWords - 1;
  for (; (d = word(now, j) ^ word(was, j)) == 0; --j) {
  }
  *last = 8 * j + 7 - __builtin_clzll(d) / 8;
  return true;
}

}  // namespace

void RenderRgb(uint32_t* out) {
  uint32_t lut[16];
  ColourTable(lut);
  const uint8_t* src = &vga.pixels[0][0];
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) out[i] = lut[src[i] & 15];
  MouseCursorPicture cur;
  MouseCursor(&cur);
  CompositeCursor(cur, lut, out, 0, kScreenWidth - 1, 0, kScreenHeight - 1);
}

int RenderRgbChanges(uint32_t* out, bool full, PictureRect* rects, int max) {
  if (!shown) shown = new Shown;
  uint32_t lut[16];
  ColourTable(lut);
  MouseCursorPicture cur;
  MouseCursor(&cur);
  if (full || std::memcmp(lut, shown->lut, sizeof lut) != 0 || max <= 0) {
    RenderRgb(out);
    std::memcpy(shown->pixels, vga.pixels, sizeof vga.pixels);
    std::memcpy(shown->lut, lut, sizeof lut);
    shown->cursor = cur;
    if (max <= 0) return 0;
    rects[0] = PictureRect{0, 0, kScreenWidth, kScreenHeight};
    return 1;
  }
  const bool cursor_changed = !SameCursor(cur, shown->cursor);
  int n = 0;
  for (int y0 = 0; y0 < kScreenHeight; y0 += kBandRows) {
    const int y1 = y0 + kBandRows - 1;
    int x0 = kScreenWidth, x1 = -1;
    for (int y = y0; y <= y1; ++y) {
      const uint8_t* now = vga.pixels[y];
      const uint8_t* was = shown->pixels[y];
      int a, b;
      if (!ChangedColumns(now, was, &a, &b)) continue;
      if (a < x0) x0 = a;
      if (b > x1) x1 = b;
    }
    if (cursor_changed) {
      AddCursorColumns(shown->cursor, y0, y1, &x0, &x1);
      AddCursorColumns(cur, y0, y1, &x0, &x1);
    }
    if (x1 < x0) continue;
    for (int y = y0; y <= y1; ++y) {
      uint32_t* row = out + y * kScreenWidth;
      for (int x = x0; x <= x1; ++x) row[x] = lut[vga.pixels[y][x] & 15];
      std::memcpy(&shown->pixels[y][x0], &vga.pixels[y][x0], size_t(x1 - x0 + 1));
    }
    // Outside the band's columns the cursor's pixels stand: neither its
    // picture nor the picture memory under it changed there.
    CompositeCursor(cur, lut, out, x0, x1, y0, y1);
    PictureRect* last = n > 0 ? &rects[n - 1] : nullptr;
    if (last && last->x == x0 && last->w == x1 - x0 + 1 && last->y + last->h == y0) {
      last->h += kBandRows;
    } else if (n < max) {
      rects[n++] = PictureRect{x0, y0, x1 - x0 + 1, kBandRows};
    } else {
      // Out of rectangles: the last one grows to cover this band as well.
      const int left = last->x < x0 ? last->x : x0;
      const int right = last->x + last->w - 1 > x1 ? last->x + last->w - 1 : x1;
      last->x = left;
      last->w = right - left + 1;
      last->h = y1 + 1 - last->y;
    }
  }
  shown->cursor = cur;
  return n;
}

namespace {

// libpng reports errors by longjmp; nothing with a destructor lives in here.
bool WritePng(png_structp png, png_infop info, FILE* f, const uint32_t* rgb, png_byte* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const uint32_t p = rgb[y * kScreenWidth + x];
      row[x * 3] = static_cast<png_byte>(p >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(p >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(p);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool SaveScreenPng(const char* path) {
  std::vector<uint32_t> rgb(static_cast<size_t>(kScreenWidth) * kScreenHeight);
  RenderRgb(rgb.data());
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(static_cast<size_t>(kScreenWidth) * 3);
  bool ok = png && info && WritePng(png, info, f, rgb.data(), row.data());
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

void GraphicsDrawCell(int x_px, int y_px, unsigned char c, int fg, int bg) {
  const uint8_t* g = FontGlyph(c);
  for (int r = 0; r < 8; ++r) {
    const int y = y_px + r;
    if (y < 0 || y >= kScreenHeight) continue;
    for (int b = 0; b < 8; ++b) {
      const int x = x_px + b;
      if (x < 0 || x >= kScreenWidth) continue;
      if (g[r] & (0x80 >> b)) vga.pixels[y][x] = static_cast<uint8_t>(fg & 15);
      else if (bg >= 0) vga.pixels[y][x] = static_cast<uint8_t>(bg & 15);
    }
  }
  VgaChanged();
}

}  // namespace machine
