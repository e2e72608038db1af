// The settings file and the SETTINGS dialog.
#include "app/settings.h"

#include <cstdio>
#include <cstring>

#include "app/screen.h"
#include "card/card.h"
#include "expr/evaluator.h"
#include "platform/dosfs.h"
#include "platform/pc.h"
#include "playrec/playback.h"
#include "ui/ui.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

namespace {

// Moves the settings between a text file of key=value lines, the workspace `ws` and the dialog.
// LoadSettings reads the file into memory and ReadSettingsText picks out each key; SaveSettings
// writes what FormatSettings composes from the same fields. The dialog edits check boxes and radio
// buttons through copies that it loads first and stores back at the end, while its text fields
// work directly on `ws`. The slots' request flags live in expreqCheck alone, shared by reader,
// writer, dialog and evaluator. The name has no path, so it refers to the directory current at the
// time, which is why SaveSettings first goes to the start directory.
const char kSettingsFile[] = "tonekiln.set";

// ---- the dialog's tables ------------------------------------------------------

enum : int { CTL_OK = 1, CTL_SAVE = 2 };
// Control numbers count from 1, so they are one more than the array index. Slot 3 has its name in
// control 13, its box in 23 and its f value in 33, at indexes 12, 22 and 32.
enum : int { FIRST_EXPFILE = 10, FIRST_EXPREQ = 20, FIRST_EXPFREQ = 30, SETTINGS_CONTROLS = 44 };

// Spacing is the gap between buttons: each label sits 13 right of its button.
RadioData iputRadio = {0, 3, 40, 1};
// The labels step by the gap plus the button's own 8: 88 + 8 = 96 puts them at 25, 121 and 217. A
// changed gap needs its labels moved to match.
RadioData scopeRadio = {0, 3, 88, 1};
RadioData measureRadio = {0, 2, 72, 1};
RadioData formatRadio = {0, 2, 40, 1};
// Check boxes work on single bytes, so the dialog uses these copies and SettingsDialog carries the
// values to and from `ws`.
unsigned char outputCheck, unsignedCheck, autoholdCheck, confirmCheck, findzeroCheck, inputonCheck;
// The slots' "Req?" flags have no other home than these boxes.
unsigned char expreqCheck[10];

// Eight characters also fit the menu label: "@", the digit, a blank, the name and the terminator
// make 12 of its 13 bytes.
FieldData nameField = {8, INPUT_NAME};
FieldData numberField = {8, INPUT_NUMBER};
FieldData pathField = {32, INPUT_NO_SPACE};

#define NK NO_HOTKEY
// Slots are 11 apart vertically: slot 3 has its name at 32 + 33 = 65, its box at 66 and its digit
// label at 67. The small offsets line up the different kinds of control.
#define SLOT_NAME(n) {271, 32 + 11 * (n), 0, 0, 2, TextField, ws.expfile[n], &nameField, NK, nullptr}
#define SLOT_REQ(n) {359, 33 + 11 * (n), 0, 0, 0, CheckBox, nullptr, &expreqCheck[n], NK, nullptr}
#define SLOT_FREQ(n) {399, 32 + 11 * (n), 0, 0, 2, TextField, ws.expfreq[n], &numberField, NK, nullptr}

// As in the control window, a control's number is its row, so the later additions 42 to 44 stand
// at the end although they appear among the others on screen. Text fields point into `ws`, so
// typing there takes effect without any copying back.
Control settingsControls[SETTINGS_CONTROLS] = {
  // x    y   width h  colour kind       text      data           key
  {125, 163, 80, -1, 4, Button, "  OK  ", nullptr, 13, nullptr},               // 1
  {20, 163, 80, -1, 4, Button, " SAVE ", nullptr, NK, nullptr},                // 2
  {12, 21, 0, 0, 4, RadioGroup, nullptr, &iputRadio, NK, nullptr},             // 3
  {12, 41, 0, 0, 4, RadioGroup, nullptr, &scopeRadio, NK, nullptr},            // 4
  {12, 61, 0, 0, 4, RadioGroup, nullptr, &measureRadio, NK, nullptr},          // 5
  {12, 73, 0, 0, 4, CheckBox, nullptr, &outputCheck, NK, nullptr},             // 6
  {12, 83, 0, 0, 4, CheckBox, nullptr, &unsignedCheck, NK, nullptr},           // 7
  {12, 93, 0, 0, 4, CheckBox, nullptr, &autoholdCheck, NK, nullptr},           // 8
  {12, 103, 0, 0, 4, CheckBox, nullptr, &confirmCheck, NK, nullptr},           // 9
  SLOT_NAME(0), SLOT_NAME(1), SLOT_NAME(2), SLOT_NAME(3), SLOT_NAME(4),        // 10 ... 14
  SLOT_NAME(5), SLOT_NAME(6), SLOT_NAME(7), SLOT_NAME(8), SLOT_NAME(9),        // 15 ... 19
  SLOT_REQ(0), SLOT_REQ(1), SLOT_REQ(2), SLOT_REQ(3), SLOT_REQ(4),             // 20 ... 24
  SLOT_REQ(5), SLOT_REQ(6), SLOT_REQ(7), SLOT_REQ(8), SLOT_REQ(9),             // 25 ... 29
  SLOT_FREQ(0), SLOT_FREQ(1), SLOT_FREQ(2), SLOT_FREQ(3), SLOT_FREQ(4),        // 30 ... 34
  SLOT_FREQ(5), SLOT_FREQ(6), SLOT_FREQ(7), SLOT_FREQ(8), SLOT_FREQ(9),        // 35 ... 39
  {262, 153, 0, 0, 2, TextField, ws.smppath, &pathField, NK, nullptr},         // 40
  {262, 175, 0, 0, 2, TextField, ws.exppath, &pathField, NK, nullptr},         // 41
  {12, 113, 0, 0, 4, CheckBox, nullptr, &findzeroCheck, NK, nullptr},          // 42
  {12, 144, 0, 0, 4, RadioGroup, nullptr, &formatRadio, NK, nullptr},          // 43
  {12, 123, 0, 0, 4, CheckBox, nullptr, &inputonCheck, NK, nullptr},           // 44
};
#undef SLOT_NAME
#undef SLOT_REQ
#undef SLOT_FREQ
#undef NK

// The argument is used both as a number and, through #n, as the text shown, so it has to be a
// literal digit and not a variable.
#define DIGIT(n) {262, 34 + 11 * (n), 0, #n, nullptr}
WindowLabel settingsLabels[] = {
  {12, 13, 4, "Input through...", nullptr},
  {25, 22, 0, "Mic", nullptr}, {73, 22, 0, "Line", nullptr}, {121, 22, 0, "Both", nullptr},
  {12, 33, 4, "Scope...", nullptr},
  {25, 42, 0, "Amplitude", nullptr}, {121, 42, 0, "Spectral", nullptr}, {217, 42, 0, "None", nullptr},
  {12, 53, 4, "Show position in...", nullptr},
  {25, 62, 0, "Samples", nullptr}, {105, 62, 0, "Milliseconds", nullptr},
  {25, 74, 0, "Output on when sampling", nullptr},
  {25, 84, 0, "Unsigned data", nullptr},
  {25, 94, 0, "Auto hold", nullptr},
  {25, 104, 0, "Confirm destructive actions", nullptr},
  {25, 114, 0, "Find zero loop", nullptr},
  {25, 124, 0, "Input on always", nullptr},
  {12, 136, 4, "Default sound format...", nullptr},
  {25, 145, 0, ".WAV", nullptr}, {73, 145, 0, ".SND", nullptr},
  {271, 13, 4, "Expression menu", nullptr},
  {271, 22, 4, "Filename  Req?  Def f value", nullptr},
  DIGIT(0), DIGIT(1), DIGIT(2), DIGIT(3), DIGIT(4), DIGIT(5), DIGIT(6), DIGIT(7), DIGIT(8), DIGIT(9),
  {262, 144, 4, "Samples path (on startup):", nullptr},
  {262, 166, 4, "Expression path:", nullptr},
};
#undef DIGIT

// The evaluator asks through this whether a slot wants its f typed in.
const bool slotHookSet = (ExprSlotAsksForF = SettingsSlotAsksForF, true);

// ---- reading ------------------------------------------------------------------

// The text being read and its length; only valid inside ReadSettingsText.
const char* fileText = nullptr;
size_t fileLength = 0;

// Copies up to the end of the line, the end of the text or size - 1 characters, whichever comes
// first. A longer value is cut without notice. The size must be at least 1, since the terminator
// is written in every case.
void CopyValue(int from, char* destination, int size) {
  int n = 0;
  for (size_t i = (size_t)from; i < fileLength && fileText[i] != '\n' && n < size - 1; ++i)
    destination[n++] = fileText[i];
  destination[n] = 0;
}

}  // namespace

// Returns the offset just after the "=", or 0 if there is none; 0 is free for this because a value
// has at least the "=" before it. In "version=2.0\niput=1" the key iput starts at 12 and the
// result is 17. The search takes the first place where the key's letters occur, not a whole line,
// so a new key must not be part of anything written before it.
int FindKey(const char* key) {
  if (!fileText) return 0;
  const char* match = std::strstr(fileText, key);
  // The file as written starts with "version"; a key there is not a key line.
  if (!match || match == fileText) return 0;
  const char* equals = std::strchr(match, '=');
  if (!equals) return 0;
  return (int)(equals + 1 - fileText);
}

// A missing key reads as 0, just like one set to 0, so 0 has to be a sensible default for a number
// kept in the file.
int16_t ReadIntKey(const char* key) {
  const int i = FindKey(key);
  if (i == 0) return 0;
  // Room for nine digits, so the sum stays below 1,000,000,000 and fits a 32-bit long. The cast at
  // the end keeps the low 16 bits: 70000 would come out as 4464.
  char number[10];
  CopyValue(i, number, sizeof number);
  // Digits only: a sign or a blank before them ends the number at once.
  long value = 0;
  for (const char* c = number; *c >= '0' && *c <= '9'; ++c) value = value * 10 + (*c - '0');
  return (int16_t)value;
}

// A missing key leaves the destination as it was, so defaults put there beforehand survive. A key
// with nothing after the "=" counts as found and empties the text.
int ReadTextKey(const char* key, char* destination, int size) {
  const int i = FindKey(key);
  if (i == 0) return 0;
  CopyValue(i, destination, size);
  return 1;
}

// The text must end in a zero byte and stay in place during the call; nothing keeps a pointer into
// it afterwards, because texts are copied out.
void ReadSettingsText(const char* text) {
  fileText = text;
  fileLength = std::strlen(text);
  ws.iput = ReadIntKey("iput");
  ws.confirm = ReadIntKey("confirm");
  ws.autohold = ReadIntKey("autohold");
  ws.unsignedData = ReadIntKey("unsigned");
  ws.output = ReadIntKey("output");
  ws.scope = ReadIntKey("scope");
  ws.measure = ReadIntKey("measure");
  ws.inputon = ReadIntKey("inputon");
  ws.format = ReadIntKey("format");
  ws.findzero = ReadIntKey("findzero");
  ReadTextKey("smppath", ws.smppath, sizeof ws.smppath);
  ReadTextKey("exppath", ws.exppath, sizeof ws.exppath);
  // The longest key, such as "expfile0", needs 9 bytes with its terminator.
  char key[12];
  for (int n = 0; n < 10; ++n) {
    const char digit = (char)('0' + n);
    std::snprintf(key, sizeof key, "expfile%c", digit);
    ReadTextKey(key, ws.expfile[n], sizeof ws.expfile[n]);
    std::snprintf(key, sizeof key, "expreq%c", digit);
    expreqCheck[n] = (unsigned char)ReadIntKey(key);
    std::snprintf(key, sizeof key, "expfreq%c", digit);
    ReadTextKey(key, ws.expfreq[n], sizeof ws.expfreq[n]);
  }
  // The caller frees the text after this, so the pointer is dropped; with it null, FindKey answers
  // 0.
  fileText = nullptr;
  fileLength = 0;
}

// Returns 1 if the file was opened and its text processed, and 0 if it is absent, too large or
// there is no memory for it. In those cases the other settings keep the values they had.
int LoadSettings() {
  // Set before the file is opened, so the slots have an f value even without a file or when a key
  // is missing from it.
  for (int n = 0; n < 10; ++n) std::strcpy(ws.expfreq[n], "0");
  std::strcpy(EvaluatorFText, "0");

  int handle;
  if (_dos_open(kSettingsFile, O_RDONLY_DOS, &handle) != 0) return 0;
  long length = 0;
  // The limit keeps the length, even with the terminator added, within a 16-bit count.
  if (_dos_filelength(handle, &length) != 0 || length < 0 || length > 0xFFF0) {
    _dos_close(handle);
    return 0;
  }
  char* text = (char*)farmalloc((unsigned long)length + 1);
  if (!text) {
    _dos_close(handle);
    return 0;
  }
  // A failed read counts as no bytes. The text is then empty, which sets the numbers to 0 and
  // leaves the strings alone.
  unsigned done = 0;
  if (_dos_read(handle, text, (unsigned)length, &done) != 0) done = 0;
  // Ends the text at what was actually read, which may be less than the file's length.
  text[done] = 0;
  _dos_close(handle);

  ReadSettingsText(text);
  // The slot names have just been replaced, and the menu shows copies of them.
  RelabelExpressionMenu();
  farfree(text);
  return 1;
}

// ---- writing ------------------------------------------------------------------

int FormatSettings(char* out, int size) {
  // "version" has to stay first, because FindKey refuses a match at the very start of the text.
  // snprintf returns the length it would have needed, so n can pass size when the buffer is too
  // small.
  int n = std::snprintf(out, (size_t)size,
                        "version=2.0\n"
                        "iput=%d\nconfirm=%d\nautohold=%d\nunsigned=%d\noutput=%d\n"
                        "scope=%d\nmeasure=%d\ninputon=%d\nformat=%d\nfindzero=%d\n"
                        "smppath=%s\nexppath=%s\n",
                        ws.iput, ws.confirm, ws.autohold, ws.unsignedData, ws.output, ws.scope,
                        ws.measure, ws.inputon, ws.format, ws.findzero, ws.smppath, ws.exppath);
  // The test on n stops the loop before out + n could leave the buffer or size - n turn negative.
  for (int slot = 0; slot < 10 && n >= 0 && n < size; ++slot) {
    const int more = std::snprintf(out + n, (size_t)(size - n), "expfile%d=%s\nexpreq%d=%d\nexpfreq%d=%s\n",
                                   slot, ws.expfile[slot], slot, (int)(signed char)expreqCheck[slot], slot,
                                   ws.expfreq[slot]);
    if (more < 0) break;
    n += more;
  }
  // Gives the characters really stored: if 1030 were needed in a buffer of 1024, the result is
  // 1023.
  return n < size ? n : size - 1;
}

// Writes the file in the directory the program started from, then returns to where the user was.
void SaveSettings() {
  const int drive = getdisk();
  char dir[100];
  // An empty dir marks that the current directory is unknown, and the return at the end is then
  // skipped.
  if (_dos_getcwd(dir, sizeof dir) != 0) dir[0] = 0;
  // The drive comes first, since DOS keeps a current directory for each drive and a path without a
  // drive letter applies to the current one.
  setdisk(ws.startDrive);
  _dos_chdir(ws.startDir);

  int handle;
  if (_dos_creat(kSettingsFile, _A_NORMAL, &handle) == 0) {
    // 43 lines: at most about 40 bytes each, with the paths at 32 characters.
    char text[1024];
    const int length = FormatSettings(text, sizeof text);
    unsigned done;
    _dos_write(handle, text, (unsigned)length, &done);
    _dos_close(handle);
  }

  // Outside the block above, so the drive and directory are put back even if the file could not be
  // created.
  setdisk(drive);
  if (dir[0]) _dos_chdir(dir);
}

// ---- the dialog -----------------------------------------------------------------

int SettingsSlotAsksForF(int slot) { return slot >= 0 && slot < 10 && expreqCheck[slot] != 0; }

// Numbers outside 0 ... 9 are ignored. The change reaches the file with the next SaveSettings.
void SetSettingsSlotReq(int slot, int on) {
  if (slot >= 0 && slot < 10) expreqCheck[slot] = (unsigned char)on;
}

// Must be called after any change of ws.expfile, as the labels hold copies. An empty name leaves
// just the digit and a blank.
void RelabelExpressionMenu() {
  for (int n = 0; n < 10; ++n)
    std::snprintf(ExpressionLabels[n], EXPR_LABEL_BYTES, "@%d %s", n, ws.expfile[n]);
}

// Both buttons accept the changes: OK keeps them for this run, and SAVE also writes them to the
// file. If the window cannot be opened, the copies go back as they were loaded and nothing is
// saved.
void SettingsDialog() {
  confirmCheck = (unsigned char)ws.confirm;
  autoholdCheck = (unsigned char)ws.autohold;
  unsignedCheck = (unsigned char)ws.unsignedData;
  outputCheck = (unsigned char)ws.output;
  inputonCheck = (unsigned char)ws.inputon;
  findzeroCheck = (unsigned char)ws.findzero;
  measureRadio.selected = ws.measure;
  scopeRadio.selected = ws.scope;
  iputRadio.selected = ws.iput;
  formatRadio.selected = ws.format;

  int saved = 0;
  // The left edge 320 - 267 = 53 centres the window on the 640 wide screen. Chain links each table
  // and hands over its head.
  ScreenWindow* w = OpenWindow(320 - 534 / 2, 60, 534, 189, 1, "SETTINGS", Chain(settingsControls),
                               Chain(settingsLabels), nullptr);
  if (w) {
    int r;
    do {
      PollKey();
      r = RunEventLoop(w, nullptr);
      // Only an idle pass gives up its time, so a run of events is handled without delay.
      if (r == 0) ReleaseTimeSlice();
    } while (r != CTL_OK && r != CTL_SAVE);
    CloseWindow(w);
    StopPlayback();
    RefreshView();
    saved = r == CTL_SAVE;
  }

  // The text fields have already changed the names in `ws`, so the menu is brought up to date
  // whichever button was used.
  RelabelExpressionMenu();
  // An f value that was cleared becomes "0", so no slot is left with an empty text.
  for (int n = 0; n < 10; ++n)
    if (!ws.expfreq[n][0]) std::strcpy(ws.expfreq[n], "0");

  ws.confirm = (signed char)confirmCheck;
  ws.autohold = (signed char)autoholdCheck;
  ws.unsignedData = (signed char)unsignedCheck;
  ws.output = (signed char)outputCheck;
  ws.inputon = (signed char)inputonCheck;
  ws.findzero = (signed char)findzeroCheck;
  ws.measure = measureRadio.selected;
  ws.scope = scopeRadio.selected;
  ws.iput = iputRadio.selected;
  ws.format = formatRadio.selected;

  MouseHide();
  // The choice between samples and milliseconds may have changed, so the figures are drawn again,
  // with the pointer hidden while that happens.
  ShowViewReadouts();
  ShowLengthReadout();
  MouseShow();

  // Choice 0 is the microphone, 1 the line input and 2 both, so 2 passes both tests.
  if (ws.inputon) {
    if (ws.iput == 1 || ws.iput == 2) CardLineInOn();
    if (ws.iput == 0 || ws.iput == 2) CardMicOn();
  }
  std::strcpy(ws.fileFilter, ws.format == 0 ? "WAV" : "SND");
  // Comes last because the file is composed from `ws`, which has its final values only after the
  // copies above.
  if (saved) SaveSettings();
}
