// The text console: its cells, scrolling and line insertion, the picture
// the host shows, and the plain-line mirror on standard output.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bgi/font.h"
#include "platform/console.h"
#include "platform/console/console_screen.h"
#include "platform/machine/machine.h"

namespace {

MachineOptions Headless() {
  MachineOptions o;
  o.headless = true;
  o.card = false;
  o.mouse = false;
  return o;
}

class Console : public ::testing::Test {
 protected:
  void SetUp() override { machine::Start(Headless()); }
  static char Ch(int col, int row) { return static_cast<char>(machine::ConsoleCellAt(col, row) & 0xFF); }
  static int Attr(int col, int row) { return machine::ConsoleCellAt(col, row) >> 8; }
  static std::string Row(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += Ch(c, row);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
};

TEST_F(Console, MirrorWritesEachLineAsUtf8) {
  testing::internal::CaptureStdout();
  textmode(3);
  cprintf("\376 X\n\r");
  cprintf("  Baseport:         %x\n\r", 0x220);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "■ X\n  Baseport:         220\n");
}

TEST_F(Console, MirrorOfTheStartUpScreen) {
  // The start-up screen's first steps, then the message for a missing ULTRASND.
  testing::internal::CaptureStdout();
  textmode(3);
  textbackground(1);
  textcolor(14);
  insline();
  insline();
  insline();
  gotoxy(16, 1);
  cprintf("TONEKILN V2.0   ");
  textcolor(7);
  gotoxy(1, 5);
  textbackground(0);
  cprintf("\n\n\r\376 The dos envirorment variable ULTRASND NOT found!!\n\r");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "               TONEKILN V2.0\n"
            "\n"
            "\n"
            "■ The dos envirorment variable ULTRASND NOT found!!\n");
  // The screen itself: three blue lines on top with the yellow title.
  EXPECT_EQ(Row(0), "               TONEKILN V2.0");
  EXPECT_EQ(Attr(15, 0), 0x1E);
  EXPECT_EQ(Attr(79, 2) >> 4, 1);   // blank, in the background it was inserted with
  EXPECT_EQ(Attr(0, 3), 0x07);
  EXPECT_EQ(Row(6), "\376 The dos envirorment variable ULTRASND NOT found!!");
  EXPECT_EQ(wherex(), 1);
  EXPECT_EQ(wherey(), 8);
}

TEST_F(Console, LinesWrapScrollAndMoveDownOnInsertion) {
  testing::internal::CaptureStdout();
  for (int i = 1; i <= 26; ++i) cprintf("line %d\n\r", i);
  EXPECT_EQ(Row(0), "line 3");   // 26 line feeds on 25 rows: two scrolled away
  EXPECT_EQ(Row(23), "line 26");
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(wherey(), 25);

  clrscr();
  std::string eighty_five(85, 'x');
  cputs(eighty_five.c_str());           // wraps after column 80
  EXPECT_EQ(Row(0), std::string(80, 'x'));
  EXPECT_EQ(Row(1), "xxxxx");
  EXPECT_EQ(wherex(), 6);

  gotoxy(1, 1);
  textbackground(4);
  insline();
  EXPECT_EQ(Row(0), "");
  EXPECT_EQ(Attr(0, 0) >> 4, 4);
  EXPECT_EQ(Row(1), std::string(80, 'x'));
  EXPECT_EQ(Row(2), "xxxxx");

  gotoxy(3, 2);
  cputs("ab\rc\n");   // \r back to column 1, \n down keeping the column
  EXPECT_EQ(Row(1), "cxab" + std::string(76, 'x'));
  EXPECT_EQ(wherex(), 2);
  EXPECT_EQ(wherey(), 3);
  gotoxy(0, 1);       // out of range: ignored
  gotoxy(81, 1);
  EXPECT_EQ(wherex(), 2);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(std::string(80, 'x') + "\nxxxxx\n"), std::string::npos);
  // The mirror has what the program wrote on that row, not what the row shows.
  EXPECT_NE(out.find("\nc ab\n"), std::string::npos);
}

TEST_F(Console, TheUnfinishedLineGoesOutAtExit) {
  std::fflush(stdout);
  char path[] = "/tmp/tk_console_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(fd, 1);
    machine::Start(Headless());
    cprintf("done\n\r\376 no line feed");
    std::exit(255);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(fd);
  std::ifstream in(path);
  const std::string out((std::istreambuf_iterator<char>(in)), {});
  std::remove(path);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255);
  EXPECT_EQ(out, "done\n■ no line feed\n");
}

TEST_F(Console, PictureCentresTheTextAndDrawsTheCursor) {
  std::vector<uint32_t> px(640 * 480, 0x123456);
  textcolor(15);
  textbackground(1);
  cputs("A");
  const uint64_t before = machine::ConsoleGeneration();
  machine::ConsoleRenderRgb(px.data());
  const uint8_t* glyph = machine::FontGlyph('A');
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(px[(40 + y) * 640 + x], (glyph[y / 2] & (0x80 >> x)) ? 0xFFFFFFu : 0x0000AAu)
          << x << "," << y;
  EXPECT_EQ(px[0], 0u);                  // the band above
  EXPECT_EQ(px[440 * 640 + 639], 0u);    // and below
  // The default cursor: the cell's last two font rows under column 2.
  EXPECT_EQ(px[(40 + 12) * 640 + 8], 0xAAAAAAu);
  EXPECT_EQ(px[(40 + 11) * 640 + 8], 0u);

  SetTextCursorShape(0x20, 0);
  EXPECT_GT(machine::ConsoleGeneration(), before);
  machine::ConsoleRenderRgb(px.data());
  EXPECT_EQ(px[(40 + 12) * 640 + 8], 0u);
}

TEST(Cp437, CharactersTheEditorPrintsHaveTheirUnicodeForms) {
  EXPECT_STREQ(machine::Cp437ToUtf8(0xFE), "■");
  EXPECT_STREQ(machine::Cp437ToUtf8(0xFB), "√");
  EXPECT_STREQ(machine::Cp437ToUtf8(0xC4), "─");
  EXPECT_STREQ(machine::Cp437ToUtf8('a'), "a");
  EXPECT_STREQ(machine::Cp437ToUtf8(0x10), "►");
}

}  // namespace
