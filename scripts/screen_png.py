#!/usr/bin/env python3
"""Draws a terminal screen captured with `tmux capture-pane -e -p` as a PNG picture.

Each cell is 8 x 16 dots, as on the PC-98's text screen, so 80 x 25 cells make 640 x 400; a
full-width character takes two cells. The glyphs are GNU Unifont's (the unifont package's .hex
files: the Japanese forms of unifont_jp.hex over unifont.hex). Colours are the eight of the
PC-98's text screen; the terminal's own colours are white on black.

    screen_png.py SCREEN.txt OUT.png [COLUMNS ROWS]
"""
import re
import struct
import sys
import zlib

GLYPH_FILES = ["/usr/share/unifont/unifont.hex", "/usr/share/unifont/unifont_jp.hex"]
# Black, red, green, yellow, blue, magenta, cyan, white: the PC-98's digital colours.
PALETTE = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (255, 255, 0),
           (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
DEFAULT_FG, DEFAULT_BG = 7, 0
SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def load_glyphs():
    glyphs = {}
    for path in GLYPH_FILES:
        with open(path, encoding="ascii") as f:
            for line in f:
                code, bits = line.strip().split(":")
                glyphs[int(code, 16)] = bits
    return glyphs


def glyph_rows(bits):
    """The glyph as 16 rows of dots and its width in dots (8 or 16)."""
    width = len(bits) // 16 * 4
    step = width // 4
    return [int(bits[r * step:(r + 1) * step], 16) for r in range(16)], width


def apply_sgr(params, state):
    fg, bg, reverse = state
    codes = [int(p) if p else 0 for p in params.replace(":", ";").split(";")] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            fg, bg, reverse = DEFAULT_FG, DEFAULT_BG, False
        elif c == 7:
            reverse = True
        elif c == 27:
            reverse = False
        elif 30 <= c <= 37:
            fg = c - 30
        elif 90 <= c <= 97:
            fg = c - 90
        elif c == 39:
            fg = DEFAULT_FG
        elif 40 <= c <= 47:
            bg = c - 40
        elif 100 <= c <= 107:
            bg = c - 100
        elif c == 49:
            bg = DEFAULT_BG
        elif c in (38, 48):  # 256 colours or true colour: the nearest of the eight by its bits
            if i + 1 < len(codes) and codes[i + 1] == 5 and i + 2 < len(codes):
                value = codes[i + 2] % 8
                i += 2
            elif i + 1 < len(codes) and codes[i + 1] == 2 and i + 4 < len(codes):
                r, g, b = codes[i + 2:i + 5]
                value = (r >= 128) | (g >= 128) << 1 | (b >= 128) << 2
                i += 4
            else:
                value = DEFAULT_FG if c == 38 else DEFAULT_BG
            if c == 38:
                fg = value
            else:
                bg = value
        i += 1
    return fg, bg, reverse


def parse_screen(text, columns, rows, glyphs):
    """The cells: (character, foreground, background) per column and row; None continues a wide one."""
    cells = [[(" ", DEFAULT_FG, DEFAULT_BG)] * columns for _ in range(rows)]
    state = (DEFAULT_FG, DEFAULT_BG, False)
    for row, line in enumerate(text.split("\n")[:rows]):
        column = 0
        at = 0
        while at < len(line):
            m = SGR.match(line, at)
            if m:
                state = apply_sgr(m.group(1), state)
                at = m.end()
                continue
            ch = line[at]
            at += 1
            if ch == "\x1b" or ord(ch) < 32:
                continue
            fg, bg, reverse = state
            if reverse:
                fg, bg = bg, fg
            bits = glyphs.get(ord(ch), glyphs[0xFFFD])
            wide = glyph_rows(bits)[1] == 16
            if column + (2 if wide else 1) > columns:
                break
            cells[row][column] = (ch, fg, bg)
            if wide:
                cells[row][column + 1] = None
            column += 2 if wide else 1
    return cells


def draw(cells, glyphs):
    rows, columns = len(cells), len(cells[0])
    width, height = columns * 8, rows * 16
    dots = [bytearray(width) for _ in range(height)]
    for row, line in enumerate(cells):
        for column, cell in enumerate(line):
            if cell is None:
                continue
            ch, fg, bg = cell
            pattern, glyph_width = glyph_rows(glyphs.get(ord(ch), glyphs[0xFFFD]))
            for y in range(16):
                out = dots[row * 16 + y]
                for x in range(min(glyph_width, width - column * 8)):
                    lit = pattern[y] >> (glyph_width - 1 - x) & 1
                    out[column * 8 + x] = fg if lit else bg
    return width, height, dots


def write_png(path, width, height, dots):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    # Four bits a dot, indices into the palette.
    raw = bytearray()
    for line in dots:
        raw.append(0)
        for x in range(0, width, 2):
            raw.append(line[x] << 4 | (line[x + 1] if x + 1 < width else 0))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 4, 3, 0, 0, 0))
    png += chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    if len(sys.argv) not in (3, 5):
        sys.exit(__doc__)
    columns, rows = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) == 5 else (80, 25)
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    glyphs = load_glyphs()
    write_png(sys.argv[2], *draw(parse_screen(text, columns, rows, glyphs), glyphs))


if __name__ == "__main__":
    main()
