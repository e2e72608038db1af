/*
 * Turns SDL key events into PC keyboard codes in two independent ways. PcScanCode goes by a key's
 * physical position and supplies the make code for presses and releases. PcKeyForPress goes by the
 * keycode the host layout gives and builds scan code and character pairs for keys that yield no
 * text; it falls back on the position only for Ctrl and Alt letters. Neither keeps state, so the
 * modifiers come in with each call.
 */
#include "platform/host/keymap.h"

#include "platform/keyboard.h"
#include "platform/keyboard/keyboard_device.h"

namespace machine {

namespace {

// Set-1 make codes of the letters a..z.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

struct ScanRow {
  SDL_Scancode sc;
  uint8_t scan;
};

// Extended keys are listed without their 0xE0 prefix, so left and right Ctrl share 0x1D and both
// Enter keys share 0x1C. Every code must stay below 0x80, because the live host sets that bit to
// mark a release.
constexpr ScanRow kScanTable[] = {
    {SDL_SCANCODE_RETURN, 0x1C},    {SDL_SCANCODE_ESCAPE, 0x01},       {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},       {SDL_SCANCODE_SPACE, 0x39},        {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},    {SDL_SCANCODE_LEFTBRACKET, 0x1A},  {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B},    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29},       {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},    {SDL_SCANCODE_SLASH, 0x35},        {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F11, 0x57},       {SDL_SCANCODE_F12, 0x58},          {SDL_SCANCODE_INSERT, 0x52},
    {SDL_SCANCODE_HOME, 0x47},      {SDL_SCANCODE_PAGEUP, 0x49},       {SDL_SCANCODE_DELETE, 0x53},
    {SDL_SCANCODE_END, 0x4F},       {SDL_SCANCODE_PAGEDOWN, 0x51},     {SDL_SCANCODE_RIGHT, 0x4D},
    {SDL_SCANCODE_LEFT, 0x4B},      {SDL_SCANCODE_DOWN, 0x50},         {SDL_SCANCODE_UP, 0x48},
    {SDL_SCANCODE_KP_ENTER, 0x1C},  {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_RCTRL, 0x1D},     {SDL_SCANCODE_LSHIFT, 0x2A},       {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_LALT, 0x38},      {SDL_SCANCODE_RALT, 0x38},
};

}  // namespace

uint8_t PcScanCode(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return kLetterScan[sc - SDL_SCANCODE_A];
  // SDL orders the digit row 1..9 and then 0, as the PC does, so 0 lies nine past 1 and gives
  // 0x0B.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return static_cast<uint8_t>(0x02 + (sc - SDL_SCANCODE_1));
  // F10 comes out as 0x44. F11 and F12 do not continue the run (0x57, 0x58) and so stand in the
  // table.
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return static_cast<uint8_t>(0x3B + (sc - SDL_SCANCODE_F1));
  for (const ScanRow& r : kScanTable)
    if (r.sc == sc) return r.scan;
  return 0;
}

bool PcKeyForPress(SDL_Keycode sym, SDL_Scancode sc, uint16_t mod, uint8_t* scan, uint8_t* ch) {
  struct Row {
    SDL_Keycode sym;
    uint8_t scan, ch;
  };
  static constexpr Row kKeys[] = {
      {SDLK_RETURN, 0x1C, 13}, {SDLK_KP_ENTER, 0x1C, 13}, {SDLK_ESCAPE, 0x01, 27}, {SDLK_BACKSPACE, 0x0E, 8},
      {SDLK_TAB, 0x0F, 9},     {SDLK_UP, 0x48, 0},        {SDLK_DOWN, 0x50, 0},    {SDLK_LEFT, 0x4B, 0},
      {SDLK_RIGHT, 0x4D, 0},   {SDLK_HOME, 0x47, 0},      {SDLK_END, 0x4F, 0},     {SDLK_DELETE, 0x53, 0},
      {SDLK_INSERT, 0x52, 0},  {SDLK_PAGEUP, 0x49, 0},    {SDLK_PAGEDOWN, 0x51, 0}, {SDLK_F11, 0x57, 0},
      {SDLK_F12, 0x58, 0},
  };
  for (const Row& r : kKeys) {
    if (r.sym == sym) {
      *scan = r.scan;
      *ch = r.ch;
      // The plain pair goes in and may be replaced in place; a held Alt or Shift is not passed on.
      if (mod & KMOD_CTRL) KeyWithModifiers(KB_CTRL, scan, ch);  // Ctrl+arrow and the like
      return true;
    }
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F10) {
    *scan = static_cast<uint8_t>(0x3B + (sym - SDLK_F1));
    *ch = 0;
    return true;
  }
  // Ctrl and (left) Alt with a letter give no text: the BIOS makes the key.
  // Right Alt is left alone, as AltGr types characters on many layouts.
  if (sym >= SDLK_a && sym <= SDLK_z && (mod & (KMOD_CTRL | KMOD_LALT))) {
    // The position decides the scan code and the keycode the character: on a French layout Ctrl+A
    // is pressed at the Q position and gives 0x10 with character 1. With Ctrl and left Alt both
    // held, Alt wins and the character is 0.
    const uint8_t code = PcScanCode(sc);
    *scan = code ? code : kLetterScan[sym - SDLK_a];
    *ch = (mod & KMOD_LALT) ? 0 : static_cast<uint8_t>(sym - SDLK_a + 1);
    return true;
  }
  return false;
}

}  // namespace machine
