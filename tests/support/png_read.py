#!/usr/bin/env python3
"""Decodes a PNG file with zlib and struct alone and prints its pixels.

Output: "W H" on the first line, then one line per row of "RRGGBBAA" words. Handles 8-bit
greyscale, RGB, grey with alpha and RGBA images without interlacing, and every filter type.
Exits with 1 and a reason on standard error for anything else.
"""
import struct
import sys
import zlib


def fail(reason):
    sys.stderr.write("png_read: %s\n" % reason)
    sys.exit(1)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode(path):
    """The image's width, height and pixels as bytes R, G, B, A, row after row."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos + 8 <= len(data):
        length, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(tag + body) & 0xFFFFFFFF != crc:
            fail("bad CRC in %s" % tag.decode("latin-1"))
        if tag == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif tag == b"IDAT":
            idat += body
        elif tag == b"IEND":
            break
        pos += 12 + length
    if header is None:
        fail("no IHDR")
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        fail("unsupported form: depth %d colour %d interlace %d" % (depth, colour, interlace))
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            line[i] = (line[i] + (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]) & 0xFF
        rows.append(line)
        prev = line
    out = bytearray()
    for line in rows:
        for x in range(width):
            p = line[x * channels:(x + 1) * channels]
            out += bytes({1: (p[0],) * 3 + (255,), 2: (p[0],) * 3 + (p[1],), 3: tuple(p) + (255,), 4: tuple(p)}[channels])
    return width, height, bytes(out)


def main(path):
    width, height, pixels = decode(path)
    print(width, height)
    for y in range(height):
        row = pixels[y * width * 4:(y + 1) * width * 4]
        print(" ".join(row[x * 4:x * 4 + 4].hex().upper() for x in range(width)))


if __name__ == "__main__":
    main(sys.argv[1])
