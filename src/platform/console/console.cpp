// The 80 x 25 text console of the start-up screen, and its mirror on
// standard output.
//
// The mirror writes each line as the program wrote it: the characters put on
// the cursor's row since the last line feed, at the columns they were put in
// (so text written at column 16 keeps its 15 leading blanks), trailing blanks
// cut. A line goes out, flushed at once, when the program ends it with a line
// feed or wraps past column 80, and also when the cursor leaves the row by
// gotoxy, insline or a clear; the unfinished line goes out at exit. A line
// feed on a row where nothing was written gives an empty line, so the
// terminal shows the program's blank lines too. Carriage returns only move
// the cursor: "\n\r" ends a line once.
#include "platform/console.h"
#include "platform/bgi/display.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bgi/font.h"
#include "platform/console/console_screen.h"
#include "platform/machine/layers.h"

namespace machine {

namespace {

constexpr int kCols = 80, kRows = 25;
constexpr uint8_t kNormal = 0x07;   // light grey on black
constexpr int kTopPx = (480 - kRows * 16) / 2;

struct Cell {
  uint8_t ch, attr;
};

Cell cells[kRows][kCols];
int cx = 0, cy = 0;                 // the cursor, 0-based
uint8_t attr = kNormal;
uint8_t cursor_start = 6, cursor_end = 7;
uint64_t generation = 1;

std::string line;                   // the mirror's line in progress (code page 437)
bool line_open = false;
bool exit_hook = false;

constexpr uint32_t kTextRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr const char* kCp437[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",
};

constexpr bool EveryCharacterMapped() {
  for (const char* s : kCp437)
    if (!s) return false;
  return true;
}
static_assert(EveryCharacterMapped(), "a code page 437 row lost an entry");

void Changed() { ++generation; }

void EmitLine() {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\0')) --end;
  std::string out;
  for (size_t i = 0; i < end; ++i) out += kCp437[static_cast<unsigned char>(line[i])];
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  line.clear();
  line_open = false;
}

// The cursor leaves its row other than by a line feed: what was written there is a line.
void CloseLine() {
  if (line_open) EmitLine();
}

void FlushAtExit() { CloseLine(); }

void BlankRow(int row) {
  for (Cell& c : cells[row]) c = Cell{' ', attr};
}

void Clear() {
  for (int r = 0; r < kRows; ++r) BlankRow(r);
  cx = cy = 0;
  Changed();
}

void LineFeed() {
  EmitLine();
  if (cy == kRows - 1) {
    std::memmove(&cells[0], &cells[1], sizeof(Cell) * kCols * (kRows - 1));
    BlankRow(kRows - 1);
  } else {
    ++cy;
  }
  Changed();
}

void Put(unsigned char c) {
  switch (c) {
    case '\n': LineFeed(); return;
    case '\r': cx = 0; Changed(); return;
    case '\a': return;
    case '\b':
      if (cx > 0) --cx;
      Changed();
      return;
    default: break;
  }
  cells[cy][cx] = Cell{c, attr};
  // With graphics open the BIOS writes the character over the picture at the
  // text cursor: a program's message printed there is seen, not lost.
  if (GraphicsActive()) GraphicsDrawCell(cx * 8, cy * 8, c, attr & 0x0F, 0);
  if (line.size() <= static_cast<size_t>(cx)) line.resize(static_cast<size_t>(cx) + 1, ' ');
  line[static_cast<size_t>(cx)] = static_cast<char>(c);
  line_open = true;
  if (++cx == kCols) {
    cx = 0;
    LineFeed();
  }
  Changed();
}

}  // namespace

void ConsoleInit(const MachineOptions&) {
  CloseLine();   // a restart keeps what the last run wrote
  line.clear();
  attr = kNormal;
  cursor_start = 6;
  cursor_end = 7;
  Clear();
  if (!exit_hook) {
    exit_hook = true;
    std::atexit(FlushAtExit);
  }
}

const char* Cp437ToUtf8(unsigned char c) { return kCp437[c]; }

uint64_t ConsoleGeneration() { return generation; }

uint16_t ConsoleCellAt(int col, int row) {
  if (col < 0 || col >= kCols || row < 0 || row >= kRows) return 0;
  return static_cast<uint16_t>(cells[row][col].ch | cells[row][col].attr << 8);
}

void ConsoleRenderRgb(uint32_t* out) {
  for (int i = 0; i < 640 * kTopPx; ++i) out[i] = 0;
  for (int i = 640 * (kTopPx + kRows * 16); i < 640 * 480; ++i) out[i] = 0;
  const bool cursor_on = !(cursor_start & 0x20) && cursor_start <= cursor_end;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const Cell cell = cells[r][c];
      const uint32_t fg = kTextRgb[cell.attr & 0x0F], bg = kTextRgb[cell.attr >> 4 & 0x0F];
      const uint8_t* glyph = FontGlyph(cell.ch);
      for (int y = 0; y < 16; ++y) {
        uint8_t bits = glyph[y / 2];
        if (cursor_on && r == cy && c == cx && y / 2 >= cursor_start && y / 2 <= cursor_end)
          bits = 0xFF;
        uint32_t* px = out + (kTopPx + r * 16 + y) * 640 + c * 8;
        for (int x = 0; x < 8; ++x) px[x] = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
  }
}

}  // namespace machine

void textmode(int) {
  machine::CloseLine();
  machine::attr = machine::kNormal;
  machine::Clear();
}

void clrscr() {
  machine::CloseLine();
  machine::Clear();
}

void textcolor(int colour) {
  machine::attr = static_cast<uint8_t>((machine::attr & 0xF0) | (colour & 0x0F));
}

void textbackground(int colour) {
  machine::attr = static_cast<uint8_t>((machine::attr & 0x0F) | (colour & 0x0F) << 4);
}

void gotoxy(int x, int y) {
  // Out-of-range places are ignored, as the run-time library does.
  if (x < 1 || x > machine::kCols || y < 1 || y > machine::kRows) return;
  if (y - 1 != machine::cy) machine::CloseLine();
  machine::cx = x - 1;
  machine::cy = y - 1;
  machine::Changed();
}

int wherex() { return machine::cx + 1; }
int wherey() { return machine::cy + 1; }

void insline() {
  machine::CloseLine();
  using machine::cells;
  std::memmove(&cells[machine::cy + 1], &cells[machine::cy],
               sizeof(machine::Cell) * machine::kCols * (machine::kRows - 1 - machine::cy));
  machine::BlankRow(machine::cy);
  machine::Changed();
}

int cputs(const char* text) {
  if (!text) return 0;
  for (const char* p = text; *p; ++p) machine::Put(static_cast<unsigned char>(*p));
  return 0;
}

int cprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return n;
  }
  std::vector<char> text(static_cast<size_t>(n) + 1);
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  for (int i = 0; i < n; ++i) machine::Put(static_cast<unsigned char>(text[static_cast<size_t>(i)]));
  return n;
}

void SetTextCursorShape(unsigned char start_line, unsigned char end_line) {
  machine::cursor_start = start_line;
  machine::cursor_end = end_line;
  machine::Changed();
}
