// The display side of the VGA: the picture for the host, PNG snapshots, and
// the input status register that programs poll for the retrace.
#include "platform/bgi/display.h"

#include <png.h>

#include <algorithm>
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
    // that ends the spin sees the bit as it was just after the edge. The
    // host may wake late, or spend longer than a whole retrace on the
    // events that fell due meanwhile; the status at the moment it woke
    // could then show the bit unchanged again, and a program waiting for
    // the retrace would wait for ever. Headless the spin runs on virtual
    // time as it is.
    if (!IsVirtualClock() && now - last_read_us_ < kSpinGapUs && ((status ^ last_status_) & 8) == 0) {
      const uint64_t edge = now + UsToRetraceEdge(now);
      IdleWait(edge - now);
      HostPoll(PollKind::Retrace);
      now = NowUs();
      status = VgaInputStatus(std::min(now, edge));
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

void RenderRgb(uint32_t* out) {
  uint32_t lut[16];
  for (int i = 0; i < 16; ++i) lut[i] = Xrgb(vga.dac[vga.palette[i]]);
  const uint8_t* src = &vga.pixels[0][0];
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) out[i] = lut[src[i] & 15];

  // The driver's cursor: per pixel the screen's colour number is ANDed with
  // the screen mask and XORed with the cursor mask, on all four planes.
  MouseCursorPicture cur;
  MouseCursor(&cur);
  if (!cur.visible) return;
  const int left = cur.x_px - cur.hot_x, top = cur.y_px - cur.hot_y;
  for (int row = 0; row < 16; ++row) {
    const int y = top + row;
    if (y < 0 || y >= kScreenHeight) continue;
    for (int col = 0; col < 16; ++col) {
      const int x = left + col;
      if (x < 0 || x >= kScreenWidth) continue;
      const uint16_t bit = static_cast<uint16_t>(0x8000 >> col);
      uint8_t c = vga.pixels[y][x] & 15;
      if (!(cur.screen_mask[row] & bit)) c = 0;
      if (cur.cursor_mask[row] & bit) c ^= 15;
      out[y * kScreenWidth + x] = lut[c];
    }
  }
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
