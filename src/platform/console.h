// The text console of the start-up screen: 80 x 25 characters in 16 colours,
// drawn in the machine's window and mirrored to standard output as plain lines
// (code page 437 characters as their UTF-8 equivalents).
// Coordinates are 1-based, as in the run-time library.
#pragma once

void textmode(int mode);            // 3: 80-column colour; clears the screen
void clrscr();
void textcolor(int colour);
void textbackground(int colour);
void gotoxy(int x, int y);
int wherex();
int wherey();
void insline();                     // inserts a blank line (in the background colour) at the cursor's row
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int cputs(const char* text);
// BIOS video service 1: the text cursor's start and end lines (start 0x20 hides it).
void SetTextCursorShape(unsigned char start_line, unsigned char end_line);
