// Every public drawing call hides the mouse cursor and shows it again: the
// driver's counter is where it was after each of them.
#include <functional>

#include "ui_fixture.h"

namespace {

using Balance = UiTest;

char fieldText[9] = "ABC";
char areaText[32] = "text";
unsigned char checkState = 1;
FieldData field = {8, INPUT_ANY};
TextAreaData areaData = {30, INPUT_ANY, 3, 10};
RadioData radio = {1, 3, 4, 0};
ListItem item = {"ITEM", 0, nullptr};
ListData list = {0, 0, 4, 1, &item};
ScrollBarData scroll = {3, 0, 12, 80, 5, 20, 0, 0, 0, 0};
char marker = 1;

// The controls are declared back to front because each one takes the address of the next. The
// chain therefore runs from button through textField, check, radioGroup, scrollBar and listBox to
// area, and the results expected from RunEventLoop are places in it counted from 1: button 1,
// textField 2, check 3, scrollBar 5. Inserting or moving a control shifts those numbers.
Control area = {150, 100, 0, 0, 15, TextArea, areaText, &areaData, 't', nullptr};
Control listBox = {150, 30, 60, 0, 0, ListBox, nullptr, &list, NO_HOTKEY, &area};
Control scrollBar = {120, 20, 0, 0, 9, ScrollBar, nullptr, &scroll, NO_HOTKEY, &listBox};
Control radioGroup = {80, 20, 0, 0, 0, RadioGroup, nullptr, &radio, NO_HOTKEY, &scrollBar};
Control check = {80, 80, 0, 0, 0, CheckBox, nullptr, &checkState, 'k', &radioGroup};
Control textField = {10, 60, 0, 0, 15, TextField, fieldText, &field, 'f', &check};
Control button = {10, 30, -1, -1, 4, Button, "@Go", &marker, 13, &textField};
WindowLabel label = {-1, 130, 0, "@Label", nullptr};

// The entries link to each other inside their own array, and the null in the last one ends the
// list; OpenPullDown is expected to return 3 for these three.
MenuItem items[] = {{"@One", 'o', &items[1]}, {"\xFF", NO_HOTKEY, &items[2]}, {"@Two", 't', nullptr}};
Menu menu = {"@Menu", items, 'm', nullptr, 0, 0, 0};
MenuBar menuBar = {11, 14, 0, 0, nullptr, &menu};

TEST_F(Balance, EveryPublicCallShowsWhatItHid) {
  ScreenWindow* w = OpenWindow(-1, 100, 300, 150, 1, "ALL", &button, &label, nullptr);
  ASSERT_NE(w, nullptr);
  ExpectBalanced();
  ScreenWindow* main = OpenWindow(0, 14, 639, 60, 0, " ", nullptr, nullptr, &menuBar);
  ASSERT_NE(main, nullptr);
  ExpectBalanced();

  // The steps run in this order on the same two windows and the same global controls, so an edit
  // or a move made by one is still there for the next. Input is queued, or put in lastKey, before
  // the call that consumes it, because a modal call does not return to the test until it has
  // finished.
  struct Step { const char* name; std::function<void()> run; } steps[] = {
      {"DrawWindow", [&] { DrawWindow(w); }},
      {"DrawControl each kind", [&] { for (Control* c = &button; c; c = c->next) DrawControl(w, c); }},
      {"LayoutMenuBar", [&] { LayoutMenuBar(&menuBar); }},
      {"DrawMenuTitle", [&] { DrawMenuTitle(&menu, 1); DrawMenuTitle(&menu, 0); }},
      {"Open/DrawMenuItem/ClosePullDown", [&] {
         EXPECT_EQ(OpenPullDown(&menuBar, &menu), 3);
         DrawMenuItem(&menuBar, &menu, 0, 1);
         DrawMenuItem(&menuBar, &menu, 1, 1);
         ClosePullDown(&menuBar, &menu);
       }},
      {"RunEventLoop idle", [&] { EXPECT_EQ(RunEventLoop(w, nullptr), 0); }},
      {"RunEventLoop button key", [&] { lastKey = 13; EXPECT_EQ(RunEventLoop(w, nullptr), 1); lastKey = 0; }},
      {"RunEventLoop check box key", [&] { lastKey = 'k'; EXPECT_EQ(RunEventLoop(w, nullptr), 3); lastKey = 0; }},
      {"EditLine", [&] { KeyAt(10, "Right"); KeyAt(10, "Enter"); lastKey = 'f'; EXPECT_EQ(RunEventLoop(w, nullptr), 2); lastKey = 0; }},
      {"EditArea", [&] { TypeAt(10, "x"); KeyAt(10, "Esc"); lastKey = 't'; EXPECT_EQ(RunEventLoop(w, nullptr), 0); lastKey = 0; }},
      {"scroll arrow", [&] {
         // Taken from the window's current position, so the click still hits the scroll bar if the
         // window opens elsewhere.
         int X = w->x + scrollBar.x, Y = w->y + scrollBar.y;
         machine::MouseHostMove(X + 5, Y + static_cast<int>(scroll.height) + 6);
         machine::MouseHostButtons(1);
         ButtonsAt(150, 0);
         EXPECT_EQ(RunEventLoop(w, nullptr), 5);
       }},
      {"menu by key", [&] { lastKey = 'm'; KeyAt(20, "t"); EXPECT_EQ(RunEventLoop(main, nullptr), MENU_CHOSEN); lastKey = 0; }},
      {"ShowMessageBox", [&] { KeyAt(20, "Enter"); EXPECT_EQ(ShowMessageBox(125, "ERROR", " x ", "OKEY", nullptr), 0); }},
      {"DragWindow", [&] {
         // Both points are worked out before the loop runs, from where the window stands then: the
         // pointer goes from (20, 5) to (40, 30) inside it, a drag of 20 right and 25 down.
         machine::MouseHostMove(w->x + 20, w->y + 5);
         machine::MouseHostButtons(1);
         MoveAt(20, w->x + 40, w->y + 30);
         ButtonsAt(20, 0);
         EXPECT_EQ(RunEventLoop(w, nullptr), WINDOW_MOVED);
       }},
      {"ChooseFile", [&] { char name[20] = "", ext[4] = "WAV"; KeyAt(20, "Esc"); EXPECT_EQ(ChooseFile(-1, 79, name, "LOAD", ext, " Load "), 0); }},
  };
  for (const Step& s : steps) {
    s.run();
    EXPECT_EQ(machine::MouseShowCounter(), 0) << s.name;
    // Parks the pointer below both windows, so that the next step does not start with it resting
    // on a control.
    machine::MouseHostMove(600, 380);
    lastKey = 0;   // a modal call leaves the last key it polled
  }
  CloseWindow(main);
  CloseWindow(w);
  ExpectBalanced();
}

}  // namespace
