// The toolkit on a headless machine: graphics open, the UI palette set, the
// mouse shown once. Input is scripted on the machine clock, so the toolkit's
// own polling runs it: After(ms, ...) queues a step that many milliseconds
// after the previous one.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/keyboard/keyboard_device.h"
#include "platform/machine/machine.h"
#include "platform/mouse/mouse_device.h"
#include "ui/ui.h"

class UiTest : public ::testing::Test {
 protected:
  // Tests that need files set this before SetUp runs (in their constructor).
  std::string driveC;

  void SetUp() override {
    MachineOptions o;
    o.headless = true;
    o.card = false;
    o.time_limit_s = 120;
    o.drive_c = driveC;
    machine::Start(o);
    int driver = VGA, mode = VGAHI;
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), grOk);
    SetUiPalette();
    ASSERT_EQ(MouseReset(), 1);
    MouseSetRange(0, 0, 640, 394);
    MouseShow();
    machine::MouseHostMove(600, 380);
    machine::MouseHostButtons(0);
    lastKey = 0;
    lastButton = 0;
    scriptUs = machine::NowUs();
  }
  void TearDown() override { closegraph(); }

  // ---- script on the machine clock ------------------------------------
  uint64_t scriptUs = 0;
  // Steps queued before a blocking call run that many ms after each other,
  // counted from now or from the previous step, whichever is later.
  void After(unsigned ms, std::function<void()> fn) {
    scriptUs = std::max(scriptUs, machine::NowUs()) + ms * 1000ull;
    machine::At(scriptUs, std::move(fn));
  }
  void MoveAt(unsigned ms, int x, int y) {
    After(ms, [=] { machine::MouseHostMove(x, y); });
  }
  void ButtonsAt(unsigned ms, unsigned buttons) {
    After(ms, [=] { machine::MouseHostButtons(buttons); });
  }
  // A left click at (x, y): move, press, release.
  void ClickAt(unsigned ms, int x, int y) {
    MoveAt(ms, x, y);
    ButtonsAt(20, 1);
    ButtonsAt(20, 0);
  }
  static void PushKey(const char* name) {
    uint8_t scan, ch;
    ASSERT_TRUE(machine::KeyForName(name, &scan, &ch)) << name;
    machine::KeyboardPush(scan, ch);
  }
  void KeyAt(unsigned ms, const char* name) {
    std::string n = name;
    After(ms, [n] { PushKey(n.c_str()); });
  }
  void TypeAt(unsigned ms, const std::string& text) {
    After(ms, [text] {
      for (char c : text) {
        uint8_t scan, ch;
        ASSERT_TRUE(machine::KeyForChar(c, &scan, &ch));
        machine::KeyboardPush(scan, ch);
      }
    });
  }
  // Runs now, inside whatever the toolkit is polling at that time.
  void CheckAt(unsigned ms, std::function<void()> fn) { After(ms, std::move(fn)); }

  // ---- the picture ----------------------------------------------------
  static int Px(int x, int y) { return static_cast<int>(getpixel(x, y)); }
  static std::vector<uint8_t> Screen() {
    std::vector<uint8_t> s(640 * 480);
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) s[y * 640 + x] = static_cast<uint8_t>(getpixel(x, y));
    return s;
  }
  // "" when two pictures are the same, else the first pixel that differs.
  static std::string Diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    std::string first;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
      if (a[i] != b[i] && n++ == 0)
        first = std::to_string(i % 640) + "," + std::to_string(i / 640) + ": " +
                std::to_string(a[i]) + " vs " + std::to_string(b[i]);
    return n ? first + " (" + std::to_string(n) + " pixels)" : "";
  }
  // A picture that no window or control uses, so restores show.
  static void Pattern() {
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) putpixel(x, y, 6 + (x / 3 + y / 5) % 3);
  }
  // Whether the cells at (x, y) show text in colour and nothing else of that
  // colour; the glyphs come from rendering the same text on a scratch row.
  static bool ShowsText(int x, int y, const char* text, int colour) {
    int w = textwidth(text);
    if (w == 0) return true;
    std::vector<uint8_t> saved;
    for (int j = 0; j < 8; j++)
      for (int i = 0; i < w; i++) saved.push_back(static_cast<uint8_t>(getpixel(i, 470 + j)));
    setfillstyle(SOLID_FILL, 0);
    bar(0, 470, w - 1, 477);
    int c = getcolor();
    setcolor(15);
    outtextxy(0, 470, text);
    setcolor(c);
    bool same = true;
    for (int j = 0; j < 8; j++)
      for (int i = 0; i < w; i++) {
        bool set = getpixel(i, 470 + j) == 15;
        if (set != (Px(x + i, y + j) == colour)) same = false;
      }
    int k = 0;
    for (int j = 0; j < 8; j++)
      for (int i = 0; i < w; i++) putpixel(i, 470 + j, saved[k++]);
    return same;
  }
  // Takes conventional memory until at most `leave` bytes are free; the
  // destructor of the result gives it back.
  struct Hog {
    std::vector<void*> blocks;
    explicit Hog(unsigned long leave) {
      while (coreleft() > leave) {
        unsigned long want = coreleft() - leave > 65536 ? 65536 : coreleft() - leave;
        void* p = farmalloc(want > 64 ? want - 32 : 16);
        if (!p) break;
        blocks.push_back(p);
      }
    }
    ~Hog() {
      for (void* p : blocks) farfree(p);
    }
  };
  // The show/hide counter is where SetUp left it: every hide was shown again.
  static void ExpectBalanced() { EXPECT_EQ(machine::MouseShowCounter(), 0); }
};
