// Host keys as the PC sees them: the make codes port 0x60 shows, and the keys
// a press puts into the BIOS buffer by itself (the rest come as text).
#include <gtest/gtest.h>

#include "platform/host/keymap.h"

namespace {

// Each row gives a key symbol, its physical scancode and the modifiers, then whether the press
// makes a BIOS key and which scan and character bytes it has. Ctrl with a letter gives the
// letter's place in the alphabet, so C gives 3 and Z gives 26, while the scan byte stays the key's
// own. Ctrl with a cursor key changes the scan byte instead: Left goes from 0x4B to 0x73.
TEST(HostKeymap, PressesThatMakeTheirOwnBiosKey) {
  struct Case {
    SDL_Keycode sym;
    SDL_Scancode sc;
    uint16_t mod;
    bool own;
    uint8_t scan, ch;
  } cases[] = {
      {SDLK_RETURN, SDL_SCANCODE_RETURN, 0, true, 0x1C, 13},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0, true, 0x1C, 13},
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, true, 0x01, 27},
      {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, true, 0x0E, 8},
      {SDLK_TAB, SDL_SCANCODE_TAB, 0, true, 0x0F, 9},
      {SDLK_LEFT, SDL_SCANCODE_LEFT, 0, true, 0x4B, 0},
      {SDLK_UP, SDL_SCANCODE_UP, KMOD_LSHIFT, true, 0x48, 0},
      {SDLK_HOME, SDL_SCANCODE_HOME, 0, true, 0x47, 0},
      {SDLK_END, SDL_SCANCODE_END, 0, true, 0x4F, 0},
      {SDLK_DELETE, SDL_SCANCODE_DELETE, 0, true, 0x53, 0},
      {SDLK_F1, SDL_SCANCODE_F1, 0, true, 0x3B, 0},
      {SDLK_F10, SDL_SCANCODE_F10, 0, true, 0x44, 0},
      {SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, true, 0x2E, 3},
      {SDLK_z, SDL_SCANCODE_Z, KMOD_RCTRL, true, 0x2C, 26},
      {SDLK_f, SDL_SCANCODE_F, KMOD_LALT, true, 0x21, 0},
      {SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LCTRL, true, 0x73, 0},
      {SDLK_END, SDL_SCANCODE_END, KMOD_RCTRL, true, 0x75, 0},
      {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0, true, 0x51, 0},
      // Text input types these; a press of its own would type them twice.
      {SDLK_a, SDL_SCANCODE_A, 0, false, 0, 0},
      {SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, false, 0, 0},
      {SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, false, 0, 0},   // AltGr types characters
      {SDLK_SPACE, SDL_SCANCODE_SPACE, 0, false, 0, 0},
      {SDLK_1, SDL_SCANCODE_1, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetKeyName(c.sym));
    // No row expects 0xAA, so a press that is accepted without writing both bytes fails the checks
    // below.
    uint8_t scan = 0xAA, ch = 0xAA;
    ASSERT_EQ(machine::PcKeyForPress(c.sym, c.sc, c.mod, &scan, &ch), c.own);
    // For a refused press the zeros in the row are only filler, and the output bytes are not
    // checked.
    if (!c.own) continue;
    EXPECT_EQ(scan, c.scan);
    EXPECT_EQ(ch, c.ch);
  }
}

// Rows of keys are tested at their ends, since the codes run on between them: Q is 0x10 and P,
// nine keys further, is 0x19. F12 lies outside the run from F1 to F10, and Print Screen must give
// 0.
TEST(HostKeymap, PhysicalKeysGiveSetOneMakeCodes) {
  struct Case {
    SDL_Scancode sc;
    uint8_t make;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02},      {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_Q, 0x10},      {SDL_SCANCODE_P, 0x19},      {SDL_SCANCODE_A, 0x1E},
      {SDL_SCANCODE_L, 0x26},      {SDL_SCANCODE_Z, 0x2C},      {SDL_SCANCODE_M, 0x32},
      {SDL_SCANCODE_SPACE, 0x39},  {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_F1, 0x3B},
      {SDL_SCANCODE_F10, 0x44},    {SDL_SCANCODE_F12, 0x58},    {SDL_SCANCODE_DOWN, 0x50},
      {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_PRINTSCREEN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(machine::PcScanCode(c.sc), c.make) << SDL_GetScancodeName(c.sc);
}

}  // namespace
