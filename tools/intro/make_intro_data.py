#!/usr/bin/env python3
"""Make the intro's and the lens effect's data carried in the program image.

  make_intro_data.py SOURCE_DIR OUT_DIR

reads data/intro/palette.txt and data/intro/letters.txt from SOURCE_DIR and
writes into OUT_DIR:

  intro-palette.bin  768 bytes: 256 x (red, green, blue), 6-bit
  letters.bin        the sixteen letter images of the logo, one after the
                     other, each a 16-bit width, a 16-bit height (39), then
                     width x height colour bytes
  lens.bin           6,400 bytes: the lens displacements, entry
                     (column x 80 + row)

Everything is integer arithmetic, so the output is the same on every
machine. A malformed source is reported as file:line: reason, exit 1.
"""
import os
import sys

HEIGHT = 39
CELL_W, CELL_H, GLYPH_ROWS = 3, 4, 9
SHADOW = 4  # a dark colour of the night ramp

# The lens: along its middle row the displacement runs from the rim inwards
# as listed, then 0 from column 29 to column 50, and mirrors to column 79.
LENS_PROFILE = [17, 15, 13, 12, 11, 10, 9, 8, 7, 7, 6, 6, 5, 5, 5, 4, 4, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 1]
LENS_SIZE = 80
LENS_TOP_REACH = 13    # row - d >= -13: the lens never samples above line y - 13
LENS_RIGHT_REACH = 99  # column + d <= 99


class SourceError(Exception):
    pass


def fail(path, line, reason):
    raise SourceError(f"{path}:{line}: {reason}")


def source_lines(path):
    with open(path, encoding="ascii") as f:
        for number, text in enumerate(f, 1):
            text = text.rstrip("\n")
            if text.startswith(";"):
                continue
            yield number, text


def make_palette(path):
    palette = []
    for number, text in source_lines(path):
        if not text.strip():
            continue
        words = text.split()
        if words[0] != "ramp" or len(words) < 2 or (len(words) - 2) % 4 != 0:
            fail(path, number, "expected: ramp NAME then stops of position, red, green, blue")
        try:
            values = [int(w) for w in words[2:]]
        except ValueError:
            fail(path, number, "stops are whole numbers")
        stops = [values[i:i + 4] for i in range(0, len(values), 4)]
        if len(stops) < 2 or stops[0][0] != 0 or stops[-1][0] != 63:
            fail(path, number, "a ramp runs through stops from position 0 to 63")
        if any(b[0] <= a[0] for a, b in zip(stops, stops[1:])):
            fail(path, number, "stop positions must rise")
        if any(not 0 <= c <= 255 for s in stops for c in s[1:]):
            fail(path, number, "colours are 0..255")
        for i in range(64):
            k = 0
            while stops[k + 1][0] < i:
                k += 1
            a, b = stops[k], stops[k + 1]
            span = b[0] - a[0]
            for c in range(1, 4):
                eight = (2 * (a[c] * span + (b[c] - a[c]) * (i - a[0])) + span) // (2 * span)
                palette.append((eight * 63 + 127) // 255)
    if len(palette) != 768:
        fail(path, 0, f"four ramps make the 256 colours; found {len(palette) // 192}")
    return bytes(palette)


def read_letters(path):
    line = None
    widths = None
    glyphs = {}
    current = None
    for number, text in source_lines(path):
        if text.startswith("line "):
            line = text[5:]
        elif text.startswith("widths "):
            try:
                widths = [int(w) for w in text.split()[1:]]
            except ValueError:
                fail(path, number, "widths are whole numbers")
        elif text.startswith("glyph "):
            name = text[6:]
            current = " " if name == "space" else name
            if len(current) != 1:
                fail(path, number, "a glyph is named by one character or 'space'")
            glyphs[current] = (number, [])
        elif not text.strip():
            current = None
        elif current is not None:
            if any(ch not in "#." for ch in text):
                fail(path, number, "glyph rows hold only '#' and '.'")
            rows = glyphs[current][1]
            if rows and len(text) != len(rows[0]):
                fail(path, number, "glyph rows differ in length")
            rows.append(text)
        else:
            fail(path, number, "unexpected line")
    if line is None or widths is None:
        fail(path, 0, "needs a 'line' and a 'widths' line")
    if len(line) != 16 or len(widths) != 16:
        fail(path, 0, "the logo has sixteen letters and sixteen widths")
    for ch in line:
        if ch not in glyphs:
            fail(path, 0, f"no glyph for '{ch}'")
    for ch, (number, rows) in glyphs.items():
        if len(rows) != GLYPH_ROWS:
            fail(path, number, f"a glyph has {GLYPH_ROWS} rows")
    return line, widths, {ch: rows for ch, (number, rows) in glyphs.items()}


def make_letters(path):
    line, widths, glyphs = read_letters(path)
    out = bytearray()
    for ch, width in zip(line, widths):
        rows = glyphs[ch]
        glyph_width = len(rows[0]) * CELL_W
        if glyph_width + 1 > width:
            fail(path, 0, f"'{ch}' is wider than its image ({width} pixels)")
        ink = [[False] * width for _ in range(HEIGHT)]
        left = (width - glyph_width - 1) // 2
        for r, row in enumerate(rows):
            for c, cell in enumerate(row):
                if cell == "#":
                    for y in range(CELL_H):
                        for x in range(CELL_W):
                            ink[1 + r * CELL_H + y][left + c * CELL_W + x] = True
        pixels = bytearray(width * HEIGHT)
        for y in range(HEIGHT):
            for x in range(width):
                if ink[y][x]:
                    pixels[y * width + x] = 192 + 63 - (y * 40) // HEIGHT  # brass, bright at the top
                elif y > 0 and x > 0 and ink[y - 1][x - 1]:
                    pixels[y * width + x] = SHADOW
        out += width.to_bytes(2, "little") + HEIGHT.to_bytes(2, "little") + pixels
    return bytes(out)


def make_lens():
    # Distances in half pixels from the square's middle (39.5, 39.5): a
    # point's squared distance q = (2c - 79)^2 + (2r - 79)^2. The middle rows
    # have (2r - 79)^2 = 1, so the profile's column k sits at q = (2k - 79)^2 + 1;
    # a point takes the value of the outermost profile column it lies within.
    thresholds = [(2 * k - 79) ** 2 + 1 for k in range(len(LENS_PROFILE))]
    table = bytearray(LENS_SIZE * LENS_SIZE)
    for column in range(LENS_SIZE):
        for row in range(LENS_SIZE):
            q = (2 * column - 79) ** 2 + (2 * row - 79) ** 2
            d = 0
            for k in range(len(LENS_PROFILE)):
                if thresholds[k] <= q:
                    d = LENS_PROFILE[k]
                    break
            if q > thresholds[0]:
                d = 0  # outside the rim
            d = min(d, row + LENS_TOP_REACH)
            assert column + d <= LENS_RIGHT_REACH
            table[column * LENS_SIZE + row] = d
    return bytes(table)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: make_intro_data.py SOURCE_DIR OUT_DIR\n")
        return 2
    source, out = argv[1], argv[2]
    try:
        palette = make_palette(os.path.join(source, "palette.txt"))
        letters = make_letters(os.path.join(source, "letters.txt"))
    except SourceError as e:
        sys.stderr.write(f"{e}\n")
        return 1
    os.makedirs(out, exist_ok=True)
    for name, data in (("intro-palette.bin", palette), ("letters.bin", letters), ("lens.bin", make_lens())):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
