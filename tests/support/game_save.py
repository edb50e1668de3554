#!/usr/bin/env python3
"""Reads a game save written by the runner (game_save) section by section with struct and prints
what it holds as JSON: the run state, the globals, the rooms with their tiles and instances, and
the virtual buttons. Fails (exit 1) on a file that does not parse to its last byte.

    game_save.py FILE [--slots]     --slots: the game has instance variables (each instance
                                    record ends with its slot values)
"""
import json
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.pos + size > len(self.data):
            raise ValueError("the file ends inside a value at %d" % self.pos)
        value = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += size
        return value[0] if len(value) == 1 else value

    def i32(self):
        return self.take("<i")

    def u32(self):
        return self.take("<I")

    def f32(self):
        return self.take("<f")

    def f64(self):
        return self.take("<d")

    def i16(self):
        return self.take("<h")

    def text(self):
        end = self.data.index(b"\0", self.pos)
        t = self.data[self.pos:end].decode("utf-8")
        self.pos = end + 1
        return t

    def value(self):
        kind = self.i32()
        k = kind & 0xFFFFFF
        if k == 0:
            return self.f64()
        if k == 1:
            return self.text()
        if k == 2:
            return [[self.value() for _ in range(self.i32())] for _ in range(self.i32())]
        return {"kind": k}


def run_state(r):
    s = {"tag": r.i32()}
    for name in ("game_id", "room", "room_change", "transition", "score", "show_score", "show_score_set"):
        s[name] = r.i32()
    s["caption_score"] = r.text()
    s["lives"] = r.i32()
    s["show_lives"] = r.i32()
    s["caption_lives"] = r.text()
    s["health"] = r.f64()
    s["show_health"] = r.i32()
    s["caption_health"] = r.text()
    s["cursor_sprite"] = r.i32()
    s["step"] = r.i32()
    s["draw_events"] = r.i32()
    return s


def instance(r, slots):
    d = {"id": r.i32(), "deactivated": r.i32(), "object": r.i32(), "sprite": r.i32()}
    d["image"] = [r.f32() for _ in range(6)]
    d["blend"] = r.u32()
    d["mask"] = r.i32()
    d["depth"] = r.f32()
    d["precise"] = r.i32()
    motion = [r.f32() for _ in range(13)]
    d["x"], d["y"] = motion[0], motion[1]
    d["bbox"] = [r.i32() for _ in range(4)]
    d["flags"] = [r.i32() for _ in range(3)]
    d["alarms"] = [r.i32() for _ in range(12)]
    d["marked"] = r.i32()
    d["path"] = r.i32()
    [r.f32() for _ in range(5)]
    r.i32()
    r.f32(), r.f32()
    d["timeline"] = r.i32()
    [r.f32() for _ in range(3)]
    [r.i32() for _ in range(3)]
    d["variables"] = {}
    for _ in range(r.i32()):
        name = r.text()
        d["variables"][name] = r.value()
    if slots:
        d["slots"] = [r.value() for _ in range(r.i32())]
    return d


def room(r, slots):
    d = {"caption": r.text(), "width": r.i32(), "height": r.i32(), "speed": r.i32(), "persistent": r.i32(),
         "colour": r.u32(), "show_colour": r.i32(), "code": r.text()}
    d["backgrounds"] = [[r.i32(), r.i32(), r.i32(), r.f32(), r.f32(), r.i32(), r.i32(), r.f32(), r.f32(), r.f32(),
                         r.f32(), r.i32(), r.f32()] for _ in range(8)]
    d["views_enabled"] = r.i32()
    d["views"] = [[r.i32() for _ in range(9)] + [r.f32()] + [r.i32() for _ in range(6)] for _ in range(8)]
    d["tiles"] = []
    for _ in range(r.i32()):
        t = {"x": r.f32(), "y": r.f32(), "background": r.i32(), "rect": [r.i32() for _ in range(4)],
             "depth": r.f32(), "id": r.i32(), "scale": [r.f32(), r.f32()], "blend": r.i32(), "alpha": r.f32(),
             "visible": r.i32()}
        d["tiles"].append(t)
    d["active"] = [instance(r, slots) for _ in range(r.i32())]
    d["deactivated"] = [instance(r, slots) for _ in range(r.i32())]
    return d


def parse(data, slots):
    r = Reader(data)
    out = {"run": run_state(r)}
    out["globals"] = [r.value() for _ in range(r.i32())]
    out["global_flags"] = [r.i32() for _ in range(r.i32())]
    count = r.i32()
    out["last_instance_id"] = r.i32()
    out["last_tile_id"] = r.i32()
    out["rooms"] = [room(r, slots) if r.i32() else None for _ in range(count)]
    if r.i32() != 851:
        raise ValueError("the virtual buttons do not start with their tag")
    out["buttons"] = [[r.i16(), r.i16()] + [r.i32() for _ in range(10)] for _ in range(r.i32())]
    if r.pos != len(data):
        raise ValueError("%d bytes after the last section" % (len(data) - r.pos))
    return out


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        print(json.dumps(parse(data, "--slots" in sys.argv[2:]), sort_keys=True))
    except (ValueError, struct.error) as e:
        print("game_save.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
