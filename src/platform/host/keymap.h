// Host keys to PC keys: SDL's physical key positions to the keyboard's
// set-1 make codes (what port 0x60 shows), and the keys that give the BIOS
// buffer a key of their own rather than through text input.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace machine {

// The set-1 make code of a physical key; 0 when the PC keyboard has none.
uint8_t PcScanCode(SDL_Scancode sc);

// The BIOS key (scan code and character) a key press puts in the buffer by
// itself: Enter 13, Esc 27, Backspace 8, Tab 9, the extended keys (arrows,
// Home, End, Delete, Insert, Page Up/Down, F1..F12) with character 0, and
// Ctrl+letter (1..26) and Alt+letter (0); with Ctrl an arrow, Home, End,
// PgUp or PgDn gives the BIOS's Ctrl code. False for keys whose character
// comes from text input (letters, digits, punctuation, space).
bool PcKeyForPress(SDL_Keycode sym, SDL_Scancode sc, uint16_t mod, uint8_t* scan, uint8_t* ch);

}  // namespace machine
