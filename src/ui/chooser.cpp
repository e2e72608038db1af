// The file chooser: directories first, then the files that match the filter,
// scrolled by a vertical bar, picked by a click and confirmed by a second one.
#include "ui/chooser.h"

#include <cstdio>
#include <cstring>

#include "platform/dosfs.h"
#include "platform/graphics.h"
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
  setfillstyle(SOLID_FILL, 2);
  bar(w->x + 10, w->y + 141, w->x + 206, w->y + 151);
  setcolor(0);
  outtextxy(w->x + 10, w->y + 141, dirText);
  MouseShow();
}

int Rebuild(const char* extension) {
  char pattern[16];
  snprintf(pattern, sizeof pattern, "*.%s", extension);
  return BuildFileList(pattern);
}

void RedrawList() {
  DrawControl(chooserWindow, &scrollBar);
  DrawControl(chooserWindow, &listBox);
}

}  // namespace

int BuildFileList(const char* pattern) {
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
    append(found.name, 0);

  listData.count = static_cast<int16_t>(count);
  listData.selected = 0;
  listData.top = 0;
  scrollData.total = count > 1 ? count : 1;
  scrollData.value = 0;
  lastAppliedTop = 0;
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
  if (chooserWindow) DrawControl(chooserWindow, &listBox);
}

int ChooseFile(int x, int y, char* name, const char* title, char* extension,
               const char* actionLabel, unsigned nameBytes) {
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
    while (!finished) {
      PollKey();
      int r = RunEventLoop(chooserWindow, OnChooserScroll);
      if (r == 0) ReleaseTimeSlice();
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
          d = drive;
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
            ListItem* item = ItemAt(row);
            if (item && _dos_chdir(item->text) == 0) {
              directories = Rebuild(extText);
              ReadDirectory();
              ShowDirectory();
              RedrawList();
            }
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
  return result;
}
