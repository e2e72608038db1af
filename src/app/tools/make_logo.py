#!/usr/bin/env python3
"""Writes src/app/logo.cpp: the 287 x 20 logo in the graphics library's image
format (a 4-byte header of width - 1 and height - 1, then for every row the
four bit planes of ceil(w / 8) bytes each, bit 7 the leftmost pixel).

The picture: "TONEKILN" in block letters of 7 x 5 blocks of 4 x 4 pixels,
yellow (8) on top, orange (9), red (10) at the bottom, with a dark (1) drop
shadow one pixel down and right, on the panel's grey (2)."""
import os

W, H, BLOCK, GAP = 287, 20, 4, 6
LETTERS = [
    ["#######", "   #   ", "   #   ", "   #   ", "   #   "],  # T
    [" ##### ", "#     #", "#     #", "#     #", " ##### "],  # O
    ["#     #", "###   #", "#  ## #", "#    ##", "#     #"],  # N
    ["#######", "#      ", "#####  ", "#      ", "#######"],  # E
    ["#    ##", "#  ##  ", "####   ", "#  ##  ", "#    ##"],  # K
    ["#######", "   #   ", "   #   ", "   #   ", "#######"],  # I
    ["#      ", "#      ", "#      ", "#      ", "#######"],  # L
    ["#     #", "###   #", "#  ## #", "#    ##", "#     #"],  # N
]
LETTER_W = 7 * BLOCK
LEFT = (W - (8 * LETTER_W + 7 * GAP)) // 2


def ink(x, y):
    lx = x - LEFT
    if lx < 0 or y < 0 or y >= H:
        return False
    letter, inside = divmod(lx, LETTER_W + GAP)
    if letter >= 8 or inside >= LETTER_W:
        return False
    return LETTERS[letter][y // BLOCK][inside // BLOCK] == "#"


def colour(x, y):
    if ink(x, y):
        return 8 if y < 8 else (9 if y < 16 else 10)
    if ink(x - 1, y - 1):
        return 1
    return 2


def image():
    row_bytes = (W + 7) // 8
    out = bytearray([(W - 1) & 0xFF, (W - 1) >> 8, (H - 1) & 0xFF, (H - 1) >> 8])
    for y in range(H):
        planes = [bytearray(row_bytes) for _ in range(4)]
        for x in range(W):
            c = colour(x, y)
            for p in range(4):
                if c & (1 << p):
                    planes[p][x >> 3] |= 0x80 >> (x & 7)
        for p in planes:
            out += p
    return out


def main():
    data = image()
    lines = []
    for i in range(0, len(data), 16):
        lines.append("  " + ", ".join("0x%02X" % b for b in data[i:i + 16]) + ",")
    text = (
        "// The logo, 287 x 20, in the graphics library's image format. Made by\n"
        "// tools/make_logo.py, which also describes the picture; edit that, not this.\n"
        '#include "app/app.h"\n\n'
        "static const unsigned char logo[%d] = {\n%s\n};\n\n"
        "const unsigned char* LogoImage() { return logo; }\n" % (len(data), "\n".join(lines))
    )
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "logo.cpp")
    with open(path, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
