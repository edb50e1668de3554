#!/usr/bin/env python3
"""Input files for tests: playback files (headerless 3,034-byte frames of keyboard and mouse
state, one per step) and the virtual-button sections of options.ini.

  input_files.py playback OUT 'FRAMES'   writes frames from a JSON list (below)
  input_files.py read FILE               prints the frames of a file as a JSON list, one frame a
                                         line (whole frames only)
  input_files.py options OUT 'BUTTONS'   writes options.ini with virtual buttons from a JSON list

A frame in JSON: any of "lastchar" (int), "text" (str), "lastkey", "key" (ints), "down",
"released", "pressed" (lists of key codes), "mouse": {"button", "lastbutton" (ints), "down",
"released", "pressed" (lists of buttons 1-3), "wheel_up", "wheel_down" (bools)} for device 0, or
"mice": {"3": {...}} for other devices, "cursor": [x, y], "window": [x, y].
A button in JSON: "x", "y", "w", "h", "u", "v" (ints) and "key", "button" (texts), each optional.
"""
import json
import os
import struct
import sys

FRAME_BYTES = 3034
TEXT_UNITS = 1025


def encode_text(text):
    units = list(struct.unpack('<%dH' % (len(text.encode('utf-16-le')) // 2), text.encode('utf-16-le')))
    units = units[:TEXT_UNITS - 1] + [0] * (TEXT_UNITS - min(len(units), TEXT_UNITS - 1))
    return struct.pack('<%dH' % TEXT_UNITS, *units)


def flags(codes, size):
    out = bytearray(size)
    for c in codes:
        out[c] = 1
    return bytes(out)


def encode_frame(f):
    mice = {0: f.get('mouse', {})}
    for k, v in f.get('mice', {}).items():
        mice[int(k)] = v
    m = [mice.get(d, {}) for d in range(10)]
    b = struct.pack('<H', f.get('lastchar', 0)) + encode_text(f.get('text', ''))
    b += struct.pack('<ii', f.get('lastkey', 0), f.get('key', 0))
    b += flags(f.get('down', []), 256) + flags(f.get('released', []), 256) + flags(f.get('pressed', []), 256)
    b += b''.join(struct.pack('<i', d.get('lastbutton', 0)) for d in m)
    b += b''.join(struct.pack('<i', d.get('button', 0)) for d in m)
    for field in ('down', 'released', 'pressed'):
        b += b''.join(bytes(1 if (i + 1) in d.get(field, []) else 0 for i in range(3)) for d in m)
    b += bytes(1 if d.get('wheel_up') else 0 for d in m) + bytes(1 if d.get('wheel_down') else 0 for d in m)
    b += struct.pack('<ii', *f.get('cursor', [0, 0])) + struct.pack('<ii', *f.get('window', [0, 0]))
    assert len(b) == FRAME_BYTES
    return b


def decode_frame(b):
    lastchar, = struct.unpack_from('<H', b, 0)
    units = struct.unpack_from('<%dH' % TEXT_UNITS, b, 2)
    end = units.index(0) if 0 in units else TEXT_UNITS
    text = struct.pack('<%dH' % end, *units[:end]).decode('utf-16-le', 'replace')
    lastkey, key = struct.unpack_from('<ii', b, 2052)
    on = lambda at, n: [i for i in range(n) if b[at + i]]
    mice = []
    for d in range(10):
        mice.append({
            'lastbutton': struct.unpack_from('<i', b, 2828 + 4 * d)[0],
            'button': struct.unpack_from('<i', b, 2868 + 4 * d)[0],
            'down': [i + 1 for i in on(2908 + 3 * d, 3)],
            'released': [i + 1 for i in on(2938 + 3 * d, 3)],
            'pressed': [i + 1 for i in on(2968 + 3 * d, 3)],
            'wheel_up': bool(b[2998 + d]), 'wheel_down': bool(b[3008 + d])})
    return {'lastchar': lastchar, 'text': text, 'lastkey': lastkey, 'key': key,
            'down': on(2060, 256), 'released': on(2316, 256), 'pressed': on(2572, 256),
            'mouse': mice[0], 'cursor': list(struct.unpack_from('<ii', b, 3018)),
            'window': list(struct.unpack_from('<ii', b, 3026))}


def read_frames(path):
    data = open(path, 'rb').read()
    return [decode_frame(data[i:i + FRAME_BYTES]) for i in range(0, len(data) - FRAME_BYTES + 1, FRAME_BYTES)]


def options_text(buttons):
    lines = ['[IO_VIRTUAL_BUTTONS]', 'NUM_BUTTONS=%d' % len(buttons)]
    for i, btn in enumerate(buttons):
        lines.append('[IO_BUTTON_%d]' % i)
        for key in ('x', 'y', 'w', 'h', 'u', 'v', 'key', 'button'):
            if key in btn:
                lines.append('%s=%s' % (key.upper(), btn[key]))
    return '\n'.join(lines) + '\n'


def main(argv):
    if len(argv) == 4 and argv[1] == 'playback':
        with open(argv[2], 'wb') as out:
            for f in json.loads(argv[3]):
                out.write(encode_frame(f))
    elif len(argv) == 3 and argv[1] == 'read':
        frames = read_frames(argv[2])
        try:
            sys.stdout.write('[' + ',\n'.join(json.dumps(f) for f in frames) + ']\n')
            sys.stdout.flush()
        except BrokenPipeError:
            # The reader stopped early (read FILE | head): what it took was all it wanted. Further
            # writes, the one at exit included, go nowhere.
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
    elif len(argv) == 4 and argv[1] == 'options':
        with open(argv[2], 'w') as out:
            out.write(options_text(json.loads(argv[3])))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
