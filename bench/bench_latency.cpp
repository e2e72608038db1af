// How soon sound follows the keys, as a sound device sees it: the live
// editor (SDL's dummy video and audio drivers, so no display is needed)
// plays a loud sample; from another thread, as a user would, the key "a"
// (Play All) and then "s" (Stop) go in as host key events, and every buffer
// the audio callback hands over is time-stamped. Printed: from the key event
// to the first buffer that holds the new sound (and, for Stop, to the buffer
// in which the sound has ended), median and worst of the trials; the same
// from the release of a click on Loop and on Stop (a hot key's button stays
// down 100 ms before it acts, and All waits five retraces of the display
// first: the mouse on Loop and Stop shows the rest of the way alone); then,
// over a stretch of playing and one of monitoring in the sampling window, the
// callbacks that came half a buffer late and the underruns, callbacks a whole
// buffer late (a device still playing the buffer before runs dry).
//
//   bench_latency [--trials N] [--seconds S] [--rate HZ]
//
// Pin it to one core (taskset -c N) so that the editor and its audio thread
// share it, as on a busy machine.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gf1/gf1_device.h"
#include "platform/machine/machine.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int64_t NowNs() { return Clock::now().time_since_epoch().count(); }

// What the audio thread saw: the time of the latest buffer with sound and of
// the latest silent one, and the callbacks' spacing.
std::atomic<int64_t> last_loud_ns{0}, last_quiet_ns{0}, last_callback_ns{0};
std::atomic<int64_t> period_ns{0};
std::atomic<int> late{0}, dry{0}, callbacks{0};
std::atomic<bool> counting{false};

void OnBuffer(const int16_t* lr, int frames) {
  const int64_t now = NowNs();
  int peak = 0;
  for (int i = 0; i < 2 * frames; ++i) peak = std::max(peak, std::abs(int(lr[i])));
  // The sound has ended once the buffer's last frames are quiet.
  int tail = 0;
  for (int i = std::max(0, 2 * frames - 64); i < 2 * frames; ++i) tail = std::max(tail, std::abs(int(lr[i])));
  if (peak > 1000) last_loud_ns = now;
  if (tail < 64) last_quiet_ns = now;
  const int64_t before = last_callback_ns.exchange(now);
  if (counting && before != 0) {
    ++callbacks;
    if (now - before > period_ns * 3 / 2) ++late;
    if (now - before > period_ns * 2) ++dry;
  }
}

Uint32 window_id = 0;

void PushKey(SDL_Keycode sym, SDL_Scancode sc, const char* text) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = window_id;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = sc;
  e.key.timestamp = SDL_GetTicks();
  SDL_PushEvent(&e);
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  t.text.windowID = window_id;
  std::snprintf(t.text.text, sizeof t.text.text, "%s", text);
  SDL_PushEvent(&t);
  SDL_Event u = e;
  u.type = SDL_KEYUP;
  u.key.state = SDL_RELEASED;
  SDL_PushEvent(&u);
}

void Move(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window_id;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

void Button(int x, int y, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = window_id;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// A click of the left button at framebuffer (x, y) (the window is at scale
// 1): the press, and 50 ms later the release, whose time is returned.
int64_t Click(int x, int y) {
  Move(x, y);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = window_id;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  e.type = SDL_MOUSEBUTTONUP;
  e.button.state = SDL_RELEASED;
  const int64_t t = NowNs();
  SDL_PushEvent(&e);
  return t;
}

// Milliseconds from `pushed` until `seen` moves past it; -1 after 2 s.
double WaitFor(const std::atomic<int64_t>& seen, int64_t pushed) {
  const int64_t end = pushed + 2000000000LL;
  while (NowNs() < end) {
    const int64_t t = seen.load();
    if (t > pushed) return (double)(t - pushed) / 1e6;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return -1;
}

// Milliseconds from t until a buffer ends quiet after the last loud one; -1 after 2 s.
double WaitForSilence(int64_t t) {
  const int64_t end = t + 2000000000LL;
  while (NowNs() < end) {
    const int64_t q = last_quiet_ns.load(), l = last_loud_ns.load();
    if (q > t && q >= l) return (double)(q - t) / 1e6;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return -1;
}

struct Figures {
  double median, worst;
};
Figures Summary(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return {0, 0};
  return {v[v.size() / 2], v.back()};
}

int trials = 10;
double seconds = 30;

// The late callbacks over `seconds` of what the editor does now.
void CountLate(const char* what) {
  late = 0;
  dry = 0;
  callbacks = 0;
  counting = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  counting = false;
  std::printf("%-10s %.0f s: %d callbacks, %d late by half a buffer, %d underruns (a whole buffer late)\n", what,
              seconds, callbacks.load(), late.load(), dry.load());
}

void User() {
  // The editor's start-up: the window, the checks, the main screen.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  for (Uint32 id = 1; !window_id && id < 16; ++id)
    if (SDL_GetWindowFromID(id)) window_id = id;
  std::vector<double> play, stop;
  for (int i = 0; i < trials; ++i) {
    // A moment the editor does not choose.
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + 37 * i));
    int64_t t = NowNs();
    PushKey(SDLK_a, SDL_SCANCODE_A, "a");
    play.push_back(WaitFor(last_loud_ns, t));
    std::this_thread::sleep_for(std::chrono::milliseconds(200 + 23 * i));
    t = NowNs();
    PushKey(SDLK_s, SDL_SCANCODE_S, "s");
    stop.push_back(WaitForSilence(t));
  }
  // By the mouse, from the release that completes each click: Loop (which,
  // unlike All, View and Blk, starts without waiting five retraces of the
  // display) with Loop on, and Stop.
  // Loop on, its end handle dragged about 2 s into the sample.
  Click(445, 384);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Move(13, 287);
  Button(13, 287, true);
  Move(40, 287);
  Button(40, 287, false);
  std::vector<double> view, stop_click;
  for (int i = 0; i < trials; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + 37 * i));
    int64_t t = Click(89, 370);   // Loop
    view.push_back(WaitFor(last_loud_ns, t));
    std::this_thread::sleep_for(std::chrono::milliseconds(200 + 23 * i));
    t = Click(65, 342);           // Stop
    stop_click.push_back(WaitForSilence(t));
  }
  const Figures p = Summary(play), s = Summary(stop), v = Summary(view), sc = Summary(stop_click);
  std::printf("device %d Hz, buffer %d frames (%.1f ms)\n", (int)machine::gf1::OutputRateHz(), 512,
              512 * 1000.0 / machine::gf1::OutputRateHz());
  std::printf("key a -> first buffer with sound:  median %6.1f ms  worst %6.1f ms  (%d trials)\n", p.median, p.worst,
              trials);
  std::printf("key s -> buffer the sound ends in: median %6.1f ms  worst %6.1f ms\n", s.median, s.worst);
  std::printf("click Loop -> first buffer with sound:  median %6.1f ms  worst %6.1f ms\n", v.median, v.worst);
  std::printf("click Stop -> buffer the sound ends in: median %6.1f ms  worst %6.1f ms\n", sc.median, sc.worst);

  // Late callbacks while playing, then while monitoring.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  PushKey(SDLK_a, SDL_SCANCODE_A, "a");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  CountLate("playing");
  PushKey(SDLK_s, SDL_SCANCODE_S, "s");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  PushKey(SDLK_p, SDL_SCANCODE_P, "p");   // the sampling window, monitoring the line input
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  CountLate("monitoring");
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  int rate = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--trials")) trials = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--rate")) rate = std::atoi(argv[i + 1]);
  }
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const fs::path dir = fs::temp_directory_path() / ("tk_bench_latency_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // A loud tone over the card's whole memory, taken with "rip"; the line
  // input's tape for the sampling window.
  std::vector<char> tone(1 << 20);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = (char)(int8_t)std::lround(100 * std::sin(i * 0.125));
  std::ofstream(dir / "card.img", std::ios::binary).write(tone.data(), (long)tone.size());
  {
    // 8-bit mono at 22050 Hz: the first 10 s of the tone.
    const uint32_t n = 220500;
    std::vector<uint8_t> f(44 + n);
    auto le = [&](size_t at, uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) f[at + i] = (uint8_t)(v >> (8 * i));
    };
    std::copy_n("RIFF....WAVEfmt ", 16, f.begin());
    le(4, 36 + n, 4);
    le(16, 16, 4);
    le(20, 1, 2);
    le(22, 1, 2);
    le(24, 22050, 4);
    le(28, 22050, 4);
    le(32, 1, 2);
    le(34, 8, 2);
    std::copy_n("data", 4, f.begin() + 36);
    le(40, n, 4);
    for (uint32_t i = 0; i < n; ++i) f[44 + i] = (uint8_t)(tone[i] ^ 0x80);
    std::ofstream(dir / "line.wav", std::ios::binary).write((const char*)f.data(), (long)f.size());
  }
  MachineOptions o;
  o.scale = 1;
  o.card_image = (dir / "card.img").string();
  o.drive_c = dir.string();
  o.line_in = (dir / "line.wav").string();
  o.audio_rate_hz = rate;
  machine::Start(o);
  period_ns = 512LL * 1000000000LL / machine::gf1::OutputRateHz();
  machine::gf1::SetDeviceBufferObserver(OnBuffer);
  std::thread(User).detach();
  static char program[] = "TONEKILN.EXE", rip[] = "rip";
  char* args[] = {program, rip, nullptr};
  EditorMain(2, args);
  return 0;
}
