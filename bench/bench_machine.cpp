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

// Where the frame benchmarks present: with a window system, a hidden window
// and the driver's best renderer; without one, SDL's software renderer on an
// offscreen surface. The label says which was measured.
struct BenchTarget {
  machine::Presenter presenter;
  SDL_Window* window = nullptr;
  SDL_Surface* surface = nullptr;
  bool video = false;
  std::string label, why;
  machine::Viewport v;

  // The picture drawn and the target opened at the benchmark's scale; false
  // (the benchmark skipped) when nothing can present.
  bool Start(benchmark::State& state) {
    OpenGraphicsWithAPicture();
    if (Open(static_cast<int>(state.range(0)))) return true;
    state.SkipWithError(("no renderer: " + why).c_str());
    return false;
  }
  bool Open(int scale) {
    const int w = machine::kScreenWidth * scale, h = machine::kScreenHeight * scale;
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
      if (!surface || !presenter.OpenOnSurface(surface, &why)) return false;
      label = std::string("no window system: software renderer on an offscreen surface");
    }
    label += ", " + std::to_string(w) + "x" + std::to_string(h);
    v = machine::FitViewport(w, h, w, h, machine::kScreenWidth, machine::kScreenHeight);
    return true;
  }
  ~BenchTarget() {
    presenter.Close();
    if (window) SDL_DestroyWindow(window);
    if (surface) SDL_FreeSurface(surface);
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

// Conversion, texture upload, scaled copy and present of a whole frame, as
// the live window does when everything may have changed.
void BM_FrameConvertAndPresent(benchmark::State& state) {
  BenchTarget t;
  if (!t.Start(state)) return;
  std::vector<uint32_t> rgb(size_t(machine::kScreenWidth) * machine::kScreenHeight);
  for (auto _ : state) {
    machine::RenderRgb(rgb.data());
    t.presenter.Present(rgb.data(), machine::kScreenWidth, machine::kScreenHeight, t.v);
  }
  closegraph();
  state.SetLabel(t.label);
}
BENCHMARK(BM_FrameConvertAndPresent)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A frame while sound plays: the play line moved by a column and the scope
// box redrawn, then only what changed converted and presented, as the live
// window does once a refresh.
void BM_PlayFrameChangesAndPresent(benchmark::State& state) {
  BenchTarget t;
  if (!t.Start(state)) return;
  std::vector<uint32_t> rgb(size_t(machine::kScreenWidth) * machine::kScreenHeight);
  machine::PictureRect pieces[16];
  machine::RenderRgbChanges(rgb.data(), true, pieces, 16);
  t.presenter.Present(rgb.data(), machine::kScreenWidth, machine::kScreenHeight, t.v);
  int x = 20, frame = 0;
  setwritemode(XOR_PUT);
  for (auto _ : state) {
    setcolor(5);
    line(x, 26, x, 284);
    x = 20 + (x - 19) % 600;
    line(x, 26, x, 284);
    setwritemode(COPY_PUT);
    setfillstyle(SOLID_FILL, 0);
    bar(10, 400, 170, 470);
    for (int i = 0; i < 159; ++i) putpixel(11 + i, 435 + (i * 7 + frame) % 30, 7);
    setwritemode(XOR_PUT);
    ++frame;
    const int n = machine::RenderRgbChanges(rgb.data(), false, pieces, 16);
    SDL_Rect r[16];
    for (int i = 0; i < n; ++i) r[i] = SDL_Rect{pieces[i].x, pieces[i].y, pieces[i].w, pieces[i].h};
    t.presenter.PresentChanges(rgb.data(), machine::kScreenWidth, machine::kScreenHeight, t.v, r, n);
  }
  setwritemode(COPY_PUT);
  closegraph();
  state.SetLabel(t.label);
}
BENCHMARK(BM_PlayFrameChangesAndPresent)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
