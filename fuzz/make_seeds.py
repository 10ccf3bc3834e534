#!/usr/bin/env python3
"""Writes the GIF fuzzer's seed corpus into fuzz/seeds/: small pictures of
the three sizes with an LZW encoder of its own (clear codes when the table
is full, 255-byte sub-blocks), plus a few that the decoder must refuse."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")


def lzw(pixels, mcs):
    clear, end = 1 << mcs, (1 << mcs) + 1
    out, acc, nbits = bytearray(), 0, 0

    def put(code, size):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 255)
            acc >>= 8
            nbits -= 8

    size, nxt, table = mcs + 1, clear + 2, {}
    put(clear, size)
    cur = pixels[0]
    for p in pixels[1:]:
        if (cur, p) in table:
            cur = table[(cur, p)]
            continue
        put(cur, size)
        if nxt >= (1 << size) and size < 12:
            size += 1
        if nxt >= 4095:
            put(clear, size)
            table, size, nxt = {}, mcs + 1, clear + 2
        else:
            table[(cur, p)] = nxt
            nxt += 1
        cur = p
    put(cur, size)
    if nxt >= (1 << size) and size < 12:
        size += 1
    put(end, size)
    if nbits:
        out.append(acc & 255)
    blocks = bytearray()
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks.append(len(chunk))
        blocks += chunk
    return blocks + b"\0"


def gif(w, h, bits, pixel, version=b"GIF87a", image_flags=0):
    table = bytes((i * 37 + k * 91) & 255 for i in range(1 << bits) for k in range(3))
    mcs = max(2, bits)
    pixels = [pixel(x, y) for y in range(h) for x in range(w)]
    return (version + struct.pack("<HHBBB", w, h, 0x80 | (bits - 1) << 4 | (bits - 1), 0, 0) + table + b","
            + struct.pack("<HHHHB", 0, 0, w, h, image_flags) + bytes([mcs]) + lzw(pixels, mcs) + b";")


def main():
    os.makedirs(HERE, exist_ok=True)
    seeds = {
        "flat-320x200.gif": gif(320, 200, 1, lambda x, y: 0),
        "stripes-320x240.gif": gif(320, 240, 2, lambda x, y: (x // 8 + y // 8) % 4, b"GIF89a"),
        "blocks-640x480.gif": gif(640, 480, 4, lambda x, y: (x // 64 + y // 48) % 16),
        "ramp-320x200.gif": gif(320, 200, 8, lambda x, y: (x + y) % 256),
        "noise-320x200.gif": gif(320, 200, 8, lambda x, y: (x * 7919 + y * 104729 + x * y) % 256),
        "interlaced-320x200.gif": gif(320, 200, 1, lambda x, y: 0, image_flags=0x40),
        "small-40x40.gif": gif(40, 40, 2, lambda x, y: (x ^ y) % 4),
    }
    cut = seeds["noise-320x200.gif"]
    seeds["cut-320x200.gif"] = cut[: len(cut) // 3]
    for name, data in seeds.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
