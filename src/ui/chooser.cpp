// The file chooser: directories first, then the files that match the filter,
// scrolled by a vertical bar, picked by a click and confirmed by a second one.
#include "ui/chooser.h"

#include <cstdio>
#include <cstring>

#include "platform/dosfs.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "ui/control.h"
#include "ui/draw.h"
#include "ui/input.h"
#include "ui/internal.h"
#include "ui/scrollbar.h"
#include "ui/textedit.h"
#include "ui/window.h"

using ui_internal::CopyText;
using ui_internal::LowerCase;

namespace {

// A list item and the DOS name it shows, in one allocation.
struct FileItem {
  ListItem item;
  char name[13];
};

enum : int { DIR_TEXT_BYTES = 24 };

char nameText[CHOOSER_NAME_BYTES];
char driveText[2];
char extText[CHOOSER_EXT_BYTES];
char dirText[DIR_TEXT_BYTES];

FieldData nameData = {12, INPUT_NO_SPACE};
FieldData driveData = {1, INPUT_NAME};
FieldData extData = {3, INPUT_NAME};
ListData listData = {0, 0, 14, 0, nullptr};
ScrollBarData scrollData = {0, 0, 12, 115, 14, 0, 0, 0, 0, 0};

Control starButton = {218, 97, 10, 9, 4, Button, "*", nullptr, '*', nullptr};
Control extField = {188, 97, 0, 0, 2, TextField, extText, &extData, 'e', &starButton};
Control listBox = {10, 19, 96, 0, 0, ListBox, nullptr, &listData, NO_HOTKEY, &extField};
Control driveField = {188, 110, 0, 0, 2, TextField, driveText, &driveData, 'v', &listBox};
Control nameField = {132, 124, 0, 0, 2, TextField, nameText, &nameData, NO_HOTKEY, &driveField};
Control scrollBar = {110, 19, 0, 0, 9, ScrollBar, nullptr, &scrollData, NO_HOTKEY, &nameField};
Control actionButton = {156, 30, -1, -1, 4, Button, nullptr, nullptr, 13, &scrollBar};
Control cancelButton = {156, 56, -1, -1, 4, Button, "Cancel", nullptr, 27, &actionButton};

WindowLabel dirLabel = {10, 141, 0, dirText, nullptr};
WindowLabel extLabel = {156, 99, 0, "@Ext:", &dirLabel};
WindowLabel driveLabel = {132, 112, 0, "@Volume:", &extLabel};

ScreenWindow* chooserWindow = nullptr;
int lastAppliedTop = 20;
// For the second-click rule: the previous handled event and the file row it
// picked (-1 for none).
int previousEvent = 0;
int rememberedRow = -1;
// The row the arrow keys chose and show lit; -1 until they are used.
int keyRow = -1;

void FreeItems() {
  ListItem* item = listData.firstItem;
  while (item) {
    ListItem* next = item->next;
    farfree(item);
    item = next;
  }
  listData.firstItem = nullptr;
  listData.count = 0;
}

ListItem* ItemAt(int index) {
  ListItem* item = listData.firstItem;
  for (int i = 0; item && i < index; i++) item = item->next;
  return item;
}

// The directory text holds at most 23 characters; a longer path leaves it
// as it was.
void ReadDirectory() {
  char path[128];
  if (_dos_getcwd(path, sizeof path) == 0 && strlen(path) < DIR_TEXT_BYTES)
    CopyText(dirText, path, DIR_TEXT_BYTES);
}

void ShowDirectory() {
  ScreenWindow* w = chooserWindow;
  MouseHide();
  setfillstyle(SOLID_FILL, UI_FACE);
  bar(w->x + 10, w->y + 141, w->x + 206, w->y + 151);
  setcolor(UI_BLACK);
  outtextxy(w->x + 10, w->y + 141, dirText);
  MouseShow();
}

// What the open chooser lists besides its filter's files (ChooseFile's alsoListed).
int (*alsoListedNow)(const char* name) = nullptr;

// The filter's files, and with "WAV" the ones alsoListedNow takes.
int TakenWithWav(const char* name) {
  if (alsoListedNow(name)) return 1;
  const char* dot = strrchr(name, '.');
  return dot && strcmp(dot, ".WAV") == 0;
}

int Rebuild(const char* extension) {
  char pattern[16];
  snprintf(pattern, sizeof pattern, "*.%s", extension);
  const bool wav = LowerCase((unsigned char)extension[0]) == 'w' && LowerCase((unsigned char)extension[1]) == 'a' &&
                   LowerCase((unsigned char)extension[2]) == 'v' && extension[3] == '\0';
  if (alsoListedNow && wav) return BuildFileList("*.*", TakenWithWav);
  return BuildFileList(pattern);
}

// Lights the arrow keys' row, when it is in view.
void ShowKeyRow() {
  const int shown = keyRow - listData.top;
  if (keyRow < 0 || shown < 0 || shown >= listData.rows) return;
  const ListItem* item = ItemAt(keyRow);
  if (!item) return;
  ScreenWindow* w = chooserWindow;
  const int X = w->x + listBox.x, Y = w->y + listBox.y + 8 * shown;
  MouseHide();
  setfillstyle(SOLID_FILL, UI_DARK);
  bar(X + 1, Y + 2, X + listBox.width + 1, Y + 10);
  setcolor(UI_WHITE);
  outtextxy(X + 2, Y + 2, item->text);
  MouseShow();
}

void RedrawList() {
  DrawControl(chooserWindow, &scrollBar);
  DrawControl(chooserWindow, &listBox);
  ShowKeyRow();
}

}  // namespace

int BuildFileList(const char* pattern, int (*keep)(const char* name)) {
  FreeItems();
  ListItem** tail = &listData.firstItem;
  int count = 0, directories = 0;
  auto append = [&](const char* name, int colour) {
    FileItem* f = static_cast<FileItem*>(farmalloc(sizeof(FileItem)));
    if (!f) return;   // out of memory: the list ends here
    CopyText(f->name, name, sizeof f->name);
    f->item = {f->name, static_cast<int16_t>(colour), nullptr};
    *tail = &f->item;
    tail = &f->item.next;
    count++;
  };

  find_t found;
  for (unsigned r = _dos_findfirst("*.*", _A_SUBDIR, &found); r == 0; r = _dos_findnext(&found)) {
    if (static_cast<unsigned char>(found.attrib) == _A_SUBDIR) {
      append(found.name, 4);
      directories = count;
    }
  }
  for (unsigned r = _dos_findfirst(pattern, _A_NORMAL, &found); r == 0; r = _dos_findnext(&found))
    if (!keep || keep(found.name)) append(found.name, 0);

  listData.count = static_cast<int16_t>(count);
  listData.selected = 0;
  listData.top = 0;
  scrollData.total = count > 1 ? count : 1;
  scrollData.value = 0;
  lastAppliedTop = 0;
  keyRow = -1;
  // A new list: the row remembered from the old one names another file, and
  // a click on it must not confirm the old name.
  rememberedRow = -1;
  previousEvent = 0;
  return directories;
}

void OnChooserScroll(int control) {
  if (control != 3) return;
  int top = static_cast<int>(scrollData.value + 0.5);
  if (top == lastAppliedTop) return;
  listData.top = static_cast<int16_t>(top);
  lastAppliedTop = top;
  if (!chooserWindow) return;
  DrawControl(chooserWindow, &listBox);
  ShowKeyRow();
}

int ChooseFile(int x, int y, char* name, const char* title, char* extension,
               const char* actionLabel, unsigned nameBytes, int (*alsoListed)(const char* name)) {
  alsoListedNow = alsoListed;
  int d = getdisk();
  if (d < 2) {
    setdisk(2);
    d = 2;
  }
  int directories = Rebuild(extension);

  dirText[0] = 0;
  ReadDirectory();
  CopyText(extText, extension, sizeof extText);
  driveText[0] = static_cast<char>('A' + d);
  driveText[1] = 0;
  // A name longer than the field takes (a DOS name, 12 characters) starts the
  // field empty rather than cut: its text would be drawn past the window.
  if (strlen(name) <= (size_t)nameData.maxLength)
    CopyText(nameText, name, sizeof nameText);
  else
    nameText[0] = 0;
  char action[CHOOSER_NAME_BYTES];
  CopyText(action, actionLabel ? actionLabel : "", sizeof action);
  actionButton.text = action;
  actionButton.width = actionButton.height = -1;   // measured again for this label
  cancelButton.width = cancelButton.height = -1;

  chooserWindow = OpenWindow(x, y, 240, 153, 1, title, &cancelButton, &driveLabel, nullptr);
  int result = 0;
  if (chooserWindow) {
    ShowDirectory();
    // Confirms the name field into the caller's buffer, unless it would not
    // fit there whole.
    auto confirm = [&] {
      if (strlen(nameText) >= nameBytes) return false;
      CopyText(name, nameText, nameBytes);
      result = 1;
      return true;
    };
    bool finished = false;
    // The list again after a change of folder.
    auto enterFolder = [&](const char* folder) {
      if (_dos_chdir(folder) != 0) return;
      directories = Rebuild(extText);
      ReadDirectory();
      ShowDirectory();
      RedrawList();
      rememberedRow = -1;
    };
    // The keys that work the chooser without the mouse; true when the key was one.
    auto chooserKey = [&]() {
      if (lastKey == 0 && (lastScan == SCAN_UP || lastScan == SCAN_DOWN) && listData.count > 0) {
        // The arrows move the list's selection, and the name field follows it.
        int row = keyRow < 0 ? (lastScan == SCAN_DOWN ? 0 : listData.count - 1)
                             : keyRow + (lastScan == SCAN_DOWN ? 1 : -1);
        if (row < 0) row = 0;
        if (row >= listData.count) row = listData.count - 1;
        keyRow = row;
        listData.selected = static_cast<int16_t>(row);
        int top = listData.top;
        if (row < top) top = row;
        if (row >= top + listData.rows) top = row - listData.rows + 1;
        listData.top = static_cast<int16_t>(top);
        scrollData.value = top;
        lastAppliedTop = top;
        CopyText(nameText, ItemAt(row)->text, sizeof nameText);
        DrawControl(chooserWindow, &nameField);
        RedrawList();
        return true;
      }
      if (lastKey == 8 && nameText[0] == 0) {   // Backspace on an empty name: the parent folder
        enterFolder("..");
        return true;
      }
      if (lastKey == 13 && keyRow >= 0 && keyRow < directories &&
          strcmp(nameText, ItemAt(keyRow)->text) == 0) {   // Enter on a folder opens it
        nameText[0] = 0;
        DrawControl(chooserWindow, &nameField);
        enterFolder(ItemAt(keyRow)->text);
        return true;
      }
      return false;
    };
    // Whether the key waiting is a character that no control takes: it starts
    // a new name, which the field's editor then reads as typed (case kept, and
    // the keys typed after it too).
    auto startsName = [&]() {
      if (!kbhit()) return false;
      const int c = bioskey(1) & 0xFF;
      if (c <= ' ' || c >= 127 || !InputTakes(nameData.inputClass, c, 0)) return false;
      for (Control* k = &cancelButton; k; k = k->next)
        if (k->hotKey == LowerCase(c)) return false;
      return true;
    };
    while (!finished) {
      if (startsName()) {
        nameText[0] = 0;
        DrawControl(chooserWindow, &nameField);
        if (EditLine(chooserWindow, &nameField)) finished = confirm();
        continue;
      }
      PollKey();
      if (chooserKey()) continue;
      int r = RunEventLoop(chooserWindow, OnChooserScroll);
      switch (r) {
        case 1:   // name was never written, so it stays as it was
          finished = true;
          break;
        case 2:
        case 4:
          finished = confirm();
          break;
        case 3:
          OnChooserScroll(3);
          break;
        case 5: {
          // A: and B: are floppies the chooser never lists; a non-letter names no drive.
          int drive = LowerCase(static_cast<unsigned char>(driveText[0])) - 'a';
          if (drive < 2 || drive > 25) drive = d;
          setdisk(drive);
          d = getdisk();   // a drive that is not there leaves the current one
          driveText[0] = static_cast<char>('A' + d);
          driveText[1] = 0;
          DrawControl(chooserWindow, &driveField);
          directories = Rebuild(extText);
          ReadDirectory();
          ShowDirectory();
          RedrawList();
          break;
        }
        case 6: {
          int row = listData.selected;
          if (row < directories) {
            if (ListItem* item = ItemAt(row)) enterFolder(item->text);
            rememberedRow = -1;
          } else if (previousEvent == 6 && row == rememberedRow) {
            finished = confirm();
          } else if (row < listData.count) {
            CopyText(nameText, ItemAt(row)->text, sizeof nameText);
            DrawControl(chooserWindow, &nameField);
            rememberedRow = row;
          } else {
            rememberedRow = -1;   // an empty row picks nothing
          }
          break;
        }
        case 7:
          directories = Rebuild(extText);
          CopyText(extension, extText, CHOOSER_EXT_BYTES);
          RedrawList();
          break;
        case 8:
          directories = Rebuild("*");
          CopyText(extension, "*", CHOOSER_EXT_BYTES);
          CopyText(extText, "*", sizeof extText);
          RedrawList();
          DrawControl(chooserWindow, &extField);
          break;
      }
      if (r >= 5 && r <= 8) previousEvent = r;
    }
    CloseWindow(chooserWindow);
    chooserWindow = nullptr;
  }
  FreeItems();
  listData.selected = 0;
  listData.top = 0;
  scrollData.total = 0;
  scrollData.value = 0;
  actionButton.text = nullptr;
  alsoListedNow = nullptr;
  return result;
}
