#!/usr/bin/env python3
"""Writes vector sprite blocks (the data of ".qvs" files and of vector sprite records) for tests.

A block is little-endian 32-bit words; coordinates are twentieths of a pixel; byte strings are
padded to a multiple of 4 bytes. The functions below take pixels where they say so.

Run as a program: `vector_block.py FOLDER` writes the test cases named in CASES into FOLDER, one
".qvs" file each.
"""
import os
import struct
import sys
import zlib


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def i32(v):
    return struct.pack("<i", v)


def f32(v):
    return struct.pack("<f", v)


def padded(b):
    return b + b"\0" * (-len(b) % 4)


def colour(argb):
    """0xAARRGGBB as the block's colour word (bytes red, green, blue, alpha)."""
    a, r, g, b = (argb >> 24) & 0xFF, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF
    return bytes([r, g, b, a])


def solid(argb):
    return i32(1) + colour(argb)


def gradient(kind, matrix, stops):
    out = i32(2) + i32(kind) + b"".join(f32(m) for m in matrix) + f32(0) * 2 + f32(1) + i32(len(stops))
    return out + b"".join(i32(r) + colour(c) for r, c in stops)


def bitmap_fill(kind, bitmap_id, matrix):
    return i32(3) + i32(kind) + i32(bitmap_id) + b"".join(f32(m) for m in matrix) + f32(0) * 2 + f32(1)


def mesh(version, fill=-1, line=-1, verts=(), tris=(), lverts=(), ltris=(), edges=(), normals=(), ledges=(),
         lnormals=(), counts=None):
    """verts and lverts are (x, y) pixel pairs; normals (x, y) pairs; tris, edges flat indices.
    counts overrides the written counts (fill verts, tris, line verts, line tris, edges, normals,
    line edges, line normals) to make damaged meshes."""
    c = [len(verts), len(tris) // 3, len(lverts), len(ltris) // 3, len(edges) // 2, len(normals), len(ledges) // 2,
         len(lnormals)]
    if counts:
        c = [counts.get(i, v) for i, v in enumerate(c)]
    out = i32(0) + i32(fill) + i32(line) + i32(c[0]) + i32(0) + i32(c[1]) + i32(c[2]) + i32(c[3])
    if version >= 5:
        out += i32(c[4]) + i32(c[5])
    if version >= 6:
        out += i32(c[6]) + i32(c[7])
    out += b"".join(f32(x * 20) + f32(y * 20) for x, y in verts) + b"".join(i32(i) for i in tris)
    out += b"".join(f32(x * 20) + f32(y * 20) for x, y in lverts) + b"".join(i32(i) for i in ltris)
    if version >= 5:
        out += b"".join(i32(i) for i in edges) + b"".join(f32(x) + f32(y) for x, y in normals)
    if version >= 6:
        out += b"".join(i32(i) for i in ledges) + b"".join(f32(x) + f32(y) for x, y in lnormals)
    return out


def rect_mesh(version, fill, x, y, w, h, line=-1, **more):
    """A rectangle of two triangles with its sides as edges and normals pointing out."""
    n = 0.70710678
    return mesh(version, fill, line, verts=[(x, y), (x + w, y), (x + w, y + h), (x, y + h)],
                tris=[0, 1, 2, 0, 2, 3], edges=[0, 1, 1, 2, 2, 3, 3, 0],
                normals=[(-n, -n), (n, -n), (n, n), (-n, n)], **more)


def shape(item_id, parts):
    """parts: (fill styles, line colours, meshes) of written bytes."""
    out = i32(1) + i32(item_id) + i32(0) * 4 + i32(len(parts))
    for fills, lines, meshes in parts:
        out += i32(len(fills)) + i32(len(lines)) + i32(len(meshes))
        out += b"".join(fills) + b"".join(colour(c) for c in lines) + b"".join(meshes)
    return out


def bitmap(item_id, kind, w, h, data1=b"", data2=b"", data3=b""):
    return (i32(2) + i32(item_id) + i32(kind) + i32(w) + i32(h) + i32(len(data1)) + i32(len(data2)) +
            i32(len(data3)) + padded(data1 + data2 + data3))


def placed(item, depth, clip=0, present=1, matrix=(1, 0, 0, 0, 1, 0), multiply=(256, 256, 256, 256), add=(0, 0, 0, 0)):
    """A display item; the matrix's tx and ty in pixels."""
    a, c, tx, b, d, ty = matrix
    return (i32(present) + i32(item) + i32(depth) + i32(clip) + b"".join(i32(m) for m in multiply) +
            b"".join(i32(m) for m in add) + f32(0) * 4 + b"".join(f32(m) for m in (a, c, tx * 20, b, d, ty * 20)) +
            i32(0) * 3)


def frame(items, bounds=(0, 0, 0, 0)):
    return i32(len(items)) + b"".join(f32(v * 20) for v in bounds) + b"".join(items)


def run_length(cells):
    out = bytearray()
    i = 0
    while i < len(cells):
        run = 1
        while i + run < len(cells) and run < 128 and cells[i + run] == cells[i]:
            run += 1
        out.append((0x80 if cells[i] else 0) | (run - 1))
        i += run
    return bytes(out)


def block(items, frames, version=6, bounds=(0, 0, 0, 0), tables=b"", masks=(), mask_size=(0, 0), item_count=None,
          frame_count=None):
    """bounds: left, right, top, bottom in pixels; masks: run-length byte strings."""
    head = (u32(0x80000000 | len(tables)) + i32(version)) if version != 4 else u32(len(tables))
    out = head + padded(tables) + i32(len(items) if item_count is None else item_count) + b"".join(items)
    out += i32(0) + i32(len(frames) if frame_count is None else frame_count) + b"".join(f32(v * 20) for v in bounds)
    out += i32(len(masks)) + i32(mask_size[0]) + i32(mask_size[1]) + b"".join(frames)
    return out + b"".join(i32(len(m)) + padded(m) for m in masks)


def square(version, argb=0xFFFF0000, w=16, h=16):
    """A block of one shape: a solid square, placed once."""
    return block([shape(1, [([solid(argb)], [], [rect_mesh(version, 0, 0, 0, w, h)])])], [frame([placed(0, 1)])],
                 version=version, bounds=(0, 32, 0, 24))


def cases():
    c = {}
    for v in (4, 5, 6):
        c["v%d" % v] = square(v)
    # Lines with their own fringe (version 6 only).
    c["lines6"] = block([shape(1, [([solid(0xFFFF0000)], [0xFF00FF00], [
        rect_mesh(6, 0, 0, 0, 8, 8, line=0, lverts=[(8, 0), (10, 0), (10, 8), (8, 8)], ltris=[0, 1, 2, 0, 2, 3],
                  ledges=[0, 1, 1, 2], lnormals=[(0, -1), (1, -1), (1, 1), (0, 1)])])])],
        [frame([placed(0, 1)])], bounds=(0, 10, 0, 8))
    # A normal count that does not match the vertex count: no fringe, the fill still drawn.
    c["badnormals"] = block([shape(1, [([solid(0xFFFF0000)], [], [
        mesh(6, 0, verts=[(0, 0), (8, 0), (8, 8)], tris=[0, 1, 2], edges=[0, 1], normals=[(0, -1), (0, -1)])])])],
        [frame([placed(0, 1)])], bounds=(0, 8, 0, 8))
    # Two frames sharing one mask of 8 x 2: 0x85 six solid cells, 0x00 one empty, 0x88 nine solid.
    c["masks"] = block([shape(1, [([solid(0xFFFF0000)], [], [rect_mesh(6, 0, 0, 0, 8, 2)])])],
                       [frame([placed(0, 1)]), frame([placed(0, 1)])], bounds=(0, 8, 0, 2),
                       masks=[bytes([0x85, 0x00, 0x88])], mask_size=(8, 2))
    # Every fill kind, bitmaps of raw, palette and alpha-plane types, and a clip item.
    v = 6
    c["fills"] = block([
        bitmap(7, 6, 2, 2, colour(0xFF123456) * 4),
        bitmap(8, 5, 3, 1, bytes([1, 0, 1, 0]), b"", colour(0xFF000000) + colour(0xFFFFFFFF)),
        bitmap(9, 2, 1, 1, b"\xff\xd8\xff", zlib.compress(b"\x80")),
        shape(1, [([solid(0xFFFF0000), gradient(0, (1, 0, 0, 0, 1, 0), [(0, 0xFF000000), (255, 0xFFFFFFFF)]),
                    gradient(1, (1, 0, 0, 0, 1, 0), [(0, 0xFF00FF00), (128, 0x8000FF00), (255, 0xFF0000FF)]),
                    bitmap_fill(0, 7, (0.05, 0, 0, 0, 0.05, 0)), bitmap_fill(1, 8, (0.05, 0, 0, 0, 0.05, 0)),
                    bitmap_fill(3, 9, (1, 0, 0, 0, 1, 0)), i32(7)], [0xFF00FF00],
                   [rect_mesh(v, k, 8 * k, 0, 8, 8, line=0 if k == 0 else -1) for k in range(7)])]),
        shape(2, [([solid(0xFF808080)], [], [rect_mesh(v, 0, 0, 0, 32, 32)])]),
    ], [frame([placed(4, 1, clip=3), placed(3, 2, multiply=(128, 256, 256, 256), add=(10, 0, 0, 0)),
               placed(3, 3, present=0), placed(3, 4, matrix=(1, 0.5, 4, 0, 1, 2)), placed(4, 5, clip=9),
               placed(3, 6)]), frame([placed(3, 1)])], bounds=(0, 56, 0, 32))
    # ---- Damaged blocks: each answers -1 ----
    good = square(6)
    c["bad_truncated"] = good[:-4]
    c["bad_itemcount"] = block([], [], item_count=0x7FFFFFFF)
    c["bad_framecount"] = block([], [], frame_count=0x10000000)
    c["bad_negativecount"] = block([], [], frame_count=-1)
    c["bad_triangle"] = block([shape(1, [([solid(0xFFFF0000)], [], [
        mesh(6, 0, verts=[(0, 0), (8, 0), (8, 8)], tris=[0, 1, 3])])])], [frame([placed(0, 1)])])
    # Index 65536 of 65537 vertices: it names a vertex but would wrap to 0 in 16 bits.
    c["bad_wide_index"] = block([shape(1, [([solid(0xFFFF0000)], [], [
        mesh(6, 0, verts=[(0, 0)] * 65537, tris=[0, 1, 65536])])])], [frame([placed(0, 1)])])
    c["bad_edge"] = block([shape(1, [([solid(0xFFFF0000)], [], [
        mesh(6, 0, verts=[(0, 0), (8, 0), (8, 8)], tris=[0, 1, 2], edges=[0, 7], normals=[(0, 0)] * 3)])])],
        [frame([placed(0, 1)])])
    c["bad_vertexcount"] = block([shape(1, [([solid(0xFFFF0000)], [], [
        mesh(6, 0, verts=[(0, 0)], tris=[], counts={0: 0x40000000})])])], [frame([placed(0, 1)])])
    # Style and item indices that name nothing: they load, and draw nothing for those.
    c["loose_fillstyle"] = block([shape(1, [([solid(0xFFFF0000)], [], [rect_mesh(6, 1, 0, 0, 8, 8)])])],
                                 [frame([placed(0, 1)])])
    c["loose_linestyle"] = block([shape(1, [([solid(0xFFFF0000)], [], [rect_mesh(6, 0, 0, 0, 8, 8, line=0)])])],
                                 [frame([placed(0, 1)])])
    c["loose_displayitem"] = block([shape(1, [([solid(0xFFFF0000)], [], [rect_mesh(6, 0, 0, 0, 8, 8)])])],
                                   [frame([placed(5, 1)])])
    c["bad_stops"] = block([shape(1, [([gradient(0, (1, 0, 0, 0, 1, 0), [])[:-4] + i32(0x20000000)], [], [])])], [])
    c["bad_palette"] = block([bitmap(1, 5, 2, 1, bytes([0, 2, 0, 0]), b"", colour(0xFF000000) + colour(0xFFFFFFFF))],
                             [])
    c["bad_palette_rows"] = block([bitmap(1, 5, 5, 2, bytes(8), b"", colour(0xFF000000))], [])
    c["bad_raw"] = block([bitmap(1, 6, 4, 4, bytes(60))], [])
    c["bad_side"] = block([bitmap(1, 9, 40000, 1, bytes(160000))], [])
    c["bad_datalength"] = block([bitmap(1, 3, 1, 1, b"")[:-12] + i32(0x7FFFFFF0) + i32(0) + i32(0)], [])
    c["bad_mask_side"] = block([], [], masks=[b"\x85"], mask_size=(40000, 1))
    c["bad_mask_cells"] = block([], [], masks=[b"\x85"] * 5, mask_size=(16384, 16384))
    c["bad_mask_length"] = (block([], [], masks=[b"\x85"], mask_size=(8, 8))[:-8] + i32(1000) + b"\x85\0\0\0")
    return c


def main():
    folder = sys.argv[1]
    for name, data in cases().items():
        with open(os.path.join(folder, name + ".qvs"), "wb") as f:
            f.write(data)
    print(" ".join(sorted(cases())))


if __name__ == "__main__":
    main()
