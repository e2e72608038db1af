// The file chooser: a modal window listing the directories, then the files
// that match the filter, with name, drive and extension fields.
#pragma once

// The caller's name buffer holds a name of up to 19 characters.
enum : int { CHOOSER_NAME_BYTES = 20, CHOOSER_EXT_BYTES = 4 };

// 1 when the user confirmed a name (then in name), 0 for a cancel or when the
// window did not open. x = -1 centres. extension (at most 3 characters, a
// CHOOSER_EXT_BYTES buffer) follows the user's filter changes. nameBytes is
// the size of name; a name that would not fit is never confirmed.
// alsoListed: with the filter "WAV" (any case), the files it takes are
// listed too, among the ".WAV" files in name order (the sound files a Load
// converts).
int ChooseFile(int x, int y, char* name, const char* title, char* extension,
               const char* actionLabel, unsigned nameBytes = CHOOSER_NAME_BYTES,
               int (*alsoListed)(const char* name) = nullptr);
// Rebuilds the chooser's list for pattern; returns the number of directories.
// keep: when given, every file (pattern aside) it takes is listed instead.
int BuildFileList(const char* pattern, int (*keep)(const char* name) = nullptr);
// The chooser's change callback: the list follows the scroll bar.
void OnChooserScroll(int control);
