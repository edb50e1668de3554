#!/usr/bin/env python3
"""A remote-debugger client of the tests, written from the link's tables: it hears the discovery
ping, logs in, sends requests and reads their replies. The wire words come from the runner's own
header.

    debug_client.py HEADER SCENARIO PORT PING_PORT [SAVE_AREA]

Prints what it saw, one line each, as "client: ...".
"""
import encodings.idna  # noqa: F401  (loaded before a fork drops to another user)
import os
import socket
import struct
import sys
import time

import net_wire
from net_wire import constants

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import png_read  # noqa: E402


C = constants(sys.argv[1])
SCENARIO = sys.argv[2]
PORT = int(sys.argv[3])
PING_PORT = int(sys.argv[4])
SAVE_AREA = sys.argv[5] if len(sys.argv) > 5 else "."


def say(text):
    print("client: " + text, flush=True)


def read_exactly(s, n, timeout=10.0):
    return net_wire.read_exactly(s, n, timeout)


def read_until_closed(s, timeout=10.0):
    return net_wire.read_until_closed(s, timeout)


def connect():
    return net_wire.connect(PORT, 20)


def login():
    s = connect()
    greeting = read_exactly(s, C["kGreetingSize"])
    if greeting != C["kGreeting"]:
        say("greeting %r" % greeting)
        return s
    s.sendall(struct.pack("<IIII", C["kLoginWordA"], C["kLoginWordB"], C["kLoginSize"], 0))
    words = struct.unpack("<III", read_exactly(s, C["kAcceptSize"]))
    say("accepted" if words == (C["kAcceptWordA"], C["kAcceptWordB"], C["kAcceptSize"]) else "acceptance %r" % (words,))
    return s


def request(command, args=b"", size=None):
    total = C["kDebugHeaderSize"] + len(args) if size is None else size
    return struct.pack("<IIII", C["kDebugMagic"], C["kDebugHeaderTag"], total, command) + args


def reply(s, timeout=10.0):
    """One reply: (command, body), or None when nothing came in time."""
    head = read_exactly(s, 12, timeout)
    if len(head) < 12:
        return None
    magic, total, command = struct.unpack("<III", head)
    if magic != C["kDebugMagic"] or total < 12:
        say("bad reply header %08x %d" % (magic, total))
        return None
    return command, read_exactly(s, total - 12)


class Body:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def u32(self):
        v = struct.unpack_from("<I", self.data, self.pos)[0]
        self.pos += 4
        return v

    def s32(self):
        v = struct.unpack_from("<i", self.data, self.pos)[0]
        self.pos += 4
        return v

    def u64(self):
        v = struct.unpack_from("<Q", self.data, self.pos)[0]
        self.pos += 8
        return v

    def string(self):
        n = self.u32()
        text = self.data[self.pos:self.pos + n]
        self.pos += n
        if not text.endswith(b"\0"):
            raise ValueError("string without its NUL")
        return text[:-1].decode("utf-8", "replace")

    def f32(self):
        v = struct.unpack_from("<f", self.data, self.pos)[0]
        self.pos += 4
        return v

    def f64(self):
        v = struct.unpack_from("<d", self.data, self.pos)[0]
        self.pos += 8
        return v

    def raw(self, n):
        v = self.data[self.pos:self.pos + n]
        self.pos += n
        return v

    def left(self):
        return len(self.data) - self.pos


def status_body(b):
    paused, echo, fps, memory, zero, log = b.u32(), b.u32(), b.s32(), b.u32(), b.u64(), b.string()
    profiler = b.s32()
    return paused, echo, log, profiler


def hear_pings(u, count):
    """Reads count pings; says their sizes, texts and whether they came at least 0.45 s apart."""
    times = []
    for _ in range(count):
        data, _ = u.recvfrom(256)
        times.append(time.time())
        magic, head, n = struct.unpack_from("<III", data)
        ok = magic == C["kPacketMagic"] and head == C["kPacketHeaderSize"] and n == 8
        say("ping %d bytes %s %s" % (len(data), data[12:].decode(), "framed" if ok else "unframed"))
    gaps = [b - a for a, b in zip(times, times[1:])]
    say("pings apart" if all(g >= 0.45 for g in gaps) else "pings too close %r" % gaps)


def scenario_link():
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    u.bind(("127.0.0.1", PING_PORT))
    u.settimeout(10)
    hear_pings(u, 2)
    s = login()
    # No ping after the login (one may have been on its way).
    time.sleep(0.1)
    u.settimeout(0.01)
    try:
        while True:
            u.recvfrom(256)
    except socket.timeout:
        pass
    u.settimeout(1.2)
    try:
        u.recvfrom(256)
        say("ping after login")
    except socket.timeout:
        say("no ping after login")

    # A second debugger is refused while this one is connected.
    t = connect()
    data, closed = read_until_closed(t)
    say("second client: %r %s" % (data, "closed" if closed else "open"))

    s.sendall(request(1, struct.pack("<Ii", 77, 0)))
    command, body = reply(s)
    paused, echo, log, profiler = status_body(Body(body))
    say("status command=%d paused=%d echo=%d profiler=%d waiting=%s" %
        (command, paused, echo, profiler, "...Waiting for debugger to connect..." in log))

    # Several sub-commands in one reply; a nested 19 gives only its number.
    s.sendall(request(19, struct.pack("<iiIii", 2, 1, 5, 0, 19)))
    command, body = reply(s)
    b = Body(body)
    n, first = b.u32(), b.u32()
    _, echo, _, _ = status_body(b)
    nested = b.u32()
    say("batch command=%d n=%d first=%d echo=%d nested=%d left=%d" % (command, n, first, echo, nested, b.left()))

    # Requests shorter than their arguments are dropped whole.
    s.sendall(request(1, struct.pack("<I", 9)))
    s.sendall(request(19, struct.pack("<i", 1000)))
    s.sendall(request(19, struct.pack("<ii", 1, 1)))
    # A header claiming more than was read cannot frame the request: the size is checked too.
    s.sendall(request(6))
    s.sendall(request(5))
    s.sendall(request(15))
    command, body = reply(s)
    say("info command=%d picked=%d" % (command, Body(body).s32()))

    # Resume: the first room starts and the game ends itself.
    s.sendall(request(4))
    data, closed = read_until_closed(s, 20)
    say("after resume: %s" % ("closed" if closed else "open"))


def scenario_late():
    # The game has been waiting a while: it started nothing meanwhile.
    time.sleep(1.5)
    s = login()
    s.sendall(request(1, struct.pack("<Ii", 3, 0)))
    command, body = reply(s)
    paused, _, log, _ = status_body(Body(body))
    say("late status paused=%d waiting=%s room started=%s" %
        (paused, "...Waiting for debugger to connect..." in log, "room started" in log))
    # The first room's instance is not made yet.
    b = ask(s, 7, struct.pack("<II", 1, 100001))
    say("instances n=%d id=%d found=%d" % (b.u32(), b.u32(), b.u32()))
    s.sendall(request(4))
    data, closed = read_until_closed(s, 20)
    say("after resume: %s" % ("closed" if closed else "open"))


def scenario_other_user():
    pid = os.fork()
    if pid == 0:
        os.setgid(65534)
        os.setuid(65534)
        t = connect()
        data, closed = read_until_closed(t)
        say("other user: %r %s" % (data, "closed" if closed else "open"))
        sys.stdout.flush()
        os._exit(0)
    os.waitpid(pid, 0)
    s = login()
    s.sendall(request(4))
    data, closed = read_until_closed(s, 20)
    say("after resume: %s" % ("closed" if closed else "open"))


def tag(b):
    return struct.pack(">I", b.u32()).decode()


def parse_structure(body):
    """Reads the whole reply to request 2; says what each section held."""
    b = Body(body)
    say("%s %d %d" % (tag(b), b.u32(), b.u32()))
    assert tag(b) == "CODE"
    codes = {}
    for _ in range(b.u32()):
        index, name = b.u32(), b.string()
        n = b.u32()
        words = b.data[b.pos:b.pos + n]
        b.pos += (n + 3) & ~3
        codes[name] = (index, words)
    say("code entries %s" % " ".join(sorted(n for n in codes if n.startswith("dbg_"))))
    assert tag(b) == "OBJ_"
    addresses = {}
    for _ in range(b.u32()):
        index, flags, sprite, mask, depth, parent, name = (b.u32(), b.u32(), b.s32(), b.s32(), b.s32(), b.s32(),
                                                          b.string())
        handlers = []
        for event_type in range(11):
            for _ in range(b.u32()):
                sub, code_index, address, code_name = b.u32(), b.u32(), b.u64(), b.string()
                ok = codes.get(code_name, (None,))[0] == code_index and address != 0
                addresses[code_name] = address
                handlers.append("%d.%d=%s%s" % (event_type, sub, code_name, "" if ok else "(mismatch)"))
        say("object %d %s flags=%d sprite=%d parent=%d %s" % (index, name, flags, sprite, parent, " ".join(handlers)))
    say("addresses distinct" if len(set(addresses.values())) == len(addresses) else "addresses repeat")
    assert tag(b) == "SCRT"
    for _ in range(b.u32()):
        index = b.s32()
        address = b.u64() if index >= 0 else None
        say("script %s index=%d%s" % (b.string(), index, "" if address is None else " address"))
    assert tag(b) == "FUNC"
    functions = [b.string() for _ in range(b.u32())]
    variables = [b.string() for _ in range(b.u32())]
    globals_ = [(b.s32(), b.string()) for _ in range(b.u32())]
    instances = [(b.s32(), b.string()) for _ in range(b.u32())]
    third = b.u32()
    string_address = b.u64()
    strings = [b.string() for _ in range(b.u32())]
    say("functions show_debug_message=%s variables x=%s globals %s instances %s third=%d strings %s" % (
        "show_debug_message" in functions, "x" in variables, globals_, instances, third,
        [t for t in strings if t.startswith("room")]))
    assert tag(b) == "CCOD"
    for _ in range(b.u32()):
        name, code_index = b.string(), b.u32()
        if code_index != 0xFFFFFFFF:
            b.u64()
        items = []
        for _ in range(b.u32()):
            index, address, instance_name, instance_id = b.u32(), b.u64(), b.string(), b.u32()
            items.append("%s@%d" % (instance_name, instance_id))
        say("room %s creation=%s instances %s" % (name, "none" if code_index == 0xFFFFFFFF else "code", items))
    assert tag(b) == "TMLN"
    say("timelines %d, %d bytes left" % (b.u32(), b.left()))


def scenario_dump():
    s = login()
    s.sendall(request(2))
    command, body = reply(s)
    say("structure command=%d" % command)
    parse_structure(body)
    s.sendall(request(4))
    data, closed = read_until_closed(s, 20)
    say("after resume: %s" % ("closed" if closed else "open"))


def read_words_and_handlers(b):
    """Reads the dump's code words by name and the bytecode address of each object handler."""
    tag(b), b.u32(), b.u32()
    tag(b)
    words = {}
    for _ in range(b.u32()):
        index, name = b.u32(), b.string()
        n = b.u32()
        words[name] = b.data[b.pos:b.pos + n]
        b.pos += (n + 3) & ~3
    tag(b)
    addresses = {}
    for _ in range(b.u32()):
        b.u32(), b.u32(), b.s32(), b.s32(), b.s32(), b.s32(), b.string()
        for _ in range(11):
            for _ in range(b.u32()):
                b.u32(), b.u32()
                address = b.u64()
                addresses[b.string()] = address
    return words, addresses


def code_addresses(body):
    """The dump's code words by name, and the bytecode address of each object handler."""
    return read_words_and_handlers(Body(body))


def status(s):
    s.sendall(request(1, struct.pack("<Ii", 1, 0)))
    command, body = reply(s)
    paused, _, log, _ = status_body(Body(body))
    return paused, log


def wait_paused(s):
    log = ""
    deadline = time.time() + 10
    while time.time() < deadline:
        paused, text = status(s)
        log += text
        if paused:
            return True, log
        time.sleep(0.05)
    return False, log


def breakpoints(s, items):
    s.sendall(request(9, struct.pack("<I", len(items)) + b"".join(struct.pack("<QI", a, on) for a, on in items)))


def scenario_breakpoints():
    s = login()
    s.sendall(request(2))
    _, body = reply(s)
    words, addresses = code_addresses(body)
    step = addresses["dbg_step"]
    # An operand, a misaligned address and one past the code are refused; the start is taken.
    breakpoints(s, [(step + 4, 1), (step + 2, 1), (step + len(words["dbg_step"]) + 64, 1), (step, 1)])
    # Resume: the room starts and the step event stops at its first instruction.
    s.sendall(request(4))
    paused, log = wait_paused(s)
    say("stopped at the breakpoint: %s, the room had started: %s" % (paused, "room started" in log))
    # Off with the breakpoint, then step into: the next line stops (without the step the game
    # would run to its end).
    breakpoints(s, [(step, 0)])
    s.sendall(request(6, struct.pack("<I", 0)))
    time.sleep(0.2)
    paused, _ = wait_paused(s)
    say("stopped after the step: %s" % paused)
    # Step over, then resume: the game runs to its end.
    for kind in (1,):
        s.sendall(request(6, struct.pack("<I", kind)))
        time.sleep(0.2)
        paused, _ = wait_paused(s)
        say("stopped after step %d: %s" % (kind, paused))
    s.sendall(request(4))
    data, closed = read_until_closed(s, 20)
    say("after resume: %s" % ("closed" if closed else "open"))


def scenario_step_over():
    s = login()
    s.sendall(request(2))
    _, body = reply(s)
    words, addresses = code_addresses(body)
    step = addresses["dbg_step"]
    # The step event stops at its first instruction, the call of the long script.
    breakpoints(s, [(step, 1)])
    s.sendall(request(4))
    paused, _ = wait_paused(s)
    say("stopped at the call: %s" % paused)
    # Step over: the script runs its loop, and the line after the call stops.
    breakpoints(s, [(step, 0)])
    s.sendall(request(6, struct.pack("<I", 1)))
    time.sleep(0.2)
    paused, _ = wait_paused(s)
    say("stopped after the call: %s" % paused)
    s.sendall(request(4))
    data, closed = read_until_closed(s, 20)
    say("after resume: %s" % ("closed" if closed else "open"))


def scenario_error():
    s = login()
    s.sendall(request(4))
    paused, log = wait_paused(s)
    say("paused by the error: %s" % paused)
    # The error's text goes out with the paused state once.
    first, _ = views(s)
    again, _ = views(s)
    say("error text sent: %s, then: %r" % ("Divide by zero" in first["error"], again["error"]))
    # The game stays paused until the debugger resumes it.
    time.sleep(0.3)
    paused, _ = status(s)
    say("still paused: %s" % (paused == 1))
    # Resumed, the fatal error ends the game.
    s.sendall(request(4))
    data, closed = read_until_closed(s, 20)
    say("after resume: %s" % ("closed" if closed else "open"))


def scenario_profile():
    s = login()
    # Profiling on (bit 0) while paused: the profiler is suspended and counts no frame.
    s.sendall(request(1, struct.pack("<Ii", 1, 1)))
    command, body = reply(s)
    _, _, _, frames = status_body(Body(body))
    say("paused profile frames=%d" % frames)
    s.sendall(request(4))
    time.sleep(0.5)
    s.sendall(request(1, struct.pack("<Ii", 2, 1)))
    command, body = reply(s)
    b = Body(body)
    _, _, _, frames = status_body(b)
    if frames > 0:
        b.u32(), b.u32(), b.u32()  # frame, step and frame-to-frame times (f32)
        records = b.s32()
        say("running profile frames>0 records>0: %s" % (records > 0))
    else:
        say("running profile frames=0")
    data, closed = read_until_closed(s, 20)
    say("after resume: %s" % ("closed" if closed else "open"))


def dump_info(body):
    """The dump's code words by name, the bytecode address of each handler and script by its code's
    name, and the global variables' ids by name."""
    b = Body(body)
    words, addresses = read_words_and_handlers(b)
    tag(b)
    for _ in range(b.u32()):
        index = b.s32()
        address = b.u64() if index >= 0 else None
        addresses["script " + b.string()] = address
    tag(b)
    [b.string() for _ in range(b.u32())]
    [b.string() for _ in range(b.u32())]
    globals_ = {}
    for _ in range(b.u32()):
        i = b.s32()
        globals_[b.string()] = i
    return words, addresses, globals_


def value(b):
    """One value: (kind, payload)."""
    kind = b.u32() & 0xFFFFFF
    if kind in (0, 13):
        return kind, b.f64()
    if kind == 1:
        return kind, b.string()
    if kind in (2, 3, 6, 10):
        return kind, b.u64()
    if kind == 7:
        return kind, b.s32()
    return kind, None


def show(v):
    kind, payload = v
    if kind == 0:
        return "%g" % payload
    if kind == 1:
        return repr(payload)
    return "%d:%s" % (kind, "handle" if kind in (2, 6) and payload else payload)


def slots(b):
    return [(b.s32(), value(b)) for _ in range(b.u32())]


def instance(b):
    """The instance's id, object, x, y, its physics fields and its variables."""
    ident, obj = b.u32(), b.u32()
    x, y = b.f32(), b.f32()
    b.raw(4 * (9 + 9 + 12 + 7 + 7 + 4 + 4))
    physics = [b.u32() for _ in range(18)]
    b.raw(4 * 5)
    return {"id": ident, "object": obj, "x": x, "y": y, "physics": physics, "vars": slots(b)}


def exec_state(b):
    """The execution state of sub-command 11 with every view on."""
    st = {"address": b.u64()}
    if st["address"] != 0xFFFFFFFFFFFFFFFF:
        st["pc"], st["self"], st["other"] = b.u32(), b.u32(), b.u32()
        st["locals"] = slots(b)
        st["instance"] = instance(b) if b.u32() == 1 else None
        argc = b.u32()
        st["args"] = [value(b) for _ in range(argc)]
        frames = []
        for _ in range(b.u32()):
            address, pc, fself, fother, n = b.u64(), b.u32(), b.u32(), b.u32(), b.u32()
            args = [value(b) for _ in range(n)]
            frames.append((address, pc, fself, args, slots(b)))
        st["frames"] = frames
    st["globals"] = dict(slots(b))
    st["log"] = b.string()
    st["ds"] = [b.u32() for _ in range(6)]
    st["instances"] = [(b.u32(), b.u32()) for _ in range(b.u32())]
    n = b.u32()
    st["render"] = (n, [b.u32() for _ in range(n)])
    textures = b.u32()
    st["surfaces"] = None
    if textures >= 1:
        b.u32()
        st["surfaces"] = [b.u32() for _ in range(b.u32())]
    st["error"] = b.string()
    return st


def ask(s, sub, args):
    s.sendall(request(sub, args))
    command, body = reply(s)
    if command != sub:
        say("reply to %d came as %d" % (sub, command))
    return Body(body)


def views(s, flags=0x7F):
    b = ask(s, 11, struct.pack("<i", flags))
    paused = b.u32()
    if not paused:
        return None, b
    b.u32(), b.u64()
    st = exec_state(b)
    return st, b


def watch(ident, code, variables=(), functions=(), strings=(), string_places=()):
    out = struct.pack("<I", ident) + struct.pack("<I", 4) + b"text" + struct.pack("<I", len(code)) + code
    for table in (variables, functions):
        out += struct.pack("<I", len(table))
        for name, places in table:
            out += struct.pack("<I", len(name)) + name.encode() + struct.pack("<I", len(places))
            out += b"".join(struct.pack("<I", p) for p in places)
    out += struct.pack("<I", len(strings))
    for text in strings:
        out += struct.pack("<I", len(text)) + text.encode()
    out += struct.pack("<I", len(string_places)) + b"".join(struct.pack("<I", p) for p in string_places)
    return out


def watches(s, items):
    b = ask(s, 10, struct.pack("<I", len(items)) + b"".join(items))
    return [(b.u32(), show(value(b))) for _ in range(b.u32())]


def png_pixels(path):
    """The pixels of a PNG file as bytes B, G, R, A, row after row."""
    width, height, rgba = png_read.decode(path)
    out = bytearray(rgba)
    out[0::4], out[2::4] = rgba[2::4], rgba[0::4]
    return width, height, bytes(out)


def scenario_inspect():
    s = login()
    s.sendall(request(2))
    _, body = reply(s)
    words, addresses, globals_ = dump_info(body)
    helper, step = addresses["script helper"], addresses["dbg_step"]
    breakpoints(s, [(helper, 1)])
    s.sendall(request(4))
    paused, _ = wait_paused(s)
    say("paused in the script: %s" % paused)

    # The paused context: the script at its first instruction, the instance, one caller frame.
    st, b = views(s)
    inst = st["instance"]
    hp = [show(v) for i, v in inst["vars"]]
    frame = st["frames"][0] if st["frames"] else None
    say("context at the script: %s pc=%d self=%d physics=%d zero=%s hp=%s frames=%d caller is the step: %s "
        "left=%d" % (st["address"] == helper, st["pc"], st["self"] == inst["id"], len(inst["physics"]),
                     not any(inst["physics"]), hp, len(st["frames"]), frame is not None and frame[0] == step,
                     b.left()))
    say("render state words=%d surfaces listed=%s error=%r" % (
        st["render"][0], st["surfaces"] is not None and len(st["surfaces"]) >= 1, st["error"]))
    g = st["globals"]
    handle = lambda name: g[globals_[name]][1]
    number = lambda name: int(g[globals_[name]][1])

    # Instances by id: the paused one and one that does not exist.
    b = ask(s, 7, struct.pack("<III", 2, inst["id"], 99999))
    n, first, found = b.u32(), b.u32(), b.u32()
    one = instance(b)
    missing, missing_found = b.u32(), b.u32()
    say("instances n=%d first found=%d hp var=%s missing=%d found=%d left=%d" % (
        n, found, [show(v) for _, v in one["vars"]], missing, missing_found, b.left()))

    # The object by its handle, and a handle never given.
    b = ask(s, 8, struct.pack("<IQQ", 2, handle("obj"), 0x12345))
    b.u32()
    b.u64()
    props = [(b.string(), show(value(b))) for _ in range(b.u32())] if b.u32() else []
    b.u64()
    say("object %s forged=%d left=%d" % (props, b.u32(), b.left()))

    # Arrays: 25 rows from row 20 and from -1; 8 rows from -1; a forged handle.
    items = [(handle("arr25"), 20), (handle("arr25"), -1), (handle("arr8"), -1), (0x777, 0)]
    b = ask(s, 12, struct.pack("<I", len(items)) + b"".join(struct.pack("<Qi", h, r) for h, r in items))
    out = []
    for _ in range(b.u32()):
        b.u64()
        rows, start, sent = b.u32(), b.u32(), b.u32()
        lengths = []
        for _ in range(sent):
            lengths.append(b.u32())
            [value(b) for _ in range(lengths[-1])]
        out.append("%d/%d/%d%s" % (rows, start, sent, lengths if sent else ""))
    say("arrays %s left=%d" % (" ".join(out), b.left()))

    # Data structures of each kind, a list from -1 and from 100, a bad id.
    items = [(0, number("list"), -1), (0, number("list"), 100), (1, number("map"), -1), (2, number("stack"), 0),
             (3, number("queue"), 0), (4, number("pri"), 0), (5, number("grid"), -1), (0, 999, 0)]
    b = ask(s, 13, struct.pack("<I", len(items)) + b"".join(struct.pack("<IIi", *i) for i in items))
    out = []
    for _ in range(b.u32()):
        kind, _, start = b.u32(), b.u32(), b.u32()
        if kind == 5:
            w, h, cols = b.u32(), b.u32(), b.u32()
            out.append("grid %dx%d cols=%d %s" % (w, h, cols, [show(value(b)) for _ in range(cols * h)]))
            continue
        total = b.u32()
        if total == 0xFFFFFFFF:
            out.append("absent")
            continue
        count = b.u32()
        vals = []
        for _ in range(count):
            if kind == 1:
                vals.append("%s=%s" % (show(value(b)), show(value(b))))
            elif kind == 4:
                vals.append("%s@%g" % (show(value(b)), b.f64()))
            else:
                vals.append(show(value(b)))
        out.append("%d:%d/%d %s" % (kind, total, count, vals[:3]))
    say("ds %s left=%d" % (" | ".join(out), b.left()))

    # Buffers: the first page, a page past the end (the last page), one that does not exist.
    buf = number("buf")
    b = ask(s, 16, struct.pack("<iiIiIiI", 3, buf, 0, buf, 99, 4242, 0))
    out = []
    for _ in range(b.u32()):
        b.u32()
        size = b.u32()
        if size == 0xFFFFFFFF:
            out.append("absent")
            continue
        kind, align, pos, offset, length = b.u32(), b.u32(), b.u32(), b.u32(), b.u32()
        data = b.raw(length)
        out.append("size=%d offset=%d length=%d byte2=%d" % (size, offset, length, data[2] if len(data) > 2 else -1))
    say("buffers %s left=%d" % (" | ".join(out), b.left()))

    # Surface pixels are those surface_save wrote; a surface that does not exist is -1.
    b = ask(s, 18, struct.pack("<iIIII", 2, number("surf"), 0, 4242, 0))
    b.u32()
    texture, surface, w, h, n = b.s32(), b.s32(), b.u32(), b.u32(), b.u32()
    pixels = b.raw(n)
    pw, ph, saved = png_pixels(os.path.join(SAVE_AREA, "surf.png"))
    say("surface %dx%d bytes=%d first=%s own id=%s same as saved=%s missing=%d left=%d" % (
        w, h, n, pixels[:4].hex(), surface == number("surf"), (pw, ph, saved) == (w, h, pixels), b.s32(), b.left()))

    # Watches in the paused context: the instance's variable through a fix-up, a failing one, one
    # whose fix-up lies outside its code, one the bytecode check refuses.
    hp = bytearray(words["dbg_w_hp"])
    struct.pack_into("<I", hp, 4, struct.unpack_from("<I", hp, 4)[0] & 0xF0000000)
    div = words["dbg_w_div"]
    say("paused watches %s" % watches(s, [
        watch(1, bytes(hp), variables=[("hp", [0])]),
        watch(2, div),
        watch(3, bytes(hp), variables=[("hp", [len(hp)])]),
        watch(4, bytes(hp), variables=[("hp", [2])]),
        watch(5, b"\xff\xff\xff\xff" + bytes(hp)),
        watch(6, words["dbg_w_text"], strings=["abc"], string_places=[len(words["dbg_w_text"]) + 4]),
        # One that never ends is stopped.
        watch(10, words["dbg_w_loop"]),
    ]))

    # A data-structure edit the game sees; an edit past the end is refused.
    b = ask(s, 17, struct.pack("<IIIIId", 0, number("list"), 0, 0, 0, 555.0))
    set_ok = b.u32()
    b = ask(s, 17, struct.pack("<IIIIId", 0, number("list"), 120, 0, 0, 1.0))
    say("edit %d, past the end %d" % (set_ok, b.u32()))

    # Step out of the script: the step event, at depth 0.
    breakpoints(s, [(helper, 0)])
    s.sendall(request(6, struct.pack("<I", 2)))
    time.sleep(0.2)
    paused, _ = wait_paused(s)
    st, _ = views(s)
    say("after step out: paused=%s in the step event=%s frames=%d" % (paused, st["address"] == step, len(st["frames"])))

    # Running: the array of 25 rows goes at the second step and its handle with it; a watch runs on
    # the scratch instance.
    s.sendall(request(4))
    # The game reaches its second step when the machine lets it: ask until the handle is gone.
    deadline = time.time() + 20
    while True:
        time.sleep(0.1)
        b = ask(s, 12, struct.pack("<IQi", 1, handle("arr25"), 0))
        b.u32(), b.u64()
        stale = b.u32()
        if stale == 0 or time.time() > deadline:
            break
    # The watch's own string table: index 0 in place of the game's string.
    text = bytearray(words["dbg_w_text"])
    struct.pack_into("<I", text, 4, 0)
    say("stale array rows=%d; running watches %s" % (stale, watches(s, [
        watch(7, words["dbg_w_x"]),
        watch(8, bytes(text), strings=["abc"], string_places=[4]),
        watch(9, bytes(hp), variables=[("hp", [0])]),
    ])))

    # Several sub-commands with unknown numbers among them.
    b = ask(s, 19, struct.pack("<iiiiIi", 3, 5, 99, 1, 3, 0))
    n, a, c, d = b.u32(), b.u32(), b.u32(), b.u32()
    paused, echo = b.u32(), b.u32()
    say("batch n=%d subs=%d,%d,%d echo=%d" % (n, a, c, d, echo))
    data, closed = read_until_closed(s, 20)
    say("after resume: %s" % ("closed" if closed else "open"))


{"inspect": scenario_inspect, "error": scenario_error, "link": scenario_link, "late": scenario_late, "other_user": scenario_other_user, "dump": scenario_dump,
 "breakpoints": scenario_breakpoints, "profile": scenario_profile,
 "step_over": scenario_step_over}[SCENARIO]()
