// The line and area editors run from the event loop, fed by scripted keys.
#include <cstring>
#include <string>

#include "ui_fixture.h"

namespace {

char digits[5], name[9], plain[9];
char area[256];
FieldData digitData = {4, INPUT_DIGITS};
FieldData nameData = {8, INPUT_NAME};
FieldData plainData = {8, INPUT_ANY};
TextAreaData areaData = {255, INPUT_ANY, 5, 51};

Control areaControl = {10, 80, 0, 0, 15, TextArea, area, &areaData, 't', nullptr};
Control plainField = {10, 60, 0, 0, 15, TextField, plain, &plainData, 'p', &areaControl};
Control nameField = {10, 40, 0, 0, 15, TextField, name, &nameData, 'n', &plainField};
Control digitField = {10, 20, 0, 0, 15, TextField, digits, &digitData, 'd', &nameField};

class TextEdit : public UiTest {
 protected:
  ScreenWindow* w = nullptr;
  void SetUp() override {
    UiTest::SetUp();
    w = OpenWindow(50, 50, 560, 150, 1, "EDIT", &digitField, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
  }
  void TearDown() override {
    CloseWindow(w);
    UiTest::TearDown();
  }
  // Activates a control by its hot key and types keys, 10 ms apart (a name
  // of more than one letter is a key name such as "Backspace").
  int Edit(int hotKey, const std::vector<std::string>& keys) {
    for (const std::string& k : keys) {
      if (k.size() == 1) TypeAt(10, k);
      else KeyAt(10, k.c_str());
    }
    lastKey = static_cast<int16_t>(hotKey);
    int r = RunEventLoop(w, nullptr);
    lastKey = 0;
    ExpectBalanced();
    return r;
  }
  static bool CursorAt(int x, int y) {
    for (int j = 0; j <= 8; j++)
      if (Px(x, y + j) != 3) return false;
    return true;
  }
};

TEST_F(TextEdit, FieldsTakeTheirClassAndLength) {
  struct Case { char* buffer; const char* start; int key; std::vector<std::string> keys; const char* end; int result; } cases[] = {
      {digits, "1234", 'd', {"5", "Enter"}, "1234", 1},                // full: no more digits
      {digits, "12", 'd', {"x", "3", "Enter"}, "123", 1},              // letters refused with room
      {digits, "1234", 'd', {"Backspace", "9", "Enter"}, "1239", 1},   // the last one replaced
      {digits, "12", 'd', {"Left", "Left", "Delete", "Enter"}, "2", 1},
      {name, "AB", 'n', {" ", ".", "c", "Enter"}, "ABc", 2},           // case kept; no space, no dot
      {plain, "ab", 'p', {" ", ".", "Left", "Z", "Esc"}, "ab Z.", 0},  // Escape keeps the text, reports nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    strcpy(c.buffer, c.start);
    DrawControl(w, c.buffer == digits ? &digitField : c.buffer == name ? &nameField : &plainField);
    EXPECT_EQ(Edit(c.key, c.keys), c.result);
    EXPECT_STREQ(c.buffer, c.end);
  }
}

TEST_F(TextEdit, HotKeyStartsAtTheEndWithoutTypingItself) {
  strcpy(name, "AB");
  DrawControl(w, &nameField);
  bool cursor = false;
  CheckAt(20, [&] { cursor = CursorAt(60 + 8 * 2 + 1, 90 + 1); });
  KeyAt(10, "Enter");
  PushKey("n");
  PollKey();   // the key that activates the field is the one read here
  EXPECT_EQ(RunEventLoop(w, nullptr), 2);
  lastKey = 0;
  EXPECT_TRUE(cursor);
  EXPECT_STREQ(name, "AB");
  EXPECT_TRUE(ShowsText(62, 92, "AB", 15));
  ExpectBalanced();
}

TEST_F(TextEdit, AreaCursorAtTheEndOfAFullRow) {
  // 51 characters in rows of 51: the end is row 0, column 51; a typed
  // character goes to row 1 first.
  std::string full(51, 'A');
  strcpy(area, full.c_str());
  DrawControl(w, &areaControl);
  const int X = 60, Y = 130;
  bool atEnd = false, nextRow = false;
  KeyAt(10, "End");
  CheckAt(10, [&] { atEnd = CursorAt(X + 8 * 51 + 1, Y + 1); });
  TypeAt(10, "b");
  CheckAt(10, [&] { nextRow = CursorAt(X + 8 * 1 + 1, Y + 8 + 1); });
  KeyAt(10, "Enter");
  lastKey = 't';
  EXPECT_EQ(RunEventLoop(w, nullptr), 4);
  lastKey = 0;
  EXPECT_TRUE(atEnd);
  EXPECT_TRUE(nextRow);
  EXPECT_EQ(std::string(area), full + "b");
  EXPECT_TRUE(ShowsText(X + 2, Y + 2 + 8, "b", 15));
  ExpectBalanced();

  // Backspace twice from row 1, column 1: back over the row boundary.
  EXPECT_EQ(Edit('t', {"Backspace", "Backspace", "Enter"}), 4);
  EXPECT_EQ(std::string(area), std::string(50, 'A'));
}

TEST_F(TextEdit, AreaClickPlacesTheCursor) {
  strcpy(area, "hello");
  DrawControl(w, &areaControl);
  // A click in the cell of column 2 of row 0, then "x".
  machine::MouseHostMove(60 + 2 * 8 + 4, 130 + 4);
  machine::MouseHostButtons(1);
  ButtonsAt(20, 0);
  TypeAt(10, "x");
  KeyAt(10, "Enter");
  EXPECT_EQ(RunEventLoop(w, nullptr), 4);
  EXPECT_STREQ(area, "hexllo");
  // A click past the text puts the cursor at its end.
  machine::MouseHostMove(60 + 40 * 8, 130 + 20);
  machine::MouseHostButtons(1);
  ButtonsAt(20, 0);
  TypeAt(10, "!");
  KeyAt(10, "Esc");
  EXPECT_EQ(RunEventLoop(w, nullptr), 0);
  EXPECT_STREQ(area, "hexllo!");
  ExpectBalanced();
}

TEST_F(TextEdit, AClickOutsideEndsTheEditAsEnterAndGoesOnToWhatItHit) {
  // The name field is edited by its key; a click on the plain field ends that
  // edit (the text kept, reported as Enter would) and starts the plain one,
  // which a click on the area ends in turn.
  strcpy(name, "AB");
  strcpy(plain, "x");
  area[0] = 0;
  const int plainX = 50 + 10 + 20, plainY = 50 + 60 + 5;
  TypeAt(10, "c");
  ClickAt(30, plainX, plainY);
  lastKey = 'n';
  EXPECT_EQ(RunEventLoop(w, nullptr), 2);
  lastKey = 0;
  EXPECT_STREQ(name, "ABc");
  TypeAt(30, "y");
  ClickAt(30, 50 + 10 + 100, 50 + 80 + 12);   // inside the area
  EXPECT_EQ(RunEventLoop(w, nullptr), 3);
  EXPECT_STREQ(plain, "xy");
  TypeAt(30, "z");
  KeyAt(10, "Enter");
  EXPECT_EQ(RunEventLoop(w, nullptr), 4);
  EXPECT_STREQ(area, "z");
  ExpectBalanced();
  // A click inside the field being edited does not end it.
  ClickAt(10, 50 + 10 + 30, 50 + 40 + 5);
  TypeAt(30, "d");
  KeyAt(10, "Enter");
  lastKey = 'n';
  EXPECT_EQ(RunEventLoop(w, nullptr), 2);
  lastKey = 0;
  EXPECT_STREQ(name, "ABcd");
}

TEST_F(TextEdit, InputClasses) {
  struct Case { int inputClass, key, field, area; } cases[] = {
      {INPUT_ANY, ' ', 1, 1},     {INPUT_NO_SPACE, ' ', 0, 0}, {INPUT_NO_SPACE, '.', 1, 1},
      {INPUT_NO_DOT, '.', 0, 0},  {INPUT_NAME, '.', 0, 0},     {INPUT_NAME, 'a', 1, 1},
      {INPUT_DIGITS, '7', 1, 1},  {INPUT_DIGITS, '.', 0, 0},   {INPUT_NUMBER, '.', 1, 1},
      {INPUT_NUMBER, 'e', 0, 1},  {INPUT_ANY, 9, 0, 0},        {INPUT_ANY, 27, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InputTakes(c.inputClass, c.key, 0), c.field) << c.inputClass << " " << c.key;
    EXPECT_EQ(InputTakes(c.inputClass, c.key, 1), c.area) << c.inputClass << " " << c.key;
  }
}

}  // namespace
