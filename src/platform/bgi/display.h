// The VGA picture as the host sees it: the framebuffer of 4-bit pixels, the
// 16-entry palette naming DAC registers, and the mouse cursor composited on
// top. The editor's thread draws; the host calls these on the same thread.
#pragma once
#include <cstdint>

namespace machine {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Between initgraph and closegraph. When false the host shows the text console.
bool GraphicsActive();
// Bumps on every change of pixels, palette or the cursor's picture (shape,
// position, visibility), so the host presents only when something changed.
uint64_t DisplayGeneration();
// The picture as 0x00RRGGBB, kScreenWidth * kScreenHeight pixels, row by row,
// palette applied and the mouse cursor composited as the window shows it.
void RenderRgb(uint32_t* out_xrgb);
// RenderRgb for a picture shown before: out holds what the previous call
// (or a call with full) left there, and only what differs from it since is
// converted again. The changed area goes to rects, at most max of them (a
// band of rows each, bands of the same columns joined); the count is
// returned, 0 when nothing visible changed. full converts everything and
// gives one rectangle, the whole picture.
struct PictureRect {
  int x, y, w, h;
};
int RenderRgbChanges(uint32_t* out_xrgb, bool full, PictureRect* rects, int max);
// The same picture written as a PNG file; false when the file cannot be written.
bool SaveScreenPng(const char* path);

// A character cell drawn straight into the picture, as the BIOS writes text
// over the graphics screen: the glyph's set pixels in fg, the others in bg
// (bg < 0 leaves them). For the console's output while graphics are open.
void GraphicsDrawCell(int x_px, int y_px, unsigned char c, int fg, int bg);

}  // namespace machine
