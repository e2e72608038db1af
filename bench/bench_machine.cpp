// The machine's two hot paths: a port access through the bus (the card
// driver makes millions), and turning the framebuffer into a presented frame.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bgi/display.h"
#include "platform/graphics.h"
#include "platform/host/presenter.h"
#include "platform/host/viewport.h"
#include "platform/machine/bus.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"

namespace {

void StartHeadless() {
  MachineOptions o;
  o.headless = true;
  o.card = false;
  machine::Start(o);
}

// The smallest real device: one latch that reads back what was written.
class Latch : public machine::PortDevice {
 public:
  uint8_t In8(uint16_t) override { return value; }
  void Out8(uint16_t, uint8_t v) override { value = v; }
  uint8_t value = 0;
};

void BM_PortRoundTripUnclaimed(benchmark::State& state) {
  StartHeadless();
  int v = 0;
  for (auto _ : state) {
    outp(0x3F0, v);
    v += inp(0x3F0);
    benchmark::DoNotOptimize(v);
  }
  state.SetLabel("outp + inp, nothing on the port");
}
BENCHMARK(BM_PortRoundTripUnclaimed);

void BM_PortRoundTripDevice(benchmark::State& state) {
  StartHeadless();
  static Latch latch;
  machine::Bus().Claim(0x3F0, 2, &latch);
  int v = 0;
  for (auto _ : state) {
    outp(0x3F0, v);
    v += inp(0x3F0);
    benchmark::DoNotOptimize(v);
  }
  machine::Bus().Release(0x3F0, 2, &latch);
  state.SetLabel("outp + inp, a one-byte latch");
}
BENCHMARK(BM_PortRoundTripDevice);

void OpenGraphicsWithAPicture() {
  StartHeadless();
  int driver = VGA, mode = VGAHI;
  initgraph(&driver, &mode, "");
  for (int i = 0; i < 16; ++i) {
    setfillstyle(SOLID_FILL, i);
    bar(i * 40, 0, i * 40 + 39, 479);
  }
  setcolor(15);
  outtextxy(10, 10, "Tonekiln frame benchmark");
}

void BM_FrameConversion(benchmark::State& state) {
  OpenGraphicsWithAPicture();
  std::vector<uint32_t> rgb(size_t(machine::kScreenWidth) * machine::kScreenHeight);
  for (auto _ : state) {
    machine::RenderRgb(rgb.data());
    benchmark::DoNotOptimize(rgb.data());
  }
  closegraph();
  state.SetLabel("4-bit framebuffer + palette + cursor -> XRGB");
}
BENCHMARK(BM_FrameConversion)->Unit(benchmark::kMicrosecond);

// Conversion, texture upload, scaled copy and present, as the live window
// does for every changed frame. With a window system: a hidden window and
// the driver's best renderer; without one: SDL's software renderer on an
// offscreen surface. The label says which was measured.
void BM_FrameConvertAndPresent(benchmark::State& state) {
  OpenGraphicsWithAPicture();
  const int scale = static_cast<int>(state.range(0));
  const int w = machine::kScreenWidth * scale, h = machine::kScreenHeight * scale;
  machine::Presenter presenter;
  std::string why, label;
  SDL_Window* window = nullptr;
  SDL_Surface* surface = nullptr;
  bool video = false;
  const bool window_system = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (window_system && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    video = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) {
      window = SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_HIDDEN);
      if (window && presenter.Open(window, false, &why))
        label = std::string("video driver ") + driver + ", renderer " + presenter.RendererName();
    }
  }
  if (label.empty()) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_XRGB8888);
    if (!surface || !presenter.OpenOnSurface(surface, &why)) {
      state.SkipWithError(("no renderer: " + why).c_str());
      return;
    }
    label = std::string("no window system: software renderer on an offscreen surface");
  }
  const machine::Viewport v = machine::FitViewport(w, h, w, h, machine::kScreenWidth, machine::kScreenHeight);
  std::vector<uint32_t> rgb(size_t(machine::kScreenWidth) * machine::kScreenHeight);
  for (auto _ : state) {
    machine::RenderRgb(rgb.data());
    presenter.Present(rgb.data(), machine::kScreenWidth, machine::kScreenHeight, v);
  }
  presenter.Close();
  if (window) SDL_DestroyWindow(window);
  if (surface) SDL_FreeSurface(surface);
  if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  closegraph();
  state.SetLabel(label + ", " + std::to_string(w) + "x" + std::to_string(h));
}
BENCHMARK(BM_FrameConvertAndPresent)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
