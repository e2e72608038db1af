// The keyboard as the machine's host side sees it: keys go into the BIOS
// buffer (15 entries of scan code and character), make and break codes show
// at port 0x60. The host and the input script feed keys through here.
#pragma once
#include <cstdint>

namespace machine {

// Puts a key into the BIOS buffer; false when the buffer is full (the key is lost,
// as the BIOS would beep and drop it).
bool KeyboardPush(uint8_t scan, uint8_t ch);
// A make or break code (break = make | 0x80) as the controller latches it at port 0x60.
void KeyboardScanCode(uint8_t code);
// Free entries in the BIOS buffer (0..15).
int KeyboardRoom();
// The shift, control and alt keys held now (bioskey(2)'s KB_* bits).
void KeyboardShiftState(uint8_t flags);

// The BIOS key that a key gives with modifiers (KB_* bits) held: Ctrl with a
// letter its control character, Alt with a letter character 0, Shift with a
// letter the capital, Ctrl with an arrow, Home, End, PgUp or PgDn the BIOS's
// own code; other keys as they are.
void KeyWithModifiers(uint8_t flags, uint8_t* scan, uint8_t* ch);
// A key with modifiers as the input script writes it: "Ctrl+Z", "Shift+Left",
// "Ctrl+Shift+Z", "Alt+F" (modifier names in any case, joined by '+'), or a
// plain key name. *flags gets the KB_* bits to hold while the key goes in.
bool KeyForChord(const char* chord, uint8_t* scan, uint8_t* ch, uint8_t* flags);

// The key for a name as the input script writes it: a single character, or one of
// Enter, Esc, Backspace, Tab, Left, Right, Up, Down, Home, End, PgUp, PgDn, Insert,
// Delete, Space (any case).
// The make code is the scan code; the break code is scan | 0x80. False for unknown names.
bool KeyForName(const char* name, uint8_t* scan, uint8_t* ch);
// The key that types a character (US layout); false when no key types it.
bool KeyForChar(char c, uint8_t* scan, uint8_t* ch);

}  // namespace machine
