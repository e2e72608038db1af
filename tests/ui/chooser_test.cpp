// The file chooser over a host folder as drive C:.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dosfs.h"
#include "ui_fixture.h"

namespace {

namespace fs = std::filesystem;

// The window is centred at y 79: (200, 79). Places on the screen:
constexpr int kListX = 210, kListY = 98;          // list box (10, 19)
constexpr int kNameX = 332, kNameY = 203;         // name field (132, 124)
constexpr int kDriveX = 388, kDriveY = 189;       // drive field (188, 110)

class Chooser : public UiTest {
 protected:
  fs::path root;
  Chooser() {
    root = fs::temp_directory_path() / ("tk_ui_chooser_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "SUB");
    for (const char* f : {"A.SND", "B.SND", "C.SND", "B.WAV", "LONGNAME.WAV"}) Touch(root / f);
    for (const char* f : {"P.SND", "Q.SND", "R.SND"}) Touch(root / "SUB" / f);
    for (int i = 0; i < 29; i++) {
      char n[16];
      snprintf(n, sizeof n, "F%02d.DAT", i);
      Touch(root / n);
    }
    driveC = root.string();
  }
  ~Chooser() override { fs::remove_all(root); }
  static void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

  static int RowY(int r) { return kListY + 2 + 8 * r; }
  void ClickRow(unsigned ms, int r) { ClickAt(ms, kListX + 20, RowY(r) + 4); }
  // Whether list row r shows text in its colour, or nothing when text is null.
  static bool Row(int r, const char* text, int colour) {
    if (text) return ShowsText(kListX + 2, RowY(r), text, colour);
    for (int x = kListX + 2; x < kListX + 96; x++)
      for (int y = RowY(r); y < RowY(r) + 8; y++)
        if (Px(x, y) != 2) return false;
    return true;
  }
  int Choose(char* name, char* ext, unsigned nameBytes = CHOOSER_NAME_BYTES) {
    int r = ChooseFile(-1, 79, name, "LOAD", ext, " Load ", nameBytes);
    ExpectBalanced();
    return r;
  }
};

TEST_F(Chooser, DirectoriesThenMatchingFilesAndTheStarButton) {
  char name[20] = "OLD.SND", ext[4] = "WAV";
  bool wavList = false, starList = false;
  CheckAt(50, [&] {
    wavList = Row(0, "SUB", 4) && Row(1, "B.WAV", 0) && Row(2, "LONGNAME.WAV", 0) &&
              Row(3, nullptr, 0) && ShowsText(kNameX + 2, kNameY + 2, "OLD.SND", 2);
  });
  ClickAt(10, 423, 180);   // "*"
  CheckAt(50, [&] {
    // The extension field (388, 176) shows the new filter.
    starList = Row(0, "SUB", 4) && Row(1, "A.SND", 0) && Row(2, "B.SND", 0) &&
               ShowsText(390, 178, "*", 2);
  });
  // A filter typed into the extension field (hot key "e").
  bool sndList = false;
  TypeAt(10, "e");
  KeyAt(10, "Backspace");
  TypeAt(10, "SND");
  KeyAt(10, "Enter");
  CheckAt(30, [&] {
    sndList = Row(0, "SUB", 4) && Row(1, "A.SND", 0) && Row(2, "B.SND", 0) &&
              Row(3, "C.SND", 0) && Row(4, nullptr, 0);
  });
  KeyAt(10, "Esc");
  EXPECT_EQ(Choose(name, ext), 0);
  EXPECT_TRUE(wavList);
  EXPECT_TRUE(starList);
  EXPECT_TRUE(sndList);
  EXPECT_STREQ(ext, "SND");        // the caller's filter changed for good
  EXPECT_STREQ(name, "OLD.SND");   // a cancel leaves the name
}

TEST_F(Chooser, TypedNameConfirmedByEnter) {
  struct Case { bool byButton; } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byButton);
    char name[20] = "OLD.SND", ext[4] = "SND";
    ClickAt(50, kNameX + 20, kNameY + 5);   // into the name field
    for (int i = 0; i < 7; i++) KeyAt(10, "Backspace");
    TypeAt(10, "New.snd");
    KeyAt(10, c.byButton ? "Esc" : "Enter");  // Escape ends the edit, keeping the text
    if (c.byButton) KeyAt(50, "Enter");       // then Enter is the action button's key
    EXPECT_EQ(Choose(name, ext), 1);
    EXPECT_STREQ(name, "New.snd");
  }
}

TEST_F(Chooser, KeysAloneChooseAFile) {
  // ext WAV lists SUB, B.WAV, LONGNAME.WAV. Down lights SUB and names it; Enter
  // opens it; Backspace on the emptied name goes back up; Down, Down lights
  // B.WAV (lit, and in the name field) and Enter confirms it.
  char name[20] = "", ext[4] = "WAV";
  bool lit = false, inSub = false, backUp = false;
  KeyAt(50, "Down");
  CheckAt(30, [&] { lit = ShowsText(kListX + 2, RowY(0), "SUB", 15) && ShowsText(kNameX + 2, kNameY + 2, "SUB", 2); });
  KeyAt(10, "Enter");
  CheckAt(30, [&] { inSub = Row(0, nullptr, 0) || !Row(0, "SUB", 4); });
  KeyAt(10, "Backspace");
  CheckAt(30, [&] { backUp = Row(0, "SUB", 4) && Row(1, "B.WAV", 0); });
  KeyAt(10, "Down");
  KeyAt(10, "Down");
  KeyAt(10, "Up");
  KeyAt(10, "Down");
  KeyAt(10, "Enter");
  EXPECT_EQ(Choose(name, ext), 1);
  EXPECT_TRUE(lit);
  EXPECT_TRUE(inSub);
  EXPECT_TRUE(backUp);
  EXPECT_STREQ(name, "B.WAV");

  // A typed character starts a new name with it (case kept); Escape cancels.
  char typed[20] = "OLD.WAV";
  TypeAt(50, "New.wav");
  KeyAt(10, "Enter");
  EXPECT_EQ(Choose(typed, ext), 1);
  EXPECT_STREQ(typed, "New.wav");
  char kept[20] = "OLD.WAV";
  KeyAt(50, "Esc");
  EXPECT_EQ(Choose(kept, ext), 0);
  EXPECT_STREQ(kept, "OLD.WAV");
}

TEST_F(Chooser, NoMemoryForTheWindow) {
  char name[20] = "OLD", ext[4] = "SND";
  unsigned long before;
  {
    Hog hog(2048);
    before = coreleft();
    EXPECT_EQ(Choose(name, ext), 0);
    EXPECT_EQ(coreleft(), before);   // the listing was given back
  }
  EXPECT_STREQ(name, "OLD");
}

TEST_F(Chooser, OneClickFillsTheNameASecondConfirms) {
  char name[20] = "", ext[4] = "SND";
  bool filled = false, moved = false;
  ClickRow(50, 1);                      // A.SND
  CheckAt(30, [&] { filled = ShowsText(kNameX + 2, kNameY + 2, "A.SND", 2); });
  ClickRow(10, 2);                      // B.SND: only moves the selection
  CheckAt(30, [&] { moved = ShowsText(kNameX + 2, kNameY + 2, "B.SND", 2); });
  ClickRow(10, 1);
  ClickRow(10, 1);                      // the second click on the same row
  EXPECT_EQ(Choose(name, ext), 1);
  EXPECT_TRUE(filled);
  EXPECT_TRUE(moved);
  EXPECT_STREQ(name, "A.SND");
}

TEST_F(Chooser, ANewDirectoryForgetsTheRememberedRow) {
  char name[20] = "OLD", ext[4] = "SND";
  bool listed = false, filled = false;
  ClickRow(50, 2);                      // B.SND in C:\, row 2
  ClickRow(10, 0);                      // into SUB
  CheckAt(30, [&] { listed = Row(0, ".", 4) && Row(1, "..", 4) && Row(2, "P.SND", 0); });
  ClickRow(10, 2);                      // row 2 again, but another file: one click only fills
  CheckAt(30, [&] { filled = ShowsText(kNameX + 2, kNameY + 2, "P.SND", 2); });
  KeyAt(10, "Esc");
  EXPECT_EQ(Choose(name, ext), 0);
  EXPECT_TRUE(listed);
  EXPECT_TRUE(filled);
  EXPECT_STREQ(name, "OLD");
  char cwd[80];
  ASSERT_EQ(_dos_getcwd(cwd, sizeof cwd), 0u);
  EXPECT_STREQ(cwd, "C:\\SUB");
}

TEST_F(Chooser, ANameTooLongForTheCallerIsNotConfirmed) {
  char name[8] = "OLD", ext[4] = "WAV";
  ClickRow(50, 2);                      // LONGNAME.WAV: 12 characters, a buffer of 8
  ClickRow(10, 2);
  ClickRow(10, 1);                      // B.WAV fits
  ClickRow(10, 1);
  EXPECT_EQ(Choose(name, ext, sizeof name), 1);
  EXPECT_STREQ(name, "B.WAV");
}

TEST_F(Chooser, AHostNameTooLongForDosIsListedAndChosenByItsAlias) {
  Touch(root / "Recorded take one.smp");
  char name[20] = "", ext[4] = "SMP";
  ClickRow(50, 1);
  ClickRow(10, 1);
  EXPECT_EQ(Choose(name, ext), 1);
  // An 8.3 name that DOS finds again, not the host's name cut to the field.
  EXPECT_LE(strlen(name), 12u);
  EXPECT_EQ(strchr(name, ' '), nullptr);
  EXPECT_NE(strchr(name, '~'), nullptr) << name;
  find_t found;
  EXPECT_EQ(_dos_findfirst(name, _A_NORMAL, &found), 0u) << name;
}

TEST_F(Chooser, DriveFieldKeepsCForFloppiesAndNonLetters) {
  for (const char* typed : {"a", "B", "~", "1"}) {
    SCOPED_TRACE(typed);
    char name[20] = "", ext[4] = "SND";
    bool shown = false;
    TypeAt(50, "v");                    // the drive field's hot key
    KeyAt(10, "Backspace");
    TypeAt(10, typed);
    KeyAt(10, "Enter");
    CheckAt(30, [&] { shown = ShowsText(kDriveX + 2, kDriveY + 2, "C", 2); });
    KeyAt(10, "Esc");
    EXPECT_EQ(Choose(name, ext), 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(getdisk(), 2);
  }
}

TEST_F(Chooser, ANameLongerThanTheFieldStartsItEmptyAndEditsStayInTheWindow) {
  // Load into buffer hands the chooser 17 blanks: the field holds 12.
  char name[18] = "                 ", ext[4] = "SND";
  bool inside = true;
  ClickAt(50, kNameX + 4, kNameY + 4);   // edit the name field: its cursor goes to the end
  TypeAt(20, "AB");
  CheckAt(20, [&] {
    // Nothing right of the window (x 200 ... 440) on the field's rows.
    for (int x = 441; x < 520; ++x)
      for (int y = kNameY; y <= kNameY + 10; ++y) inside = inside && getpixel(x, y) == getpixel(x, kNameY - 40);
    inside = inside && ShowsText(kNameX + 2, kNameY + 2, "AB", 2);
  });
  KeyAt(10, "Esc");
  KeyAt(20, "Esc");
  EXPECT_EQ(Choose(name, ext, sizeof name), 0);
  EXPECT_TRUE(inside);
}

TEST_F(Chooser, OpeningOnAFloppyDriveSwitchesToC) {
  char name[20] = "", ext[4] = "SND";
  setdisk(0);
  ASSERT_EQ(getdisk(), 0);
  bool shown = false;
  CheckAt(50, [&] { shown = ShowsText(kDriveX + 2, kDriveY + 2, "C", 2); });
  KeyAt(10, "Esc");
  EXPECT_EQ(Choose(name, ext), 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(getdisk(), 2);
}

TEST_F(Chooser, ListFollowsTheDraggedThumb) {
  // SUB and 29 files: 30 items, tops 0 ... 16.
  char name[20] = "", ext[4] = "DAT";
  bool midway = false, bottom = false;
  MoveAt(50, 316, 120);                 // on the thumb (track from y 109)
  ButtonsAt(10, 1);
  MoveAt(20, 316, 145);                 // thumb offset 25 of 93.6: top 8
  CheckAt(20, [&] { midway = Row(0, "F07.DAT", 0); });
  MoveAt(10, 316, 390);
  CheckAt(20, [&] { bottom = Row(0, "F15.DAT", 0) && Row(13, "F28.DAT", 0); });
  ButtonsAt(10, 0);
  KeyAt(50, "Esc");
  EXPECT_EQ(Choose(name, ext), 0);
  EXPECT_TRUE(midway);
  EXPECT_TRUE(bottom);
}

}  // namespace
