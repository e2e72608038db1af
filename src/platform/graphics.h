// The BGI graphics library with its EGA/VGA driver linked into the program.
// Driver 9 (VGA), mode 2 (VGAHI): 640 x 480 pixels, 16 colours, one page.
// Every drawing call, getimage and putimage clip to the screen (0, 0)-(639, 479).
#pragma once

enum graphics_drivers { DETECT = 0, VGA = 9 };
enum graphics_modes { VGALO = 0, VGAMED = 1, VGAHI = 2 };
enum graphics_errors {
  grOk = 0, grNoInitGraph = -1, grNotDetected = -2, grFileNotFound = -3,
  grInvalidDriver = -4, grNoLoadMem = -5, grNoScanMem = -6, grNoFloodMem = -7,
  grFontNotFound = -8, grNoFontMem = -9, grInvalidMode = -10, grError = -11,
  grIOerror = -12, grInvalidFont = -13, grInvalidFontNum = -14, grInvalidVersion = -18,
};
enum fill_patterns { EMPTY_FILL = 0, SOLID_FILL = 1 };
enum putimage_ops { COPY_PUT = 0, XOR_PUT = 1, OR_PUT = 2, AND_PUT = 3, NOT_PUT = 4 };
enum font_names { DEFAULT_FONT = 0 };
enum { HORIZ_DIR = 0, VERT_DIR = 1 };
enum { MAXCOLORS = 15 };

struct palettetype {
  unsigned char size;
  signed char colors[MAXCOLORS + 1];
};

// The linked-in EGA/VGA driver, for registerfarbgidriver.
void EGAVGA_driver_far();
int registerfarbgidriver(void (*driver)());   // driver number, or a negative error
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
void closegraph();
int graphresult();                            // the last error, reset by the call
const char* grapherrormsg(int errorcode);

int getmaxx();
int getmaxy();
void setcolor(int colour);
int getcolor();
void setfillstyle(int pattern, int colour);
void setwritemode(int mode);                  // COPY_PUT or XOR_PUT, for lines and rectangles
void getpalette(palettetype* palette);
void setrgbpalette(int colournum, int red, int green, int blue);   // DAC register, 0..63 each

void putpixel(int x, int y, int colour);
unsigned getpixel(int x, int y);
void line(int x1, int y1, int x2, int y2);
void moveto(int x, int y);
void lineto(int x, int y);
void rectangle(int left, int top, int right, int bottom);
void bar(int left, int top, int right, int bottom);          // both corners included, no outline
void fillpoly(int numpoints, const int* polypoints);          // outline in the colour, inside in the fill
void fillellipse(int x, int y, int xradius, int yradius);

void settextstyle(int font, int direction, int charsize);
void outtextxy(int x, int y, const char* text);               // only the set pixels of each glyph
int textwidth(const char* text);                              // 8 per character
int textheight(const char* text);                             // 8

// An image: width - 1 and height - 1 as little-endian words, then per row four
// planes (colour bit 0 first) of ceil(width / 8) bytes, bit 7 the leftmost pixel.
unsigned imagesize(int left, int top, int right, int bottom); // 0xFFFF when it would exceed 64 KB
void getimage(int left, int top, int right, int bottom, void* bitmap);
void putimage(int left, int top, const void* bitmap, int op);
