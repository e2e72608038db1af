// The user's preferences: "tonekiln.set" in the start directory, key=value
// lines, and the SETTINGS dialog that edits them. The values live in the
// Workspace; the ten "Req?" flags of the expression slots live in the
// dialog's check boxes and are reached through SettingsSlotAsksForF.
#pragma once
#include <cstdint>

// Reads "tonekiln.set" from the current directory: 1 when found and read.
int LoadSettings();
// Writes the 43 lines into the start directory, whatever is current; a file
// that cannot be created is skipped without a word.
void SaveSettings();
// The modal SETTINGS window; with " SAVE " it also writes the file.
void SettingsDialog();

// Applies a settings text (NUL-ended) over the current values, as
// LoadSettings does once the file is in memory.
void ReadSettingsText(const char* text);
// Key lookup in the text ReadSettingsText is working on: the index just past
// the "=" that follows the first occurrence of key, or 0 when there is none
// (a match at the very first byte also counts as none).
int FindKey(const char* key);
int16_t ReadIntKey(const char* key);
// Copies the value into destination (size bytes, cut to fit); 0 when the key
// is missing, and then destination is left alone.
int ReadTextKey(const char* key, char* destination, int size);

// The "Req?" check box of slot 0 ... 9 (0 off, else on).
int SettingsSlotAsksForF(int slot);
void SetSettingsSlotReq(int slot, int on);
// Entry n of the Expressions menu becomes "@n name".
void RelabelExpressionMenu();

// The 43 lines as SaveSettings writes them; returns the length (the text is
// cut, still NUL-ended, when size is too small).
int FormatSettings(char* out, int size);
