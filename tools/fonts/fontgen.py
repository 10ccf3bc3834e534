#!/usr/bin/env python3
"""Build the emulated VGA's built-in fonts.

The emulated VGA carries two fonts, both in code page 437 order, 8 pixels
wide, one byte per pixel row (top row first, bit 7 = leftmost pixel):

  builtin-8x16   256 glyphs x 16 rows = 4096 bytes   (text modes)
  builtin-8x8    256 glyphs x  8 rows = 2048 bytes   (teletype output in
                                                      the 320x200 mode)

The editable source of each font is a text file in data/fonts/; the packed
.bin files next to it are what the build embeds.

Subcommands
-----------
  fontgen.py import --psf FILE --height 16|8 --out TXT
      Read a PSF1/PSF2 console font that carries a Unicode table, pick the
      glyph of every CP437 code through its Unicode code point, draw the
      shade, block and box-drawing characters B0h-DFh from the fixed line
      geometry below, and write the editable text file.  Nothing is
      scaled: the source must be 8 pixels wide and exactly as high as
      --height.  Glyphs that the source lacks (or only approximates with
      another character's glyph) come out as blank placeholders marked
      MISSING; draw them by hand in the text file and replace the MISSING
      mark with "hand-drawn".  When TXT already exists, every glyph marked
      hand-drawn in it is carried over, so importing again keeps the hand
      work.

  fontgen.py pack TXT BIN
      Check TXT strictly and write the packed binary.  Any malformed line
      is reported as "file:line: reason" and the command exits with
      status 1 without writing BIN.

Text format
-----------
  * Lines starting with ';' are comments and may appear anywhere.
  * For each code 0..255, in order, a line

        char 0xNN

    optionally followed by whitespace and a comment starting with '#'
    (the importer writes the Unicode code point, character and name
    there), then exactly H rows of 8 characters each: '#' is a set pixel,
    '.' a clear one.  H is 16 or 8 and is the same for every glyph.
  * Blank lines may separate glyphs but may not interrupt one.
  * A glyph whose comment contains the word MISSING is an unfinished
    placeholder; pack refuses it.
  * Lines end in LF; no trailing spaces.

Box-drawing geometry (drawn here, not taken from the source font, so that
frames join across cells; every line runs to the cell edge, which lets the
9th text column, copied from column 8 for C0h-DFh, continue horizontals):

                      8x16          8x8
  single vertical     columns 3-4   columns 3-4
  double vertical     columns 2-3 and 5-6
  single horizontal   row 7         row 3
  double horizontal   rows 5 and 7  rows 2 and 4

  B0h/B1h/B2h are 25 %, 50 % and 75 % dither patterns; DBh is the full
  block, DCh/DFh the lower/upper half (split at row 8, or 4 in 8x8),
  DDh/DEh the left/right half (split at column 4).

Only the Python standard library is used.
"""

import argparse
import gzip
import os
import re
import struct
import sys
import unicodedata

WIDTH = 8
HEIGHTS = (8, 16)

# Screen glyph of every CP437 code: the IBM code page 437 table with the
# usual pictures for the control codes 01h-1Fh and 7Fh; code 0 is blank.
CP437 = [
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
] + list(range(0x20, 0x7F)) + [0x2302] + [
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
]
assert len(CP437) == 256

# Codes whose glyph is always blank, whatever the source font holds.
BLANK_CODES = (0x00, 0x20)

# Console fonts often list a code point under another character's glyph as
# a stand-in (an arrow for a triangle, a single-line corner for a double
# one).  Such a glyph is taken only for these code points, whose stand-in
# is exact.
EXACT_STAND_INS = {0x00A0}  # no-break space looks like space

DRAWN_FIRST, DRAWN_LAST = 0xB0, 0xDF

HAND_DRAWN = "hand-drawn"
MISSING = "MISSING"


class FontError(Exception):
    """A problem with an input file, reported as 'where: reason'."""


# --------------------------------------------------------------------------
# PSF reading


def read_psf(path):
    """Return (height, width, glyphs, primary, secondary) of a PSF font.

    glyphs is a list of row lists (ints, bit 7 leftmost); primary maps a
    code point to the glyph that lists it first, secondary maps a code
    point to the first glyph that lists it only as a later entry.
    """
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)

    if data[:2] == b"\x36\x04":  # PSF1
        if len(data) < 4:
            raise FontError(f"{path}: truncated PSF1 header")
        mode, height = data[2], data[3]
        count = 512 if mode & 0x01 else 256
        has_table = bool(mode & 0x06)
        width, bytes_per_row, offset = 8, 1, 4
    elif data[:4] == b"\x72\xb5\x4a\x86":  # PSF2
        if len(data) < 32:
            raise FontError(f"{path}: truncated PSF2 header")
        (_, _version, header_size, flags, count, glyph_size, height,
         width) = struct.unpack("<8I", data[:32])
        has_table = bool(flags & 0x01)
        bytes_per_row = (width + 7) // 8
        offset = header_size
        if glyph_size != bytes_per_row * height:
            raise FontError(f"{path}: glyph size {glyph_size} does not match "
                            f"{width}x{height}")
    else:
        raise FontError(f"{path}: not a PSF1 or PSF2 font")

    glyph_size = bytes_per_row * height
    end = offset + count * glyph_size
    if len(data) < end:
        raise FontError(f"{path}: truncated glyph data")
    glyphs = []
    for i in range(count):
        raw = data[offset + i * glyph_size:offset + (i + 1) * glyph_size]
        rows = []
        for r in range(height):
            value = int.from_bytes(raw[r * bytes_per_row:(r + 1) * bytes_per_row], "big")
            rows.append(value >> (bytes_per_row * 8 - width))
        glyphs.append(rows)

    if not has_table:
        raise FontError(f"{path}: the font has no Unicode table")
    if data[:2] == b"\x36\x04":
        lists = _psf1_table(data, end, count, path)
    else:
        lists = _psf2_table(data, end, count, path)

    primary, secondary = {}, {}
    for index, code_points in enumerate(lists):
        for position, cp in enumerate(code_points):
            target = primary if position == 0 else secondary
            target.setdefault(cp, index)
    return height, width, glyphs, primary, secondary


def _psf1_table(data, pos, count, path):
    lists = []
    for _ in range(count):
        entries, in_sequence = [], False
        while True:
            if pos + 2 > len(data):
                raise FontError(f"{path}: truncated Unicode table")
            (value,) = struct.unpack("<H", data[pos:pos + 2])
            pos += 2
            if value == 0xFFFF:
                break
            if value == 0xFFFE:
                in_sequence = True  # combining sequences are not needed
            elif not in_sequence:
                entries.append(value)
        lists.append(entries)
    return lists


def _psf2_table(data, pos, count, path):
    lists = []
    for _ in range(count):
        end = data.find(b"\xff", pos)
        if end < 0:
            raise FontError(f"{path}: truncated Unicode table")
        chunk = data[pos:end]
        pos = end + 1
        single = chunk.split(b"\xfe", 1)[0]  # drop combining sequences
        try:
            lists.append([ord(ch) for ch in single.decode("utf-8")])
        except UnicodeDecodeError as exc:
            raise FontError(f"{path}: bad UTF-8 in Unicode table") from exc
    return lists


# --------------------------------------------------------------------------
# Shades, blocks and box drawing


class Geometry:
    def __init__(self, height):
        self.height = height
        if height == 16:
            self.h_single, self.h_top, self.h_bottom = 7, 5, 7
        elif height == 8:
            self.h_single, self.h_top, self.h_bottom = 3, 2, 4
        else:
            raise FontError(f"no line geometry for height {height}")
        self.v_single = (3, 4)
        self.v_left = (2, 3)
        self.v_right = (5, 6)


def box_arms(code):
    """(up, down, left, right) line weights, 0 none, 1 single, 2 double,
    read from the Unicode name of a box-drawing character."""
    name = unicodedata.name(chr(CP437[code]))
    prefix = "BOX DRAWINGS "
    if not name.startswith(prefix):
        raise ValueError(f"0x{code:02X} is not a box-drawing character")
    words = name[len(prefix):].split()
    arms = dict(up=0, down=0, left=0, right=0)
    parts = {"UP": ("up",), "DOWN": ("down",), "LEFT": ("left",),
             "RIGHT": ("right",), "VERTICAL": ("up", "down"),
             "HORIZONTAL": ("left", "right")}
    weights = {"LIGHT": 1, "SINGLE": 1, "DOUBLE": 2}
    if words[0] in weights:  # "LIGHT DOWN AND RIGHT", "DOUBLE VERTICAL"
        weight = weights[words[0]]
        for word in words[1:]:
            if word != "AND":
                for arm in parts[word]:
                    arms[arm] = weight
    else:  # "DOWN SINGLE AND LEFT DOUBLE"
        phrase = " ".join(words).split(" AND ")
        for piece in phrase:
            part, weight = piece.split()
            for arm in parts[part]:
                arms[arm] = weights[weight]
    return arms["up"], arms["down"], arms["left"], arms["right"]


def draw_box(code, geo):
    up, down, left, right = box_arms(code)
    last_row, last_col = geo.height - 1, WIDTH - 1
    grid = [[False] * WIDTH for _ in range(geo.height)]
    vertical = max(up, down)
    horizontal = max(left, right)

    def hline(row, first, last):
        for col in range(first, last + 1):
            grid[row][col] = True

    def vline(cols, first, last):
        for row in range(first, last + 1):
            for col in cols:
                grid[row][col] = True

    # Horizontal strokes.  A double horizontal meeting a double vertical
    # is cut where it faces a vertical arm, so the channel stays open.
    if horizontal == 1:
        strokes = [(geo.h_single, None)]
    elif horizontal == 2:
        strokes = [(geo.h_top, up), (geo.h_bottom, down)]
    else:
        strokes = []
    for row, facing_arm in strokes:
        if vertical == 2:
            if horizontal == 2:
                cut = bool(facing_arm)
            else:
                cut = bool(up and down)
            near_left, far_left = geo.v_left[1], geo.v_right[1]
            near_right, far_right = geo.v_right[0], geo.v_left[0]
        else:
            cut = False
            near_left = far_left = geo.v_single[1]
            near_right = far_right = geo.v_single[0]
        if left and right and not cut:
            hline(row, 0, last_col)
            continue
        if left:
            hline(row, 0, near_left if cut else far_left)
        if right:
            hline(row, near_right if cut else far_right, last_col)

    # Vertical strokes.
    if vertical == 1:
        if up and down:
            vline(geo.v_single, 0, last_row)
        elif horizontal == 1:
            if up:
                vline(geo.v_single, 0, geo.h_single)
            else:
                vline(geo.v_single, geo.h_single, last_row)
        else:
            through = bool(left and right)
            if up:
                vline(geo.v_single, 0, geo.h_top if through else geo.h_bottom)
            else:
                vline(geo.v_single, geo.h_bottom if through else geo.h_top,
                      last_row)
    elif vertical == 2:
        for cols, facing_arm in ((geo.v_left, left), (geo.v_right, right)):
            if horizontal != 2:
                if up and down:
                    vline(cols, 0, last_row)
                elif up:
                    vline(cols, 0, geo.h_single)
                else:
                    vline(cols, geo.h_single, last_row)
                continue
            cut = bool(facing_arm)
            if up and down:
                if cut:
                    vline(cols, 0, geo.h_top)
                    vline(cols, geo.h_bottom, last_row)
                else:
                    vline(cols, 0, last_row)
            elif up:
                vline(cols, 0, geo.h_top if cut else geo.h_bottom)
            else:
                vline(cols, geo.h_bottom if cut else geo.h_top, last_row)

    return [sum(0x80 >> c for c in range(WIDTH) if row[c]) for row in grid]


def draw_fixed(code, geo):
    """Glyph rows for B0h-DFh."""
    h = geo.height
    if code == 0xB0:
        return [0x22 if r % 2 == 0 else 0x88 for r in range(h)]
    if code == 0xB1:
        return [0x55 if r % 2 == 0 else 0xAA for r in range(h)]
    if code == 0xB2:
        return [0xDD if r % 2 == 0 else 0x77 for r in range(h)]
    if code == 0xDB:
        return [0xFF] * h
    if code == 0xDC:
        return [0x00] * (h // 2) + [0xFF] * (h // 2)
    if code == 0xDD:
        return [0xF0] * h
    if code == 0xDE:
        return [0x0F] * h
    if code == 0xDF:
        return [0xFF] * (h // 2) + [0x00] * (h // 2)
    return draw_box(code, geo)


# --------------------------------------------------------------------------
# Text format


CHAR_LINE = re.compile(r"char 0x([0-9A-Fa-f]{2})(?:[ \t]+(#.*))?")
ROW_LINE = re.compile(r"[#.]{8}")


class Glyph:
    def __init__(self, code, rows, comment, line):
        self.code = code
        self.rows = rows
        self.comment = comment or ""
        self.line = line


def parse_text(path):
    """Parse a font text file strictly; return (height, [Glyph] * 256)."""
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as exc:
        raise FontError(f"{path}: {exc.strerror}") from exc
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as exc:
        line = raw.count(b"\n", 0, exc.start) + 1
        raise FontError(f"{path}:{line}: not valid UTF-8") from exc

    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()

    glyphs = []
    height = None
    current = None  # Glyph being read

    def where(number):
        return f"{path}:{number}"

    def finish(number, reason_if_short):
        nonlocal height, current
        if current is None:
            return
        count = len(current.rows)
        if height is None:
            if count not in HEIGHTS:
                raise FontError(f"{where(current.line)}: glyph 0x{current.code:02X} "
                                f"has {count} rows; a font has 8 or 16")
            height = count
        elif count != height:
            raise FontError(f"{where(number)}: glyph 0x{current.code:02X} has "
                            f"{count} rows, expected {height}{reason_if_short}")
        glyphs.append(current)
        current = None

    for number, line in enumerate(lines, start=1):
        if line.endswith("\r"):
            raise FontError(f"{where(number)}: carriage return (use LF line endings)")
        if line.startswith(";"):
            continue
        if line == "":
            if current is not None:
                if height is not None and len(current.rows) < height:
                    raise FontError(f"{where(number)}: blank line inside glyph "
                                    f"0x{current.code:02X}")
                finish(number, "")
            continue
        if line.strip() == "":
            raise FontError(f"{where(number)}: whitespace on a blank line")
        if line != line.rstrip():
            raise FontError(f"{where(number)}: trailing whitespace")
        match = CHAR_LINE.fullmatch(line)
        if match:
            finish(number, " (glyph cut short)")
            code = int(match.group(1), 16)
            expected = len(glyphs)
            if expected > 255:
                raise FontError(f"{where(number)}: more than 256 glyphs")
            if code != expected:
                raise FontError(f"{where(number)}: expected char 0x{expected:02X}, "
                                f"found char 0x{code:02X}")
            current = Glyph(code, [], match.group(2), number)
            continue
        if line.startswith("char"):
            raise FontError(f"{where(number)}: malformed char line; expected "
                            f"'char 0xNN' with two hex digits and an optional "
                            f"'# comment'")
        if ROW_LINE.fullmatch(line):
            if current is None:
                raise FontError(f"{where(number)}: pixel row outside a glyph")
            if height is not None and len(current.rows) == height:
                raise FontError(f"{where(number)}: glyph 0x{current.code:02X} has "
                                f"more than {height} rows")
            current.rows.append(sum(0x80 >> i for i, ch in enumerate(line) if ch == "#"))
            continue
        if re.fullmatch(r"[#.]+", line):
            raise FontError(f"{where(number)}: pixel row has {len(line)} characters, "
                            f"expected 8")
        raise FontError(f"{where(number)}: expected a pixel row of 8 '#' or '.' "
                        f"characters, a 'char 0xNN' line, a ';' comment or a "
                        f"blank line")

    finish(len(lines), " (glyph cut short at end of file)")
    if len(glyphs) != 256:
        raise FontError(f"{path}:{len(lines)}: expected char 0x{len(glyphs):02X}, "
                        f"found end of file")
    return height, glyphs


def glyph_comment(code):
    cp = CP437[code]
    if cp == 0x20 or cp == 0xA0:
        shown = " "
    else:
        shown = chr(cp)
    try:
        name = unicodedata.name(chr(cp))
    except ValueError:
        name = "?"
    if code == 0:
        name = "(blank)"
        return f"# {name}"
    return f"# U+{cp:04X} {shown} {name}"


def write_text(path, height, glyphs, header_lines):
    out = []
    for line in header_lines:
        out.append(f"; {line}".rstrip())
    out.append("")
    for code, (rows, note) in enumerate(glyphs):
        comment = glyph_comment(code)
        if note:
            comment += f" [{note}]"
        out.append(f"char 0x{code:02X}  {comment}")
        for value in rows:
            out.append("".join("#" if value & (0x80 >> c) else "." for c in range(WIDTH)))
        out.append("")
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out))
    os.replace(tmp, path)


# --------------------------------------------------------------------------
# Commands


def cmd_import(args):
    height, width, source, primary, secondary = read_psf(args.psf)
    if width != WIDTH:
        raise FontError(f"{args.psf}: glyphs are {width} pixels wide, not 8; "
                        f"choose an 8-pixel-wide source font")
    if height != args.height:
        raise FontError(f"{args.psf}: glyphs are {height} pixels high, not "
                        f"{args.height}; choose a source of that height "
                        f"(nothing is scaled)")
    geo = Geometry(height)

    kept = {}
    if os.path.exists(args.out):
        old_height, old_glyphs = parse_text(args.out)
        for glyph in old_glyphs:
            if HAND_DRAWN in glyph.comment:
                if old_height != height:
                    raise FontError(f"{args.out}: existing file is {old_height} "
                                    f"rows high; hand-drawn glyphs cannot be kept")
                kept[glyph.code] = glyph.rows

    glyphs, missing, approximate = [], [], []
    for code in range(256):
        cp = CP437[code]
        if code in BLANK_CODES:
            glyphs.append(([0] * height, "blank"))
        elif DRAWN_FIRST <= code <= DRAWN_LAST:
            glyphs.append((draw_fixed(code, geo), "drawn by fontgen"))
        elif code in kept:
            glyphs.append((kept[code], HAND_DRAWN))
        elif cp in primary:
            glyphs.append((source[primary[cp]], None))
        elif cp in secondary and cp in EXACT_STAND_INS:
            glyphs.append((source[secondary[cp]], None))
        else:
            if cp in secondary:
                approximate.append(code)
            missing.append(code)
            glyphs.append(([0] * height, f"{MISSING}: draw by hand, then mark "
                                         f"{HAND_DRAWN}"))

    header = [
        f"Built-in {WIDTH}x{height} VGA font, code page 437 order.",
        f"Glyphs from {os.path.basename(args.psf)} (see data/fonts/README.md",
        "for its origin and licence); B0h-DFh drawn by tools/fonts/fontgen.py;",
        f"glyphs marked [{HAND_DRAWN}] drawn by hand in this file.",
        "Edit here, then: python3 tools/fonts/fontgen.py pack THIS_FILE BIN",
        "Format: 'char 0xNN  # comment' then one line per pixel row,",
        "'#' set, '.' clear, bit 7 (leftmost) first.",
    ]
    write_text(args.out, height, glyphs, header)

    if kept:
        print(f"kept {len(kept)} hand-drawn glyph(s): "
              + " ".join(f"0x{c:02X}" for c in sorted(kept)), file=sys.stderr)
    if missing:
        print(f"{len(missing)} glyph(s) missing from the source, left as MISSING "
              f"placeholders: " + " ".join(f"0x{c:02X}" for c in missing),
              file=sys.stderr)
        if approximate:
            print("  (the source only has stand-ins for: "
                  + " ".join(f"0x{c:02X}" for c in approximate) + ")",
                  file=sys.stderr)
    print(f"wrote {args.out}", file=sys.stderr)
    return 0


def cmd_pack(args):
    height, glyphs = parse_text(args.txt)
    for glyph in glyphs:
        if MISSING in glyph.comment:
            raise FontError(f"{args.txt}:{glyph.line}: glyph 0x{glyph.code:02X} is "
                            f"still a MISSING placeholder; draw it and mark it "
                            f"{HAND_DRAWN}")
    data = bytes(row for glyph in glyphs for row in glyph.rows)
    assert len(data) == 256 * height
    tmp = args.bin + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, args.bin)
    print(f"wrote {args.bin} ({len(data)} bytes, 8x{height})", file=sys.stderr)
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)

    p_import = sub.add_parser("import", help="make a text font from a PSF font")
    p_import.add_argument("--psf", required=True, help="PSF1/PSF2 file, may be gzipped")
    p_import.add_argument("--height", required=True, type=int, choices=HEIGHTS)
    p_import.add_argument("--out", required=True, help="text file to write")
    p_import.set_defaults(func=cmd_import)

    p_pack = sub.add_parser("pack", help="check a text font and write the binary")
    p_pack.add_argument("txt")
    p_pack.add_argument("bin")
    p_pack.set_defaults(func=cmd_pack)

    args = parser.parse_args(argv)
    try:
        return args.func(args)
    except FontError as exc:
        print(f"{exc}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
