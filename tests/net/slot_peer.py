#!/usr/bin/env python3
"""Peers that hold a server's places without logging in, and bursts of connects: what a server
(or the debugger's link) owes the client that comes after them.

    slot_peer.py HEADER SCENARIO PORT [COUNT]

Prints what it saw, one line each, as "peer: ..."; measured times as "time: NAME SECONDS" and
counts as "count: NAME N", which the tests read apart from the rest.
"""
import resource
import selectors
import socket
import struct
import sys
import time

import net_wire
from net_wire import constants, read_exactly, read_until_closed


C = constants(sys.argv[1])
SCENARIO = sys.argv[2]
PORT = int(sys.argv[3])
COUNT = int(sys.argv[4]) if len(sys.argv) > 4 else 5


def say(text):
    print("peer: " + text, flush=True)


def measured(name, seconds):
    print("time: %s %.3f" % (name, seconds), flush=True)


def counted(name, n):
    print("count: %s %d" % (name, n), flush=True)


def frame(payload):
    return struct.pack("<III", C["kPacketMagic"], C["kPacketHeaderSize"], len(payload)) + payload


def login_record():
    return struct.pack("<IIII", C["kLoginWordA"], C["kLoginWordB"], C["kLoginSize"], 0)


def acceptance():
    return struct.pack("<III", C["kAcceptWordA"], C["kAcceptWordB"], C["kAcceptSize"])


def greeted():
    """A connection that took the greeting and says nothing more."""
    s = net_wire.connect(PORT)
    return s, read_exactly(s, C["kGreetingSize"]) == C["kGreeting"]


def log_in(s):
    s.sendall(login_record())
    return read_exactly(s, C["kAcceptSize"]) == acceptance()


def hold_silent(count):
    """count greeted connections that never log in (one of them sends half a login), then a
    client that comes while they hold every place, then the time until the server lets them go
    and a client that logs in after them."""
    held = []
    started = time.time()
    for i in range(count):
        s, ok = greeted()
        if not ok:
            say("connection %d not greeted" % i)
        held.append(s)
    say("%d greeted" % count)
    # Half a login is no login.
    held[-1].sendall(login_record()[:8])
    early = net_wire.connect(PORT)
    data, closed = read_until_closed(early, 3.0)
    say("while held: %r, %s" % (data, "closed" if closed else "open"))
    early.close()
    gone = 0
    last = 0.0
    for s in held:
        data, closed = read_until_closed(s, 30.0)
        if closed and data == b"":
            gone += 1
            last = time.time() - started
    say("%d let go" % gone)
    measured("let_go", last)
    good, ok = greeted()
    say("after: %s" % ("greeted" if ok else "not greeted"))
    say("after: %s" % ("accepted" if log_in(good) else "not accepted"))
    good.sendall(frame(b"end\0"))
    read_until_closed(good, 5.0)


def silent_five():
    hold_silent(COUNT)


def silent_one():
    hold_silent(1)


def burst():
    """COUNT connects as fast as they go, each waiting for its answer: the greeting (and such a
    connection then stays, silent), or the refusal and a close. Once the silent ones are let go a
    client logs in and ends the game."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = min(hard, COUNT + 256)
    if soft < want:
        resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))
    sel = selectors.DefaultSelector()
    started = time.time()
    pending = {}
    for i in range(COUNT):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", PORT))
        sel.register(s, selectors.EVENT_READ, i)
        pending[i] = (s, b"")
    answered = greeted_count = refused = 0
    held = []
    deadline = started + 15.0
    while pending and time.time() < deadline:
        for key, _ in sel.select(timeout=0.2):
            s, data = pending[key.data]
            try:
                chunk = s.recv(64)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                chunk = b""
            data += chunk
            pending[key.data] = (s, data)
            if data == C["kGreeting"]:
                greeted_count += 1
            elif data == C["kRefusal"] or not chunk:
                if data == C["kRefusal"]:
                    refused += 1
            else:
                continue
            answered += 1
            sel.unregister(s)
            if data == C["kGreeting"]:
                held.append(s)
            else:
                s.close()
            del pending[key.data]
    measured("burst", time.time() - started)
    counted("answered", answered)
    counted("greeted", greeted_count)
    counted("refused", refused)
    for s, _ in pending.values():
        s.close()
    gone = 0
    for s in held:
        data, closed = read_until_closed(s, 30.0)
        gone += 1 if closed and data == b"" else 0
    counted("let_go", gone)
    good = net_wire.connect(PORT, 20)
    ok = read_exactly(good, C["kGreetingSize"]) == C["kGreeting"]
    say("after: %s" % ("accepted" if ok and log_in(good) else "not accepted"))
    good.sendall(frame(b"end\0"))
    read_until_closed(good, 5.0)


def debugger_request(command):
    return struct.pack("<IIII", C["kDebugMagic"], C["kDebugHeaderTag"], C["kDebugHeaderSize"], command)


def debugger_held():
    """A silent connection to the debugger's one place, then the real debugger: refused while
    the silent one holds the place, let in after it, and it resumes the waiting game."""
    started = time.time()
    silent = net_wire.connect(PORT, 20)
    ok = read_exactly(silent, C["kGreetingSize"]) == C["kGreeting"]
    say("silent %s" % ("greeted" if ok else "not greeted"))
    early = net_wire.connect(PORT)
    data, closed = read_until_closed(early, 3.0)
    say("debugger while held: %r, %s" % (data, "closed" if closed else "open"))
    early.close()
    data, closed = read_until_closed(silent, 30.0)
    say("silent %s" % ("let go" if closed and data == b"" else "kept"))
    measured("let_go", time.time() - started)
    real = net_wire.connect(PORT)
    ok = read_exactly(real, C["kGreetingSize"]) == C["kGreeting"]
    say("debugger %s" % ("accepted" if ok and log_in(real) else "not accepted"))
    # Resume: the waiting game starts its room and ends itself.
    real.sendall(debugger_request(4))
    read_until_closed(real, 20.0)


SCENARIOS = {name: f for name, f in globals().items() if callable(f) and not name.startswith("_")}
SCENARIOS[SCENARIO]()
