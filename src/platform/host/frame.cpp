#include "platform/host/frame.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/bgi/display.h"
#include "platform/console/console_screen.h"

namespace machine {

FrameState CurrentFrame() {
  FrameState f;
  f.graphics = GraphicsActive();
  f.w = kScreenWidth;
  f.h = kScreenHeight;
  // Both screens fill the same 640 x 480 picture; the flag tells their
  // generations apart when one gives way to the other.
  f.generation = f.graphics ? DisplayGeneration() : ConsoleGeneration();
  return f;
}

void RenderFrame(std::vector<uint32_t>* rgb, FrameState* state) {
  *state = CurrentFrame();
  rgb->resize(size_t(state->w) * state->h);
  if (state->graphics) RenderRgb(rgb->data());
  else ConsoleRenderRgb(rgb->data());
}

namespace {

// libpng reports errors by longjmp: nothing here lives across it but what was
// made before the setjmp, and the caller frees the structures.
bool WritePngRows(png_structp png, png_infop info, FILE* out, const uint32_t* rgb, int w, int h,
                  png_byte* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, out);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = rgb[size_t(y) * w + x];
      row[size_t(x) * 3] = static_cast<png_byte>(p >> 16);
      row[size_t(x) * 3 + 1] = static_cast<png_byte>(p >> 8);
      row[size_t(x) * 3 + 2] = static_cast<png_byte>(p);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool WriteRgbPng(const std::string& path, const uint32_t* rgb, int w, int h, std::string* why) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    *why = std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(size_t(w) * 3);
  bool ok = png && info && WritePngRows(png, info, out, rgb, w, h, row.data());
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (std::fclose(out) != 0) ok = false;
  if (!ok) *why = "write error";
  return ok;
}

bool SaveSnapshotPng(const std::string& path, std::string* why) {
  std::vector<uint32_t> rgb;
  FrameState f;
  RenderFrame(&rgb, &f);
  return WriteRgbPng(path, rgb.data(), f.w, f.h, why);
}

}  // namespace machine
