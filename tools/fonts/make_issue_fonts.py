#!/usr/bin/env python3
"""Build the issue's twelve reader-selectable text fonts.

Every issue carries twelve 8x16 fonts in code page 437 order that the
reader picks from (0 Antique ... 11 Thin).  Their editable sources are the
text files data/fonts/issue/NN-name.txt, in the same format as the built-in
fonts (see tools/fonts/fontgen.py and data/fonts/README.md); the packed
block data/fonts/issue-fonts.bin holds them one after the other, font i at
byte i * 4096, 256 glyphs x 16 rows, bit 7 = leftmost pixel.

Subcommands
-----------
  make_issue_fonts.py generate [NAME ...]
      Rebuild the text files (all, or only the named ones) from their
      source fonts, which come from Debian packages: see RECIPES below and
      data/fonts/README.md.  Letters, digits and punctuation come from
      each font's own source, turned into 8x16 cells by the recipe below;
      B0h-DFh are drawn by fontgen.py's rule, identical in every font, so
      frames join; whatever the source lacks (symbols, Greek, maths) is
      taken from the built-in VGA font.  Glyphs marked [hand-drawn] in an
      existing text file are kept.  Needs the Debian packages listed in
      RECIPES and, for the TrueType sources, python3-freetype.

  make_issue_fonts.py pack
      Check the twelve text files strictly and write issue-fonts.bin.
      Needs only Python 3.

  make_issue_fonts.py sheet PNG
      Draw the contact sheet: the same sample text in all twelve fonts,
      with 9-dot character cells as the text mode shows them.  Needs
      only Python 3.

  make_issue_fonts.py preview PNG [NAME ...]
      Draw every glyph of the named fonts (all by default), 16 x 16 to a
      font, for checking the glyphs by eye.

The packed block is committed; run generate and pack only after changing a
source or a text file.
"""

import argparse
import gzip
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import fontgen  # noqa: E402  (same folder)

FONT_DIR = os.path.join(ROOT, "data", "fonts")
ISSUE_DIR = os.path.join(FONT_DIR, "issue")
BUILTIN_TXT = os.path.join(FONT_DIR, "builtin-8x16.txt")
BLOCK = os.path.join(FONT_DIR, "issue-fonts.bin")

HEIGHT = 16
BASELINE = 12          # first row below the baseline, as in the VGA font
GLYPH_BYTES = 256 * HEIGHT

NAMES = ["antique", "brodway", "courier", "lite", "medieval", "modern",
         "roman", "sans", "scrawl", "script", "standard", "thin"]

X100 = "/usr/share/fonts/X11/100dpi"
XMISC = "/usr/share/fonts/X11/misc"
CONSOLE = "/usr/share/consolefonts"
TTF = "/usr/share/fonts"

HAND_DRAWN = fontgen.HAND_DRAWN


class FontError(fontgen.FontError):
    pass


# --------------------------------------------------------------------------
# Glyph bitmaps
#
# A source glyph is a Bitmap: `rows` top to bottom, each an int whose bit
# (width - 1 - x) is pixel x; `top` is how many rows of it stand above the
# baseline.  A finished glyph is a list of 16 ints of 8 bits.


class Bitmap:
    def __init__(self, width, rows, top):
        self.width = width
        self.rows = list(rows)
        self.top = top

    def pixel(self, x, y):
        return (self.rows[y] >> (self.width - 1 - x)) & 1

    def columns(self):
        return [sum(self.pixel(x, y) << y for y in range(len(self.rows)))
                for x in range(self.width)]

    @staticmethod
    def from_columns(cols, height, top):
        rows = []
        width = len(cols)
        for y in range(height):
            rows.append(sum(((c >> y) & 1) << (width - 1 - x) for x, c in enumerate(cols)))
        return Bitmap(width, rows, top)

    def trimmed(self):
        """The same ink with empty rows and columns cut away."""
        cols = self.columns()
        used = [x for x, c in enumerate(cols) if c]
        if not used:
            return Bitmap(0, [], 0)
        cols = cols[used[0]:used[-1] + 1]
        mask = 0
        for c in cols:
            mask |= c
        first = (mask & -mask).bit_length() - 1
        last = mask.bit_length() - 1
        cols = [c >> first for c in cols]
        return Bitmap.from_columns(cols, last - first + 1, self.top - first)


def squeeze_columns(cols, target):
    """Narrow a glyph to `target` columns by merging the most alike
    neighbouring columns (a doubled stem first)."""
    cols = list(cols)
    while len(cols) > target:
        centre = (len(cols) - 1) / 2
        best = None
        for i in range(len(cols) - 1):
            cost = bin(cols[i] ^ cols[i + 1]).count("1")
            key = (cost, abs(i + 0.5 - centre))
            if best is None or key < best[0]:
                best = (key, i)
        i = best[1]
        cols[i:i + 2] = [cols[i] | cols[i + 1]]
    return cols


def squeeze_rows(cols, height, target):
    """Lower a glyph (given as columns) to `target` rows, dropping empty
    rows first (between an accent and its letter), then merging the most
    alike neighbouring rows."""
    rows = [sum(((c >> y) & 1) << x for x, c in enumerate(cols)) for y in range(height)]
    while len(rows) > target:
        gaps = [i for i in range(1, len(rows) - 1) if rows[i] == 0]
        if gaps:
            del rows[gaps[0]]
            continue
        rows = squeeze_columns(rows, target)
    return [sum(((r >> x) & 1) << y for y, r in enumerate(rows)) for x in range(len(cols))]


def place(bitmap, max_width=7, keep_x=False, max_above=BASELINE):
    """Put a source glyph into an 8x16 cell: its baseline on BASELINE,
    its ink centred (or left where it is, for a source already drawn in
    8-pixel cells), narrowed to max_width columns if wider and lowered
    to fit if taller than the cell above the baseline."""
    if keep_x and bitmap.width == 8:
        cell = [0] * HEIGHT
        for y, row in enumerate(bitmap.rows):
            r = BASELINE - bitmap.top + y
            if 0 <= r < HEIGHT:
                cell[r] = row
        return cell
    ink = bitmap.trimmed()
    cell = [0] * HEIGHT
    if ink.width == 0:
        return cell
    cols = ink.columns()
    if len(cols) > max_width:
        cols = squeeze_columns(cols, max_width)
    height = len(ink.rows)
    if ink.top > max_above:
        above = ink.top
        # Rows above the baseline are the ink's first `above` rows.
        low = [c >> above for c in cols]
        high = [c & ((1 << above) - 1) for c in cols]
        high = squeeze_rows(high, above, max_above)
        cols = [h | (lo << max_above) for h, lo in zip(high, low)]
        ink = Bitmap(len(cols), [0] * (max_above + height - above), max_above)
    width = len(cols)
    left = (8 - width) // 2
    top_row = BASELINE - ink.top
    for x, col in enumerate(cols):
        y = 0
        while col:
            if col & 1:
                row = top_row + y
                if 0 <= row < HEIGHT:
                    cell[row] |= 0x80 >> (left + x)
            col >>= 1
            y += 1
    return cell


# --------------------------------------------------------------------------
# PCF (X11 bitmap font) reading


PCF_METRICS, PCF_BITMAPS, PCF_BDF_ENCODINGS = 4, 8, 32


def read_pcf(path):
    """Return {code: Bitmap} of a PCF font (codes as the font encodes
    them: ISO 8859-1 for the 100dpi fonts, Unicode for efont)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    if data[:4] != b"\x01fcp":
        raise FontError(f"{path}: not a PCF font")
    (count,) = struct.unpack_from("<i", data, 4)
    tables = {}
    for i in range(count):
        kind, fmt, size, offset = struct.unpack_from("<iiii", data, 8 + 16 * i)
        tables[kind] = (fmt, offset)

    def reader(kind):
        fmt, offset = tables[kind]
        (fmt2,) = struct.unpack_from("<i", data, offset)
        big = bool(fmt2 & 4)
        return fmt2, offset + 4, (">" if big else "<")

    fmt, pos, e = reader(PCF_METRICS)
    metrics = []
    if fmt & 0x100:
        (n,) = struct.unpack_from(e + "h", data, pos)
        pos += 2
        for i in range(n):
            lsb, rsb, adv, asc, desc = (b - 0x80 for b in data[pos:pos + 5])
            metrics.append((lsb, rsb, adv, asc, desc))
            pos += 5
    else:
        (n,) = struct.unpack_from(e + "i", data, pos)
        pos += 4
        for i in range(n):
            lsb, rsb, adv, asc, desc, _ = struct.unpack_from(e + "hhhhhH", data, pos)
            metrics.append((lsb, rsb, adv, asc, desc))
            pos += 12

    fmt, pos, e = reader(PCF_BITMAPS)
    pad = 1 << (fmt & 3)
    msb_bit = bool(fmt & 8)
    (n,) = struct.unpack_from(e + "i", data, pos)
    pos += 4
    offsets = struct.unpack_from(e + f"{n}i", data, pos)
    pos += 4 * n + 16
    bitmaps = []
    for i in range(n):
        lsb, rsb, adv, asc, desc = metrics[i]
        width, height = rsb - lsb, asc + desc
        stride = ((width + 7) // 8 + pad - 1) // pad * pad
        rows = []
        for y in range(height):
            start = pos + offsets[i] + y * stride
            raw = data[start:start + (width + 7) // 8]
            if not msb_bit:
                raw = bytes(int(f"{b:08b}"[::-1], 2) for b in raw)
            value = int.from_bytes(raw, "big") >> ((len(raw) * 8) - width) if raw else 0
            rows.append(value)
        bitmaps.append(Bitmap(width, rows, asc))

    fmt, pos, e = reader(PCF_BDF_ENCODINGS)
    min2, max2, min1, max1, _default = struct.unpack_from(e + "5h", data, pos)
    pos += 10
    glyphs = {}
    for b1 in range(min1, max1 + 1):
        for b2 in range(min2, max2 + 1):
            (index,) = struct.unpack_from(e + "H", data, pos)
            pos += 2
            if index != 0xFFFF:
                glyphs[(b1 << 8) | b2] = bitmaps[index]
    return glyphs


def read_psf_unicode(path):
    """Return {unicode: Bitmap} of an 8-pixel-wide PSF console font."""
    height, width, glyphs, primary, _secondary = fontgen.read_psf(path)
    # The font's baseline lies under the last row of its H.
    h_rows = glyphs[primary[ord("H")]]
    top = max(r for r in range(height) if h_rows[r]) + 1
    return {cp: Bitmap(width, glyphs[i], top) for cp, i in primary.items()}


# --------------------------------------------------------------------------
# TrueType / OpenType rasterising


def _freetype():
    try:
        import freetype
    except ImportError:
        sys.path.append("/usr/lib/python3/dist-packages")
        try:
            import freetype
        except ImportError as exc:
            raise FontError("the TrueType sources need python3-freetype "
                            "(apt-get install python3-freetype)") from exc
    return freetype


def render_outline(path, chars, cap_rows=10, x_scale=1.0, max_width=7,
                   threshold=0.45, ridge=None, supersample=8, y_offset=0.0,
                   ref_char="H", widths=None):
    """Rasterise the characters of an outline font into cell-sized bitmaps.

    The font is scaled so that `ref_char` is `cap_rows` pixels high; each
    glyph's ink is squeezed horizontally by x_scale (and further to
    max_width, or widths[char], if still wider), and a pixel is set when
    more than `threshold` of it is covered, or, with `ridge`, when more
    than `ridge` of it is covered and it is darker than its neighbours on
    both sides in some direction (so that hairlines survive).  Returns
    {unicode: Bitmap}; place() puts them into cells.
    """
    ft = _freetype()
    face = ft.Face(path)
    S = supersample
    face.set_pixel_sizes(0, 64 * S)
    face.load_char(ref_char, ft.FT_LOAD_RENDER | ft.FT_LOAD_NO_HINTING)
    ref_height = face.glyph.bitmap_top  # height of the reference above baseline
    scale = cap_rows * S / ref_height
    face.set_pixel_sizes(0, max(8, int(round(64 * S * scale))))
    pad = 8                           # rows rendered above the cell
    rows_total = HEIGHT + pad
    out = {}
    for ch in chars:
        cp = ord(ch)
        if face.get_char_index(cp) == 0:
            continue
        face.load_char(ch, ft.FT_LOAD_RENDER | ft.FT_LOAD_NO_HINTING)
        g = face.glyph
        bm = g.bitmap
        w, h = bm.width, bm.rows
        if w == 0 or h == 0:
            out[cp] = Bitmap(0, [], 0)
            continue
        buf, pitch = bm.buffer, bm.pitch
        grey = [[buf[y * pitch + x] / 255.0 for x in range(w)] for y in range(h)]
        limit = (widths or {}).get(ch, max_width)
        target_w = max(1, min(limit, int(round(w * x_scale / S))))
        xs = w / target_w        # source pixels per cell column
        cover = [[0.0] * target_w for _ in range(rows_total)]
        for i in range(rows_total):
            # Row i starts (i - pad - BASELINE) rows below the baseline;
            # the bitmap's first row is bitmap_top pixels above it.
            sy0 = int(round((i - pad - BASELINE + y_offset) * S)) + g.bitmap_top
            for c in range(target_w):
                xa, xb = int(round(c * xs)), int(round((c + 1) * xs))
                total = 0.0
                for sy in range(max(0, sy0), min(h, sy0 + S)):
                    total += sum(grey[sy][xa:xb])
                cover[i][c] = total / (S * max(1, xb - xa))
        rows = [0] * rows_total
        for i in range(rows_total):
            for c in range(target_w):
                v = cover[i][c]
                on = v > threshold
                if not on and ridge is not None and v > ridge:
                    lft = cover[i][c - 1] if c > 0 else 0
                    rgt = cover[i][c + 1] if c + 1 < target_w else 0
                    up = cover[i - 1][c] if i > 0 else 0
                    dn = cover[i + 1][c] if i + 1 < rows_total else 0
                    # Ties go to the upper or left pixel, so that a stroke
                    # between two pixels stays one pixel wide.
                    on = (v > lft and v >= rgt) or (v > up and v >= dn)
                if on:
                    rows[i] |= 1 << (target_w - 1 - c)
        out[cp] = Bitmap(target_w, rows, BASELINE + pad)
    return out


# --------------------------------------------------------------------------
# Transforms on finished 8x16 glyphs


def _bit(cell, r, c):
    return 0 <= r < HEIGHT and 0 <= c < 8 and (cell[r] >> (7 - c)) & 1


def heavy_stems(cell, extra=2):
    """Thicken vertical strokes to 1 + extra pixels while horizontal and
    shallow strokes stay hairlines: the thick-and-thin poster look.  A
    stem left of the glyph's middle or right of it grows rightwards, one
    on the middle grows both ways; a stem stops growing one pixel short of
    the next stroke, so counters stay open."""
    used = [c for c in range(8) if any(_bit(cell, r, c) for r in range(HEIGHT))]
    if not used:
        return list(cell)
    middle = (used[0] + used[-1]) / 2
    out = list(cell)
    for r in range(HEIGHT):
        for c in range(8):
            if not _bit(cell, r, c):
                continue
            if not (_bit(cell, r - 1, c) or _bit(cell, r + 1, c)):
                continue
            if abs(c - middle) < 1 and used[-1] - used[0] >= 2:
                steps = [c - 1, c + 1]
            else:
                steps = [c + k for k in range(1, extra + 1)]
            for t in steps:
                if not 0 <= t < 8:
                    break
                ahead = t + 1 if t > c else t - 1
                if not _bit(cell, r, t) and _bit(cell, r, ahead):
                    break
                out[r] |= 0x80 >> t
    return out


# --------------------------------------------------------------------------
# Text files


def read_font(path):
    height, glyphs = fontgen.parse_text(path)
    if height != HEIGHT:
        raise FontError(f"{path}: glyphs are {height} rows high, not {HEIGHT}")
    return glyphs


def builtin_cells():
    return [g.rows for g in read_font(BUILTIN_TXT)]


def font_path(index):
    return os.path.join(ISSUE_DIR, f"{index:02d}-{NAMES[index]}.txt")


def font_index(name):
    for i, n in enumerate(NAMES):
        if name.lower() in (n, str(i), f"{i:02d}"):
            return i
    raise FontError(f"no issue font called {name!r}; the fonts are "
                    + ", ".join(NAMES))


def load_cells(index):
    return [g.rows for g in read_font(font_path(index))]


# --------------------------------------------------------------------------
# PNG output (zlib only)


def write_png(path, pixels, palette):
    """pixels: list of rows of palette indices."""
    height = len(pixels)
    width = len(pixels[0])
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, body):
        crc = zlib.crc32(kind + body) & 0xFFFFFFFF
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)

    plte = b"".join(bytes(c) for c in palette)
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
           + chunk(b"PLTE", plte)
           + chunk(b"IDAT", zlib.compress(raw, 9))
           + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


class Canvas:
    """Text-mode canvas: 9-dot cells, 16 rows, palette indices."""

    def __init__(self, cols, rows, bg=0):
        self.cols, self.rows = cols, rows
        self.pix = [[bg] * (cols * 9) for _ in range(rows * 16)]

    def put(self, col, row, cells, code, fg, bg):
        glyph = cells[code]
        for r in range(16):
            bits = glyph[r]
            line = self.pix[row * 16 + r]
            for c in range(9):
                if c < 8:
                    on = (bits >> (7 - c)) & 1
                else:
                    on = bits & 1 if 0xC0 <= code <= 0xDF else 0
                line[col * 9 + c] = fg if on else bg

    def text(self, col, row, cells, data, fg, bg):
        for i, code in enumerate(data):
            if col + i < self.cols:
                self.put(col + i, row, cells, code, fg, bg)

    def scaled(self, factor):
        out = []
        for line in self.pix:
            wide = [p for p in line for _ in range(factor)]
            out.extend([wide] * factor)
        return out


# --------------------------------------------------------------------------
# The twelve fonts
#
# Each recipe names its source and turns it into {unicode: cell} for the
# characters it draws.  Only printable ASCII and the Latin-1 letters and
# signs of code page 437 are taken from a source; the rest of the set
# (pictures 01h-1Fh, 7Fh, Greek, maths, arrows) is the built-in VGA font's,
# and B0h-DFh are drawn by fontgen.py's rule.


def _pcf(name, transform=None, **kw):
    def make():
        glyphs = read_pcf(os.path.join(X100, name + "-ISO8859-1.pcf.gz"))
        out = {}
        for cp, bm in glyphs.items():
            cell = place(bm, **kw)
            out[cp] = transform(cell) if transform else cell
        return out
    return make


def _psf(name, transform=None):
    def make():
        glyphs = read_psf_unicode(os.path.join(CONSOLE, name + ".psf.gz"))
        out = {}
        for cp, bm in glyphs.items():
            cell = place(bm, keep_x=True)
            out[cp] = transform(cell) if transform else cell
        return out
    return make


def _outline(relpath, transform=None, x_rows=None, max_above=11, **kw):
    """An outline font's glyphs; with x_rows, the small letters are
    scaled on their own so that x is x_rows high (for faces whose small
    letters would otherwise come out too small to read)."""
    def make():
        chars = "".join(chr(fontgen.CP437[code]) for code in taken_codes())
        path = os.path.join(TTF, relpath)
        glyphs = render_outline(path, chars, **kw)
        if x_rows:
            small = "".join(ch for ch in chars if ch.islower())
            options = dict(kw, ref_char="x", cap_rows=x_rows)
            glyphs.update(render_outline(path, small, **options))
        out = {}
        for cp, bm in glyphs.items():
            cell = place(bm, max_width=kw.get("max_width", 7), max_above=max_above)
            out[cp] = transform(cell) if transform else cell
        return out
    return make


def _brodway_source():
    glyphs = read_psf_unicode(os.path.join(CONSOLE, "Uni2-Fixed16.psf.gz"))
    out = {}
    for cp, bm in glyphs.items():
        if cp > 0xFF:
            continue
        cell = place(bm, max_width=5)
        if chr(cp).isalnum():
            cell = heavy_stems(cell)
            if not any(row & 0x80 for row in cell):
                cell = [(row << 1) & 0xFF for row in cell]  # keep col 7 clear
        out[cp] = cell
    return out


# Accented letters of code page 437, built from the font's own letter and
# one of the marks below, placed as the VGA font places them: over a small
# letter with one clear row between, over a capital in rows 0-1 with the
# capital lowered into rows 3-11.
ACCENTS = {
    "acute": ["..#", ".#."],
    "grave": ["#..", ".#."],
    "circumflex": [".#.", "#.#"],
    "diaeresis": ["#..#"],
    "tilde": [".#.#", "#.#."],
    "ring": [".#.", "#.#", ".#."],
}
COMPOSED = {
    0x80: ("C", "cedilla"), 0x81: ("u", "diaeresis"), 0x82: ("e", "acute"),
    0x83: ("a", "circumflex"), 0x84: ("a", "diaeresis"), 0x85: ("a", "grave"),
    0x86: ("a", "ring"), 0x87: ("c", "cedilla"), 0x88: ("e", "circumflex"),
    0x89: ("e", "diaeresis"), 0x8A: ("e", "grave"), 0x8B: ("\u0131", "diaeresis"),
    0x8C: ("\u0131", "circumflex"), 0x8D: ("\u0131", "grave"), 0x8E: ("A", "diaeresis"),
    0x8F: ("A", "ring"), 0x90: ("E", "acute"), 0x93: ("o", "circumflex"),
    0x94: ("o", "diaeresis"), 0x95: ("o", "grave"), 0x96: ("u", "circumflex"),
    0x97: ("u", "grave"), 0x98: ("y", "diaeresis"), 0x99: ("O", "diaeresis"),
    0x9A: ("U", "diaeresis"), 0xA0: ("a", "acute"), 0xA1: ("\u0131", "acute"),
    0xA2: ("o", "acute"), 0xA3: ("u", "acute"), 0xA4: ("n", "tilde"),
    0xA5: ("N", "tilde"),
}


def _ink_rows(cell):
    return [r for r in range(HEIGHT) if cell[r]]


def _ink_centre(cell):
    mask = 0
    for row in cell:
        mask |= row
    cols = [c for c in range(8) if mask & (0x80 >> c)]
    return (cols[0] + cols[-1]) / 2 if cols else 3.5


def _mark(name, bold, centre):
    rows = ACCENTS[name]
    width = len(rows[0]) + (1 if bold else 0)
    left = int(round(centre - (width - 1) / 2))
    left = max(0, min(left, 8 - width))
    out = []
    for text in rows:
        value = sum(1 << (7 - i) for i, ch in enumerate(text) if ch == "#")
        if bold:
            value |= value >> 1
        out.append((value >> left) & 0xFF)
    return out


# Fonts whose accented letters are built by compose_accented(): those
# rasterised from outline fonts, whose own accented letters come out as
# blots at this size.
COMPOSED_FONTS = {"antique", "medieval", "scrawl", "script"}


def compose_accented(glyphs):
    """Add the accented letters of code page 437 to {unicode: cell},
    built from each font's own plain letters."""
    def cell(ch):
        return glyphs.get(ord(ch))

    if not all(cell(ch) for ch in "aceinouyACENOUIl"):
        return glyphs
    bold = any(row & (row >> 1) & ~(row >> 2) for row in cell("l"))
    x_top = _ink_rows(cell("x") or cell("u"))[0]
    dotless = [row if r >= x_top else 0 for r, row in enumerate(cell("i"))]
    out = dict(glyphs)
    out[0x131] = dotless
    for code, (base_ch, mark) in COMPOSED.items():
        base = out[ord(base_ch)]
        new = list(base)
        if mark == "cedilla":
            centre = _ink_centre(base)
            hook = _mark("acute", bold, centre)  # reused as a tail
            bottom = max(_ink_rows(base))
            for i, row in enumerate(reversed(hook)):
                if bottom + 1 + i < HEIGHT:
                    new[bottom + 1 + i] |= row
        elif base_ch.isupper():
            shape = _mark(mark, bold, _ink_centre(base))
            rows = _ink_rows(base)
            top = len(shape) + (0 if mark == "ring" else 1)
            cols = Bitmap(8, base[rows[0]:BASELINE], BASELINE - rows[0]).columns()
            height = BASELINE - rows[0]
            if height > BASELINE - top:
                cols = squeeze_rows(cols, height, BASELINE - top)
                height = BASELINE - top
            lowered = Bitmap.from_columns(cols, height, height).rows
            new = [0] * BASELINE + base[BASELINE:]
            for i, row in enumerate(lowered):
                new[BASELINE - height + i] = row
            for i, row in enumerate(shape):
                new[i] |= row
        else:
            shape = _mark(mark, bold, _ink_centre(base))
            top = _ink_rows(base)[0] - 1 - len(shape)
            top = max(0, top)
            for i, row in enumerate(shape):
                new[top + i] |= row
        out[fontgen.CP437[code]] = new
    return out


# (file stem, one-line description, source description, maker)
RECIPES = [
    ("antique", "early printed roman with old-style figures",
     "Ptolemy (Ptolemy-GreatPrimer18.otf), fonts-gotico-antiqua, rasterised",
     _outline("opentype/gotico-antiqua/Ptolemy-GreatPrimer18.otf",
              threshold=0.45, ridge=0.15)),
    ("brodway", "heavy stems, hairline joins: a poster face",
     "Fixed 8x16 (Uni2-Fixed16.psf.gz), console-setup-linux, narrowed to "
     "5 columns; stems thickened by heavy_stems()",
     _brodway_source),
    ("courier", "typewriter slab serif",
     "Courier 14 px (courR10), xfonts-100dpi",
     _pcf("courR10")),
    ("lite", "light monospaced sans",
     "Fixed 8x16 (Uni2-Fixed16.psf.gz), console-setup-linux",
     _psf("Uni2-Fixed16")),
    ("medieval", "blackletter",
     "Gamaliel (Gamaliel.ttf), fonts-gamaliel, rasterised",
     _outline("truetype/gamaliel/Gamaliel.ttf", threshold=0.45, ridge=0.15,
              y_offset=0.3)),
    ("modern", "square bold sans",
     "Terminus Bold 8x16 (Uni2-TerminusBold16.psf.gz), console-setup-linux",
     _psf("Uni2-TerminusBold16")),
    ("roman", "bold book serif",
     "Times Bold 14 px (timB10), xfonts-100dpi",
     _pcf("timB10")),
    ("sans", "bold grotesque",
     "Helvetica Bold 14 px (helvB10), xfonts-100dpi",
     _pcf("helvB10")),
    ("scrawl", "quick brush handwriting",
     "Kaushan Script (KaushanScript-Regular.otf), fonts-kaushanscript, "
     "rasterised",
     _outline("opentype/kaushanscript/KaushanScript-Regular.otf",
              threshold=0.45, ridge=0.15, cap_rows=10, x_rows=7, y_offset=1.0)),
    ("script", "looped cursive",
     "Dancing Script (DancingScript-Regular.otf), fonts-dancingscript, "
     "rasterised",
     _outline("opentype/dancingscript/DancingScript-Regular.otf",
              threshold=0.6, ridge=0.12, cap_rows=10, x_rows=7,
              y_offset=1.0)),
    ("standard", "the built-in VGA font",
     "data/fonts/builtin-8x16.txt, unchanged",
     None),
    ("thin", "condensed hairline sans",
     "Helvetica 14 px (helvR10), xfonts-100dpi, narrowed to 5 columns",
     _pcf("helvR10", max_width=5)),
]
assert [r[0] for r in RECIPES] == NAMES


def taken_codes():
    """CP437 codes whose glyph comes from a font's own source."""
    codes = []
    for code in range(0x21, 0xFF):
        if fontgen.DRAWN_FIRST <= code <= fontgen.DRAWN_LAST:
            continue
        cp = fontgen.CP437[code]
        if 0x21 <= cp <= 0x7E or 0xA1 <= cp <= 0xFF:
            codes.append(code)
    return codes


def build_font(index):
    """Return [(rows, note)] * 256 for font `index`, keeping the glyphs
    marked hand-drawn in its existing text file."""
    name, _desc, source, maker = RECIPES[index]
    builtin = read_font(BUILTIN_TXT)
    geo = fontgen.Geometry(HEIGHT)
    kept = {}
    path = font_path(index)
    if os.path.exists(path):
        for glyph in read_font(path):
            if HAND_DRAWN in glyph.comment:
                kept[glyph.code] = glyph.rows
    drawn = maker() if maker else {}
    if name in COMPOSED_FONTS:
        # Accented letters are built from the finished plain letters,
        # hand-drawn ones included.
        for code, rows in kept.items():
            drawn[fontgen.CP437[code]] = rows
        drawn = compose_accented(drawn)
    taken = set(taken_codes())
    glyphs = []
    for code in range(256):
        cp = fontgen.CP437[code]
        if code in (0x00, 0x20, 0xFF):
            glyphs.append(([0] * HEIGHT, "blank"))
        elif fontgen.DRAWN_FIRST <= code <= fontgen.DRAWN_LAST:
            glyphs.append((fontgen.draw_fixed(code, geo), "drawn by fontgen"))
        elif code in kept:
            glyphs.append((kept[code], HAND_DRAWN))
        elif code in taken and cp in drawn and any(drawn[cp]):
            glyphs.append((drawn[cp], None))
        else:
            glyphs.append((builtin[code].rows, "built-in" if maker else None))
    return glyphs


def cmd_generate(args):
    indices = [font_index(n) for n in args.names] or range(len(NAMES))
    os.makedirs(ISSUE_DIR, exist_ok=True)
    for index in indices:
        name, desc, source, _maker = RECIPES[index]
        glyphs = build_font(index)
        header = [
            f"Issue font {index}: {name.capitalize()} ({desc}), 8x16, code page 437 order.",
            f"Letters, digits and punctuation from {source};",
            "see data/fonts/README.md for the source and its licence.",
            "Glyphs marked [built-in] are the built-in VGA font's; B0h-DFh are",
            "drawn by tools/fonts/fontgen.py's rule, the same in every font;",
            f"glyphs marked [{HAND_DRAWN}] were drawn by hand in this file and",
            "survive 'make_issue_fonts.py generate'.",
            "Edit here, then: python3 tools/fonts/make_issue_fonts.py pack",
            "Format: 'char 0xNN  # comment' then one line per pixel row,",
            "'#' set, '.' clear, bit 7 (leftmost) first.",
        ]
        fontgen.write_text(font_path(index), HEIGHT, glyphs, header)
        print(f"wrote {font_path(index)}", file=sys.stderr)
    return 0


def cmd_pack(args):
    data = bytearray()
    for index in range(len(NAMES)):
        path = font_path(index)
        for glyph in read_font(path):
            if fontgen.MISSING in glyph.comment:
                raise FontError(f"{path}:{glyph.line}: glyph 0x{glyph.code:02X} is "
                                f"still a MISSING placeholder")
            data.extend(glyph.rows)
    assert len(data) == len(NAMES) * GLYPH_BYTES
    out = args.out or BLOCK
    tmp = out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, out)
    print(f"wrote {out} ({len(data)} bytes, {len(NAMES)} fonts)", file=sys.stderr)
    return 0


# --------------------------------------------------------------------------
# Pictures

PALETTE = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0),
    (170, 0, 170), (170, 85, 0), (170, 170, 170), (85, 85, 85),
    (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85),
    (255, 85, 255), (255, 255, 85), (255, 255, 255),
]

_TO_CP437 = {cp: code for code, cp in enumerate(fontgen.CP437)}


def to_cp437(text):
    return [_TO_CP437[ord(ch)] for ch in text]


SAMPLE = [
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ  0123456789",
    "abcdefghijklmnopqrstuvwxyz  \u00e7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00f1\u00df\u00c4",
    "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
]
FRAME = ["\u2554\u2550\u2550\u2550\u2550\u2550\u2564\u2550\u2550\u2557",
         "\u2551Quill\u2502\u2591\u2592\u2551",
         "\u255a\u2550\u2550\u2550\u2550\u2550\u2567\u2550\u2550\u255d"]


def cmd_sheet(args):
    fonts = [load_cells(i) for i in range(len(NAMES))]
    label_width = 14
    block = len(SAMPLE) + 1
    canvas = Canvas(80, block * len(NAMES) - 1, bg=1)
    for index, cells in enumerate(fonts):
        top = index * block
        label = f"{index:2d} {NAMES[index].capitalize()}"
        frame = ["\u2554" + "\u2550" * (label_width - 2) + "\u2557",
                 "\u2551" + label.ljust(label_width - 2) + "\u2551",
                 "\u255a" + "\u2550" * (label_width - 2) + "\u255d"]
        for r, line in enumerate(frame):
            canvas.text(0, top + r, cells, to_cp437(line), 14, 1)
        for r, line in enumerate(SAMPLE):
            canvas.text(label_width + 1, top + r, cells, to_cp437(line), 15, 1)
            canvas.text(label_width + 1 + 40, top + r, cells, to_cp437(FRAME[r]), 11, 1)
    write_png(args.png, canvas.scaled(args.scale), PALETTE)
    print(f"wrote {args.png}", file=sys.stderr)
    return 0


def cmd_preview(args):
    indices = [font_index(n) for n in args.names] or range(len(NAMES))
    fonts = [(i, load_cells(i)) for i in indices]
    per_row = 3
    rows_of_fonts = (len(fonts) + per_row - 1) // per_row
    canvas = Canvas(per_row * 18, rows_of_fonts * 18, bg=0)
    for n, (index, cells) in enumerate(fonts):
        col0, row0 = (n % per_row) * 18, (n // per_row) * 18
        canvas.text(col0, row0, cells, to_cp437(f"{index} {NAMES[index]}"), 14, 0)
        for code in range(256):
            canvas.put(col0 + code % 16, row0 + 1 + code // 16, cells, code, 15, 1)
    write_png(args.png, canvas.scaled(args.scale), PALETTE)
    print(f"wrote {args.png}", file=sys.stderr)
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("generate", help="rebuild the text files from the sources")
    p.add_argument("names", nargs="*", help="fonts to rebuild (default: all)")
    p.set_defaults(func=cmd_generate)
    p = sub.add_parser("pack", help="check the text files and write the block")
    p.add_argument("--out", help=f"output file (default {os.path.relpath(BLOCK, ROOT)})")
    p.set_defaults(func=cmd_pack)
    p = sub.add_parser("sheet", help="draw the contact sheet")
    p.add_argument("png")
    p.add_argument("--scale", type=int, default=2)
    p.set_defaults(func=cmd_sheet)
    p = sub.add_parser("preview", help="draw every glyph of some fonts")
    p.add_argument("png")
    p.add_argument("names", nargs="*")
    p.add_argument("--scale", type=int, default=2)
    p.set_defaults(func=cmd_preview)
    args = parser.parse_args(argv)
    try:
        return args.func(args)
    except fontgen.FontError as exc:
        print(f"{exc}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
