// The settings file and the SETTINGS dialog on the headless machine, with C:
// a fresh host folder: the file's exact bytes, reading it back, hand-edited
// files, and the dialog's OK and SAVE with the input switching.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "app/screen.h"
#include "app/settings.h"
#include "card/card.h"
#include "expr/evaluator.h"
#include "platform/dosfs.h"
#include "platform/graphics.h"
#include "platform/keyboard/keyboard_device.h"
#include "platform/machine/machine.h"
#include "platform/mouse/mouse_device.h"
#include "platform/pc.h"
#include "ui/ui.h"
#include "workspace/workspace.h"

namespace fs = std::filesystem;

namespace {

// The dialog's top-left corner on the screen.
constexpr int kX = 320 - 534 / 2, kY = 60;

// Each test runs on its own headless machine, whose C: is a fresh host folder, with graphics,
// mouse and card opened in SetUp. The dialog blocks until it is closed, so a test first schedules
// its clicks and keys on the machine clock with After, ClickAt, ClickControl or EnterAt and only
// then calls SettingsDialog. The settings under test live in the global ws, which is saved before
// and put back after each test.
class Settings : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs and cleans up.
  void SetUp() override {
    saved_ = ws;
    // Process id and test name keep test processes running side by side out of each other's
    // folder; the remove_all below clears what an aborted run with the same name left.
    dir_ = fs::temp_directory_path() / ("tk_settings_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "SUB");
    MachineOptions o;
    o.headless = true;
    o.time_limit_s = 120;
    o.drive_c = dir_.string();
    // The machine has to run before graphics, mouse and card are opened, since they all work on
    // it.
    machine::Start(o);
    int driver = VGA, mode = VGAHI;
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), grOk);
    SetUiPalette();
    ASSERT_EQ(MouseReset(), 1);
    MouseSetRange(0, 0, 640, 394);
    MouseShow();
    machine::MouseHostMove(600, 380);
    CardConfig config;
    ws.cardConfig = config;
    ASSERT_EQ(CardOpen(config, 14), 1);
    // Reset only after CardOpen, so that nothing set in ws for opening the card reaches a test;
    // the fields a test needs are filled in again below.
    ws = Workspace{};
    ws.cardMemory = 1 << 20;
    ws.bufferStart = ws.cardMemory;
    ws.startDrive = (int16_t)getdisk();
    // SaveSettings writes to the start directory, so it is recorded here, while C: is still at its
    // root.
    ASSERT_EQ(_dos_getcwd(ws.startDir, sizeof ws.startDir), 0u);
    // The slots' check boxes are cleared through their own call, in addition to the reset of ws,
    // so that no box stays set from an earlier test.
    for (int n = 0; n < 10; ++n) SetSettingsSlotReq(n, 0);
    lastKey = 0;
    scriptUs_ = machine::NowUs();
  }
  // Card and graphics close while the machine still runs, and the folder goes last, when no drive
  // is mapped to it any more.
  void TearDown() override {
    CardClose();
    closegraph();
    ws = saved_;
    machine::Stop();
    fs::remove_all(dir_);
  }

  // The temporary stream closes at the end of the statement, so the file is complete before
  // LoadSettings opens it. Binary mode keeps the bytes as given, and an existing file is replaced.
  void Write(const std::string& text) { std::ofstream(dir_ / "tonekiln.set", std::ios::binary) << text; }
  // A missing file reads as an empty string.
  std::string Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  // Input steps on the machine clock, each ms after the previous one; they
  // run while the dialog polls.
  void After(unsigned ms, std::function<void()> fn) {
    // Counting from the later of the two times lets one script follow another: steps queued before
    // a dialog build on each other, while after a dialog, when the clock may have passed the last
    // step, the next one still lies ahead. With the last step at 260 ms and the clock at 500 ms,
    // After(200) runs at 700 ms.
    scriptUs_ = std::max(scriptUs_, machine::NowUs()) + ms * 1000ull;
    machine::At(scriptUs_, std::move(fn));
  }
  // Move, press and release are separate steps 30 ms apart, so that a polling loop can see each
  // state. ClickAt(200, ...) from time 0 moves at 200 ms, presses at 230 and releases at 260. The
  // position is captured by value because the step runs after this method has returned.
  void ClickAt(unsigned ms, int x, int y) {
    After(ms, [=] { machine::MouseHostMove(x, y); });
    After(30, [] { machine::MouseHostButtons(1); });
    After(30, [] { machine::MouseHostButtons(0); });
  }
  void EnterAt(unsigned ms) {
    After(ms, [] {
      uint8_t scan, ch;
      // On failure this leaves only the lambda, and no key is pushed.
      ASSERT_TRUE(machine::KeyForName("Enter", &scan, &ch));
      machine::KeyboardPush(scan, ch);
    });
  }
  // A dialog control at (x, y) relative to the window; check boxes and radio
  // buttons take the click 5 right and 4 down of their corner.
  void ClickControl(unsigned ms, int x, int y) { ClickAt(ms, kX + x + 5, kY + y + 4); }

  // The two bits work in opposite senses: a set bit 0 means the line input is off, a set bit 2
  // means the microphone is on. Both are read from the driver's shadow copy of the mixer register.
  static bool LineOn() { return !(cardDriver.mixShadow & 0x01); }
  static bool MicOn() { return (cardDriver.mixShadow & 0x04) != 0; }

  Workspace saved_;
  fs::path dir_;
  // Machine time in microseconds of the last scheduled step; it never runs backwards.
  uint64_t scriptUs_ = 0;
};

// Every setting away from its default, so that a lost key shows.
void FillNonDefault() {
  ws.iput = 2;
  ws.confirm = 0;
  ws.autohold = 0;
  ws.unsignedData = 0;
  ws.output = 0;
  ws.scope = 1;
  ws.measure = 1;
  ws.inputon = 0;
  ws.format = 1;
  ws.findzero = 0;
  std::strcpy(ws.smppath, "C:\\SAMPLES\\DRUMS");
  std::strcpy(ws.exppath, "D:\\EXPR");
  // Each slot gets its own texts, so that swapped slots show too: slot 3 holds FX21 and 3.5, and
  // slots 0, 3, 6 and 9 ask for f.
  for (int n = 0; n < 10; ++n) {
    std::snprintf(ws.expfile[n], sizeof ws.expfile[n], "FX%d", n * 7);
    std::snprintf(ws.expfreq[n], sizeof ws.expfreq[n], "%d.5", n);
    SetSettingsSlotReq(n, n % 3 == 0);
  }
}

TEST_F(Settings, FileIsTheFortyThreeLinesByteForByte) {
  FillNonDefault();
  // Written into the start directory, whatever is current; the current one stays.
  ASSERT_EQ(_dos_chdir("SUB"), 0u);
  SaveSettings();
  char cwd[100];
  ASSERT_EQ(_dos_getcwd(cwd, sizeof cwd), 0u);
  EXPECT_STREQ(cwd, "C:\\SUB");
  EXPECT_FALSE(fs::exists(dir_ / "SUB" / "tonekiln.set"));

  // Spelled out by hand instead of taken from FormatSettings, so that key names and their order
  // are fixed independently of the code that writes them.
  std::string expected =
      "version=2.0\niput=2\nconfirm=0\nautohold=0\nunsigned=0\noutput=0\nscope=1\nmeasure=1\n"
      "inputon=0\nformat=1\nfindzero=0\nsmppath=C:\\SAMPLES\\DRUMS\nexppath=D:\\EXPR\n";
  // Three lines for each slot; slot 3 gives expfile3=FX21, expreq3=1 and expfreq3=3.5.
  for (int n = 0; n < 10; ++n)
    expected += "expfile" + std::to_string(n) + "=FX" + std::to_string(n * 7) + "\nexpreq" + std::to_string(n) +
                "=" + (n % 3 == 0 ? "1" : "0") + "\nexpfreq" + std::to_string(n) + "=" + std::to_string(n) +
                ".5\n";
  const std::string got = Read(dir_ / "tonekiln.set");
  EXPECT_EQ(got, expected);
  // One version line, ten integers, two paths and ten slots of three lines make 43.
  EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 43);
  EXPECT_EQ(got.find('\r'), std::string::npos);

  // The defaults, as a fresh start writes them.
  ws = Workspace{};
  for (int n = 0; n < 10; ++n) SetSettingsSlotReq(n, 0);
  std::string defaults =
      "version=2.0\niput=0\nconfirm=1\nautohold=1\nunsigned=1\noutput=1\nscope=0\nmeasure=0\n"
      "inputon=1\nformat=0\nfindzero=1\nsmppath=\nexppath=\n";
  for (int n = 0; n < 10; ++n) {
    const std::string d = std::to_string(n);
    defaults += "expfile" + d + "=\nexpreq" + d + "=0\nexpfreq" + d + "=0\n";
  }
  char text[1024];
  // The returned length does not count the terminating zero.
  EXPECT_EQ(FormatSettings(text, sizeof text), (int)defaults.size());
  EXPECT_EQ(std::string(text), defaults);
}

TEST_F(Settings, WrittenFileReadsBackToTheSameSettings) {
  FillNonDefault();
  SaveSettings();
  // ws is copied and then reset together with the boxes, so a value that matches afterwards can
  // only have come from the file or from a default, and FillNonDefault avoids the defaults.
  const Workspace written = ws;
  ws = Workspace{};
  for (int n = 0; n < 10; ++n) SetSettingsSlotReq(n, 0);
  // A value other than "0", so that the reset done by loading can be seen below.
  std::strcpy(EvaluatorFText, "7");

  ASSERT_EQ(LoadSettings(), 1);
  EXPECT_EQ(ws.iput, written.iput);
  EXPECT_EQ(ws.confirm, written.confirm);
  EXPECT_EQ(ws.autohold, written.autohold);
  EXPECT_EQ(ws.unsignedData, written.unsignedData);
  EXPECT_EQ(ws.output, written.output);
  EXPECT_EQ(ws.scope, written.scope);
  EXPECT_EQ(ws.measure, written.measure);
  EXPECT_EQ(ws.inputon, written.inputon);
  EXPECT_EQ(ws.format, written.format);
  EXPECT_EQ(ws.findzero, written.findzero);
  EXPECT_STREQ(ws.smppath, written.smppath);
  EXPECT_STREQ(ws.exppath, written.exppath);
  for (int n = 0; n < 10; ++n) {
    EXPECT_STREQ(ws.expfile[n], written.expfile[n]) << n;
    EXPECT_STREQ(ws.expfreq[n], written.expfreq[n]) << n;
    EXPECT_EQ(SettingsSlotAsksForF(n), n % 3 == 0) << n;
    // The Expressions menu shows the slot's file.
    EXPECT_EQ(std::string(ExpressionLabels[n]), std::string("@") + std::to_string(n) + " FX" + std::to_string(n * 7));
  }
  // This does not come from the file: slot 0 was saved with 0.5, yet the evaluator's own f text is
  // back at "0".
  EXPECT_STREQ(EvaluatorFText, "0");
  // The evaluator asks the dialog's boxes.
  ASSERT_NE(ExprSlotAsksForF, nullptr);
  EXPECT_EQ(ExprSlotAsksForF(3), 1);
  EXPECT_EQ(ExprSlotAsksForF(4), 0);
}

TEST_F(Settings, NoFileKeepsTheDefaults) {
  ws.scope = 2;
  std::strcpy(ws.expfreq[4], "3");
  // The return value 0 means there was no file; 1 means one was read.
  EXPECT_EQ(LoadSettings(), 0);
  EXPECT_EQ(ws.scope, 2);
  EXPECT_STREQ(ws.expfreq[4], "0") << "the slots' f values are reset before the file is looked for";
}

TEST_F(Settings, HandEditedFiles) {
  // The checks capture nothing and look at the global ws after loading.
  struct Case {
    const char* name;
    const char* text;
    std::function<void()> check;
  } cases[] = {
      {"carriage returns before line feeds", "version=2.0\r\nscope=1\r\nmeasure=1\r\nsmppath=C:\\SND\r\n",
       [] {
         // Digits end at the carriage return, so integers are unharmed, whereas a text runs up to
         // the line feed and keeps it.
         EXPECT_EQ(ws.scope, 1);
         EXPECT_EQ(ws.measure, 1);
         EXPECT_STREQ(ws.smppath, "C:\\SND\r");
       }},
      {"a key inside an earlier value is read from there",
       "version=2.0\nsmppath=C:\\scope=2\nscope=1\n",
       [] {
         // The first match in the whole text wins, not the first at a line start: scope=2 inside
         // the path comes before the real scope line.
         EXPECT_EQ(ws.scope, 2);
         EXPECT_STREQ(ws.smppath, "C:\\scope=2");
       }},
      {"missing keys: integers 0, texts kept, slot f values 0", "version=2.0\nconfirm=1\n",
       [] {
         EXPECT_EQ(ws.confirm, 1);
         // autohold and findzero default to 1, so the 0 shows that a missing integer is
         // overwritten instead of left alone.
         EXPECT_EQ(ws.autohold, 0);
         EXPECT_EQ(ws.findzero, 0);
         EXPECT_STREQ(ws.smppath, "OLD");
         EXPECT_STREQ(ws.expfile[2], "KEEP");
         EXPECT_STREQ(ws.expfreq[2], "0");
       }},
      {"only leading digits count: no sign, no blank", "version=2.0\nscope=12abc\nmeasure=abc\niput=-1\n"
       "output= 1\nformat=+1\nconfirm=007\n",
       [] {
         // Reading stops at the first character that is not a digit: 12abc gives 12, while -1, +1
         // and a leading blank give 0 at once.
         EXPECT_EQ(ws.scope, 12);
         EXPECT_EQ(ws.measure, 0);
         EXPECT_EQ(ws.iput, 0);
         EXPECT_EQ(ws.output, 0);
         EXPECT_EQ(ws.format, 0);
         EXPECT_EQ(ws.confirm, 7);
       }},
      {"a key at the very first byte is not found", "scope=1\nmeasure=1\n",
       [] {
         // A match at offset 0 counts as missing. Saved files begin with the version line, which
         // keeps the other keys away from that offset.
         EXPECT_EQ(ws.scope, 0);
         EXPECT_EQ(ws.measure, 1);
       }},
      {"values too long are cut; the last line needs no line feed",
       "version=2.0\nexpfile3=ABCDEFGHIJKL\nsmppath=0123456789012345678901234567890123456789\nexppath=E:\\X",
       [] {
         // Slot file names keep 8 characters and paths 32; the 40 digits given here lose their
         // last 8.
         EXPECT_STREQ(ws.expfile[3], "ABCDEFGH");
         EXPECT_STREQ(ws.smppath, "01234567890123456789012345678901");
         EXPECT_STREQ(ws.exppath, "E:\\X");
         EXPECT_STREQ(ws.fileFilter, "WAV") << "nothing written past the path buffers";
       }},
      {"a key with no = after it is not found", "version=2.0\nscope=3\nexppath", [] {
         EXPECT_EQ(ws.scope, 3);
         EXPECT_STREQ(ws.exppath, "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for every case, then seeded with texts that differ from the defaults, so that a kept
    // text can be told from one that was cleared.
    ws = Workspace{};
    std::strcpy(ws.smppath, "OLD");
    std::strcpy(ws.expfile[2], "KEEP");
    std::strcpy(ws.expfreq[2], "9");
    Write(c.text);
    ASSERT_EQ(LoadSettings(), 1);
    c.check();
  }
}

TEST_F(Settings, DialogOkAppliesWithoutWritingAndSaveWrites) {
  ws.confirm = 1;
  ws.format = 0;
  // Emptied on purpose, to see the dialog fill it in when it closes with OK.
  std::strcpy(ws.expfreq[5], "");
  // "Confirm destructive actions" off, ".SND" on, then "  OK  " by Enter.
  ClickControl(200, 12, 103);
  ClickControl(100, 12 + 48, 144);
  EnterAt(100);
  SettingsDialog();
  EXPECT_EQ(ws.confirm, 0);
  EXPECT_EQ(ws.format, 1);
  EXPECT_STREQ(ws.fileFilter, "SND");
  EXPECT_STREQ(ws.expfreq[5], "0") << "an empty slot f value becomes 0";
  // OK changes ws only; the file appears with SAVE.
  EXPECT_FALSE(fs::exists(dir_ / "tonekiln.set"));

  // "Spectral", then " SAVE ": applied and written.
  ClickControl(200, 12 + 96, 41);
  // The button is clicked well inside its face, 40 right and 5 down of its corner, so the small
  // offset of ClickControl is not used.
  ClickAt(100, kX + 20 + 40, kY + 163 + 5);
  SettingsDialog();
  EXPECT_EQ(ws.scope, 1);
  const std::string file = Read(dir_ / "tonekiln.set");
  // The leading line feed makes the key start a line. The confirm and format values searched for
  // next were set in the first dialog and must still be written by the second.
  EXPECT_NE(file.find("\nscope=1\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\nconfirm=0\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\nformat=1\n"), std::string::npos) << file;
  // SetUp showed the pointer once, so 0 means that the dialogs' hide and show calls balance.
  EXPECT_EQ(machine::MouseShowCounter(), 0);
}

TEST_F(Settings, DialogSwitchesInputsOnButNeverOff) {
  ws.inputon = 1;
  ws.iput = 0;
  // Both inputs start off, so that whatever is on later was switched on by the dialog.
  CardLineInOff();
  CardMicOff();
  // "Both": line and microphone on.
  ClickControl(200, 12 + 96, 21);
  EnterAt(100);
  SettingsDialog();
  EXPECT_EQ(ws.iput, 2);
  EXPECT_TRUE(LineOn());
  EXPECT_TRUE(MicOn());
  // "Mic" after "Both": the line input stays on.
  ClickControl(200, 12, 21);
  EnterAt(100);
  SettingsDialog();
  EXPECT_EQ(ws.iput, 0);
  EXPECT_TRUE(LineOn());
  EXPECT_TRUE(MicOn());

  // Without "Input on always" nothing is switched.
  CardLineInOff();
  CardMicOff();
  // Clears the check box first and then picks the line input, so iput changes to 1 while both
  // inputs stay off.
  ClickControl(200, 12, 123);
  ClickControl(100, 12 + 48, 21);
  EnterAt(100);
  SettingsDialog();
  EXPECT_EQ(ws.inputon, 0);
  EXPECT_EQ(ws.iput, 1);
  EXPECT_FALSE(LineOn());
  EXPECT_FALSE(MicOn());
}

}  // namespace
