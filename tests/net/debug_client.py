#!/usr/bin/env python3
"""A remote-debugger client of the tests, written from the link's tables: it hears the discovery
ping, logs in, sends requests and reads their replies. The wire words come from the runner's own
header.

    debug_client.py HEADER SCENARIO PORT PING_PORT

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


C = constants(sys.argv[1])
SCENARIO = sys.argv[2]
PORT = int(sys.argv[3])
PING_PORT = int(sys.argv[4])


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


def code_addresses(body):
    """The dump's code words by name, and the bytecode address of each object handler."""
    b = Body(body)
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


{"error": scenario_error, "link": scenario_link, "other_user": scenario_other_user, "dump": scenario_dump,
 "breakpoints": scenario_breakpoints, "profile": scenario_profile, "step_over": scenario_step_over}[SCENARIO]()
