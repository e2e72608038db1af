// The live host: one SDL window showing the machine's screen, the mouse and
// keyboard from its events, and the sleep that keeps an idle editor cheap.
// Everything here runs on the editor's thread, from HostPoll.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/bgi/display.h"
#include "platform/dos/dos_internal.h"
#include "platform/host/frame.h"
#include "platform/host/host_internal.h"
#include "platform/host/keymap.h"
#include "platform/host/presenter.h"
#include "platform/host/viewport.h"
#include "platform/keyboard.h"
#include "platform/keyboard/keyboard_device.h"
#include "platform/machine/layers.h"
#include "platform/mouse/mouse_device.h"

namespace machine {

namespace {

constexpr int kFrameW = 640, kFrameH = 480;
// SDL's event queue is read at most this often: an editor that polls the
// mouse in a tight loop would otherwise spend its time in the window system.
constexpr uint64_t kPumpIntervalUs = 1000;
// With nothing changing for this long, every mouse or keyboard poll sleeps
// for kIdleSleepUs. Input or a new picture ends the idle state at once, so
// an answer is never more than one sleep late: half a frame. The sleep is
// long because an idle editor's cost is its wake-ups (an event pump and a
// main-loop pass each), not the time it spends awake.
constexpr uint64_t kIdleAfterUs = 100000;
constexpr uint64_t kIdleSleepUs = 8000;
// How many refreshes a program that gives up its time slice with nothing new
// drawn waits at most (input ends the wait at once).
constexpr uint64_t kQuietFrames = 3;

struct Live {
  bool video_up = false;
  SDL_Window* window = nullptr;
  Presenter presenter;
  std::vector<uint32_t> rgb;
  uint64_t frame_interval_us = 16667;
  uint64_t last_pump_us = 0, last_activity_us = 0;
  // Presents keep to a grid of refreshes, so that a late one does not push
  // every later one back: the next slot at which a new picture may go out.
  uint64_t next_present_us = 0;
  // When the program last gave up its time slice: while it does, the polls
  // in between need no sleep of their own.
  uint64_t last_idle_us = 0;
  uint64_t shown_generation = 0;
  bool shown_graphics = false;
  bool force_present = true;
  // The paths of a drop between its begin and complete events.
  bool dropping = false;
  std::vector<std::string> dropped;
  unsigned buttons = 0;
  int frame_w = kFrameW, frame_h = kFrameH;   // of the picture last shown
  uint64_t presents = 0;
};

Live* lv = nullptr;

[[noreturn]] void NoDisplay(const char* what) {
  std::fprintf(stderr, "tonekiln: no display available (%s: %s)\n", what, SDL_GetError());
  std::fprintf(stderr, "tonekiln: to run without a window, use --headless\n");
  std::fflush(stderr);
  // The card's audio may already run; end it before the program goes.
  CardDeviceStop();
  std::exit(1);
}

Viewport CurrentViewport() {
  int ww = 0, wh = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(lv->window, &ww, &wh);
  lv->presenter.DrawableSize(&dw, &dh);
  return FitViewport(ww, wh, dw, dh, lv->frame_w, lv->frame_h);
}

void PointerAt(int window_x, int window_y) {
  int fx, fy;
  // Outside the picture (a bar, or past the window during a captured drag)
  // the pointer stays on the nearest edge pixel, as the driver's range would.
  WindowToFramebuffer(CurrentViewport(), lv->frame_w, lv->frame_h, window_x, window_y, &fx, &fy);
  MouseHostMove(fx, fy);
}

void SetButtons(unsigned buttons) {
  if (buttons == lv->buttons) return;
  lv->buttons = buttons;
  MouseHostButtons(buttons);
  // Held buttons keep the pointer ours beyond the window's edge, so that a
  // drag out of the waveform goes on scrolling.
  SDL_CaptureMouse(buttons ? SDL_TRUE : SDL_FALSE);
}

unsigned ButtonBit(uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
  }
}

void ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(lv->window) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(lv->window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  lv->force_present = true;
}

void TextToKeys(const char* text) {
  // Ctrl and Alt combinations were made from the key press already.
  if (SDL_GetModState() & (KMOD_CTRL | KMOD_LALT)) return;
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c >= 0x80) continue;  // the PC's keys type ASCII here
    uint8_t scan, ch;
    if (KeyForChar(static_cast<char>(c), &scan, &ch)) KeyboardPush(scan, ch);
  }
}

// The BIOS's shift state from the host's modifiers.
uint8_t ShiftStateOf(uint16_t mod) {
  uint8_t flags = 0;
  if (mod & KMOD_RSHIFT) flags |= KB_RIGHT_SHIFT;
  if (mod & KMOD_LSHIFT) flags |= KB_LEFT_SHIFT;
  if (mod & KMOD_CTRL) flags |= KB_CTRL;
  if (mod & KMOD_ALT) flags |= KB_ALT;
  return flags;
}

void HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      RequestClose();
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
          lv->force_present = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // A release we will never see must not leave a button held.
          SetButtons(0);
          break;
        default: break;
      }
      break;
    case SDL_MOUSEMOTION:
      PointerAt(e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      PointerAt(e.button.x, e.button.y);
      const unsigned bit = ButtonBit(e.button.button);
      SetButtons(e.type == SDL_MOUSEBUTTONDOWN ? lv->buttons | bit : lv->buttons & ~bit);
      break;
    }
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = e.key.keysym;
      if ((k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT)) {
        if (!e.key.repeat) ToggleFullscreen();
        break;
      }
      KeyboardShiftState(ShiftStateOf(k.mod));
      const uint8_t make = PcScanCode(k.scancode);
      if (make) KeyboardScanCode(make);
      uint8_t scan, ch;
      if (PcKeyForPress(k.sym, k.scancode, k.mod, &scan, &ch)) KeyboardPush(scan, ch);
      break;
    }
    case SDL_KEYUP: {
      KeyboardShiftState(ShiftStateOf(e.key.keysym.mod));
      const uint8_t make = PcScanCode(e.key.keysym.scancode);
      if (make) KeyboardScanCode(static_cast<uint8_t>(make | 0x80));
      break;
    }
    case SDL_MOUSEWHEEL: {
      int up = e.wheel.y, right = e.wheel.x;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) up = -up, right = -right;
      // The driver counts towards the user.
      MouseHostWheel(-up, right);
      break;
    }
    case SDL_TEXTINPUT:
      TextToKeys(e.text.text);
      break;
    case SDL_DROPBEGIN:
      lv->dropping = true;
      lv->dropped.clear();
      break;
    case SDL_DROPFILE:
      if (e.drop.file) {
        lv->dropped.push_back(e.drop.file);
        SDL_free(e.drop.file);
      }
      // Without a begin event (older SDL) each file is a drop of its own.
      if (!lv->dropping) {
        DropFiles(lv->dropped);
        lv->dropped.clear();
      }
      break;
    case SDL_DROPTEXT:
      SDL_free(e.drop.file);
      break;
    case SDL_DROPCOMPLETE:
      if (!lv->dropped.empty()) DropFiles(lv->dropped);
      lv->dropping = false;
      lv->dropped.clear();
      break;
    default: break;
  }
}

void PresentNow(uint64_t now) {
  FrameState f = CurrentFrame();
  // The graphics screen goes out as what changed since the last picture
  // (while playing: the play line's column and the scope); the text console,
  // a switch between the two and anything the window lost, whole.
  const bool whole = lv->force_present || !f.graphics || !lv->shown_graphics;
  constexpr int kMaxRects = 16;
  PictureRect rects[kMaxRects];
  int n = 0;
  if (f.graphics) {
    lv->rgb.resize(size_t(f.w) * f.h);
    n = RenderRgbChanges(lv->rgb.data(), whole, rects, kMaxRects);
  } else {
    RenderFrame(&lv->rgb, &f);
  }
  if (f.w <= 0 || f.h <= 0) return;
  lv->frame_w = f.w;
  lv->frame_h = f.h;
  if (whole) {
    lv->presenter.Present(lv->rgb.data(), f.w, f.h, CurrentViewport());
  } else if (n > 0) {
    SDL_Rect r[kMaxRects];
    for (int i = 0; i < n; ++i) r[i] = SDL_Rect{rects[i].x, rects[i].y, rects[i].w, rects[i].h};
    lv->presenter.PresentChanges(lv->rgb.data(), f.w, f.h, CurrentViewport(), r, n);
  }
  // A change drawn and undone (a line put twice with XOR) shows nothing new
  // and needs no present, but still counts as seen.
  lv->shown_generation = f.generation;
  lv->shown_graphics = f.graphics;
  lv->force_present = false;
  lv->next_present_us = (now / lv->frame_interval_us + 1) * lv->frame_interval_us;
  if (whole || n > 0) ++lv->presents;
}

bool PictureChanged() {
  const FrameState f = CurrentFrame();
  return lv->force_present || f.generation != lv->shown_generation || f.graphics != lv->shown_graphics;
}

// Reads every waiting event; true when there was one.
bool PumpEvents(uint64_t now) {
  lv->last_pump_us = now;
  bool input = false;
  SDL_Event e;
  while (lv && !DisplayLost() && SDL_PollEvent(&e)) {
    HandleEvent(e);
    input = true;
  }
  return input;
}

// The program gave up its time slice: it waits for the next refresh, as an
// idle program on a PC would spend that time, unless input comes first. What
// it drew is shown at that refresh; before it nothing new could be seen. A
// program that drew nothing since the last picture (an idle editor: only
// input changes anything for it) waits a few refreshes. The machine's events
// (the card's housekeeping tick, a script's next step) run when the wait
// ends.
void WaitForNews() {
  const uint64_t now = NowUs();
  lv->last_idle_us = now;
  const bool changed = PictureChanged();
  if (changed && now >= lv->next_present_us) PresentNow(now);
  const uint64_t frames = changed ? 1 : kQuietFrames;
  const uint64_t until = (now / lv->frame_interval_us + frames) * lv->frame_interval_us;
  SDL_Event e;
  // Whole milliseconds, rounded up: the refresh comes at most 1 ms late.
  if (SDL_WaitEventTimeout(&e, int((until - now + 999) / 1000)) == 1) {
    HandleEvent(e);
    if (!lv) return;
    PumpEvents(NowUs());
    if (!lv) return;
    lv->last_activity_us = NowUs();
  }
  if (PictureChanged() && NowUs() >= lv->next_present_us) PresentNow(NowUs());
}

}  // namespace

void LiveHostStart(const MachineOptions& o) {
  LiveHostStop();
  lv = new Live;
  // The first click on an unfocused window is a click for the editor too.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The window's class (X11) and app id (Wayland) are the desktop entry's
  // name, so that a task bar puts the entry's icon and name on the window.
  // SDL reads both from the environment only; a user's own value stays.
  setenv("SDL_VIDEO_X11_WMCLASS", TK_APP_ID, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", TK_APP_ID, 0);
  SDL_SetHint(SDL_HINT_APP_NAME, "Tonekiln");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) NoDisplay("SDL video");
  lv->video_up = true;
  // With no window system at all SDL falls back to its offscreen driver: a
  // window nobody can see, and a run that waits for input that never comes.
  // Only a user who asks for such a driver gets one.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !std::getenv("SDL_VIDEODRIVER")) {
    SDL_SetError("no window system found, only SDL's %s driver", driver);
    NoDisplay("SDL video");
  }

  int scale = o.scale;
  SDL_Rect usable;
  const int fits =
      SDL_GetDisplayUsableBounds(0, &usable) == 0 ? LargestFittingScale(usable.w, usable.h, kFrameW, kFrameH) : 0;
  if (scale <= 0) {
    scale = fits > 0 ? fits : 1;
  } else if (fits > 0 && scale > fits && !o.fullscreen) {
    std::fprintf(stderr, "tonekiln: scale %d does not fit the desktop (%dx%d); using %d\n", scale, usable.w,
                 usable.h, fits);
    scale = fits;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  lv->window = SDL_CreateWindow("Tonekiln", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kFrameW * scale,
                                kFrameH * scale, flags);
  if (!lv->window) NoDisplay("window");
  if (o.window_icon_size > 0 && o.window_icon.size() == size_t(o.window_icon_size) * o.window_icon_size) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(o.window_icon.data()),
                                                           o.window_icon_size, o.window_icon_size, 32,
                                                           o.window_icon_size * 4, SDL_PIXELFORMAT_RGB888);
    if (icon) {
      SDL_SetWindowIcon(lv->window, icon);
      SDL_FreeSurface(icon);
    }
  }
  SDL_SetWindowMinimumSize(lv->window, kFrameW / 2, kFrameH / 2);
  // The picture is 640 x 480 in 16 colours, presented as the bands that
  // changed: made on the CPU and put into the window system's own image,
  // that is cheaper than any GL path (on a machine without a GPU, a software
  // rasteriser and its threads). Another renderer only when one is asked for.
  std::string renderer = o.renderer;
  if (renderer.empty()) {
    const char* env = std::getenv("SDL_RENDER_DRIVER");
    renderer = env && *env ? env : "software";
  }
  const bool software = SDL_strcasecmp(renderer.c_str(), "software") == 0;
  if (!software) SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, renderer.c_str(), SDL_HINT_OVERRIDE);
  std::string why;
  if (!lv->presenter.Open(lv->window, software, &why)) {
    SDL_SetError("%s", why.c_str());
    NoDisplay("renderer");
  }
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(lv->window);
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
    lv->frame_interval_us = 1000000u / unsigned(mode.refresh_rate);
  // The editor draws its own cursor; the host's stays out of the picture.
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  WatchDisplay(lv->window);
  lv->last_activity_us = NowUs();
  SetHostPoll(LiveHostPoll);
  PresentNow(NowUs());
}

uint64_t LivePresentCount() { return lv ? lv->presents : 0; }

void LiveHostStop() {
  if (!lv) return;
  SetHostPoll(nullptr);
  if (DisplayLost()) {
    // Every call on a dead display would wait for it for ever.
    delete lv;
    lv = nullptr;
    return;
  }
  if (lv->buttons) SDL_CaptureMouse(SDL_FALSE);
  lv->presenter.Close();
  if (lv->window) SDL_DestroyWindow(lv->window);
  if (lv->video_up) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  delete lv;
  lv = nullptr;
}

void LiveHostPoll(PollKind kind) {
  if (!lv) return;
  if (DisplayLost()) {
    EndForLostDisplay();
    return;
  }
  if (kind == PollKind::Idle) {
    WaitForNews();
    return;
  }
  uint64_t now = NowUs();
  bool input = false;
  if (now - lv->last_pump_us >= kPumpIntervalUs) {
    input = PumpEvents(now);
    if (!lv) return;
  }
  if (DisplayLost()) return;
  const bool changed = PictureChanged();
  if (changed || input) lv->last_activity_us = now;
  // At most once a display refresh; a change that comes sooner waits for a
  // later poll rather than costing the editor a present per drawing call.
  if (changed && now >= lv->next_present_us) PresentNow(now);

  if ((kind == PollKind::Mouse || kind == PollKind::Keyboard) && now - lv->last_activity_us >= kIdleAfterUs &&
      now - lv->last_idle_us >= kIdleAfterUs)
    std::this_thread::sleep_for(std::chrono::microseconds(kIdleSleepUs));
}

}  // namespace machine
