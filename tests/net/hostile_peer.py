#!/usr/bin/env python3
"""Hostile peers of the network tests and of bench/net_attacks.py: clients that announce frames
they never send, send frames past the memory budget, flood a server, hold a server's places
without a login, an HTTP server whose body never ends, and a reliable-datagram peer that never
acknowledges. The protocol's words come from the runner's own header.

    hostile_peer.py HEADER SCENARIO PORT [PORT2] [SECONDS]

Prints what it saw, one line each, as "peer: ...".
"""
import os
import socket
import struct
import sys
import threading
import time

import net_wire
from net_wire import constants, read_exactly, read_until_closed

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net_rely"))
import rely_peer  # noqa: E402


C = constants(sys.argv[1])
SCENARIO = sys.argv[2]
PORT = int(sys.argv[3])
PORT2 = int(sys.argv[4]) if len(sys.argv) > 4 else 0
SECONDS = float(sys.argv[5]) if len(sys.argv) > 5 else 3.0

MIB = 1 << 20


def say(text):
    print("peer: " + text, flush=True)


def frame(payload):
    return struct.pack("<III", C["kPacketMagic"], C["kPacketHeaderSize"], len(payload)) + payload


def header(payload_size):
    return struct.pack("<III", C["kPacketMagic"], C["kPacketHeaderSize"], payload_size)


def login_record():
    return struct.pack("<IIII", C["kLoginWordA"], C["kLoginWordB"], C["kLoginSize"], 0)


def acceptance():
    return struct.pack("<III", C["kAcceptWordA"], C["kAcceptWordB"], C["kAcceptSize"])


def logged_in(port):
    """A client of a greeting server that has logged in, or None when it was not let in."""
    s = net_wire.connect(port)
    if read_exactly(s, 18) != C["kGreeting"]:
        s.close()
        return None
    s.sendall(login_record())
    if read_exactly(s, 12) != acceptance():
        s.close()
        return None
    return s


def is_closed(s, timeout):
    """Whether the runner closed s within the timeout (reading and dropping what it sent)."""
    try:
        return read_until_closed(s, timeout)[1]
    except OSError:
        return True


def accept_one(timeout):
    """Listens on PORT for the game's one connection (waiting at most timeout seconds) and takes
    it; the listener goes at once."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", PORT))
    listener.listen(5)
    listener.settimeout(timeout)
    conn, _ = listener.accept()
    listener.close()
    return conn


def send_end(port):
    s = logged_in(port)
    if s is None:
        say("end client not let in")
        return
    s.sendall(frame(b"end\0"))
    read_until_closed(s, 5.0)


# ---- Frames announced and never sent -----------------------------------------------------------

def huge_frames():
    """100 connections to the greeting server on PORT (half of them logged in, half not) and 100
    to the raw server on PORT2, each sending a header that announces 64 MiB and then 17 bytes;
    they stay open SECONDS, then go, and a logged-in client sends "end"."""
    announced = header(64 * MIB - 12) + b"0123456789abcdef\0"
    held = []
    try:
        for i in range(100):
            s = logged_in(PORT) if i % 2 == 0 else net_wire.connect(PORT)
            if s is None:
                continue
            s.sendall(announced)
            held.append(s)
        for _ in range(100):
            s = net_wire.connect(PORT2)
            s.sendall(announced)
            held.append(s)
    except OSError as e:
        say("connect failed: %s" % e)
    say("announced on %d connections" % len(held))
    time.sleep(SECONDS)
    for s in held:
        s.close()
    send_end(PORT)


# ---- Frames past the memory budget -------------------------------------------------------------

def send_past(s, size):
    """Announces a frame of size bytes and sends them all, as long as the runner takes them."""
    try:
        s.sendall(header(size))
        chunk = b"x" * MIB
        for _ in range(size // MIB):
            s.sendall(chunk)
    except OSError:
        pass


def budget_frames():
    """A logged-in client of the greeting server on PORT and a client of the raw server on PORT2
    each send a frame of 32 MiB; each must be dropped. Then a logged-in client sends "end"."""
    framed = logged_in(PORT)
    send_past(framed, 32 * MIB)
    say("framed sender %s" % ("dropped" if is_closed(framed, 10.0) else "still open"))
    raw = net_wire.connect(PORT2)
    send_past(raw, 32 * MIB)
    say("raw sender %s" % ("dropped" if is_closed(raw, 10.0) else "still open"))
    send_end(PORT)


def budget_server():
    """A server for the game's client socket: the one connection gets a frame of 32 MiB."""
    conn = accept_one(20)
    send_past(conn, 32 * MIB)
    # The game stays on for 12 s: a close within 4 s is the drop.
    say("game's socket %s" % ("dropped" if is_closed(conn, 4.0) else "still open"))


# ---- A flood -----------------------------------------------------------------------------------

def flood():
    """Two logged-in clients of the greeting server on PORT send 4-byte frames (a counter from 0)
    as fast as the runner takes them, and a client of the raw server on PORT2 a stream of bytes
    (byte i is i % 251), for SECONDS; then all three close."""
    counts = {}

    def framed(name):
        counts[name] = -1
        s = logged_in(PORT)
        if s is None:
            return
        n = 0
        end = time.time() + SECONDS
        try:
            while time.time() < end:
                s.sendall(b"".join(frame(struct.pack("<I", n + i)) for i in range(1024)))
                n += 1024
        except OSError:
            n = -1
        counts[name] = n
        s.close()

    def raw():
        counts["raw"] = -1
        s = net_wire.connect(PORT2)
        pattern = bytes(i % 251 for i in range(251 * 256))
        sent = 0
        end = time.time() + SECONDS
        try:
            while time.time() < end:
                s.sendall(pattern)
                sent += len(pattern)
        except OSError:
            sent = -1
        counts["raw"] = sent
        s.close()

    threads = [threading.Thread(target=framed, args=("a",)), threading.Thread(target=framed, args=("b",)),
               threading.Thread(target=raw)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print("peer: sent frames %d %d bytes %d" % (counts["a"], counts["b"], counts["raw"]), flush=True)


def flood_server():
    """A server for the game's client socket: the one connection gets a stream of bytes (byte i
    is i % 251) as fast as the runner takes them, for SECONDS."""
    conn = accept_one(20)
    pattern = bytes(i % 251 for i in range(251 * 256))
    sent = 0
    end = time.time() + SECONDS
    while time.time() < end:
        conn.sendall(pattern)
        sent += len(pattern)
    say("sent bytes %d" % sent)
    time.sleep(SECONDS)
    conn.close()


# ---- Places held without a login ---------------------------------------------------------------

def silent(port, n):
    """n connections that take their greeting and never log in."""
    held = []
    for _ in range(n):
        s = net_wire.connect(port)
        read_exactly(s, 18)
        held.append(s)
    return held


def wait_for_place(port, then):
    """Tries to log in every quarter second until let in, at most 30 s; says after how long."""
    start = time.time()
    while time.time() - start < 30:
        s = net_wire.connect(port)
        if read_exactly(s, 18, 2.0) == C["kGreeting"]:
            s.sendall(login_record())
            if read_exactly(s, 12) == acceptance():
                elapsed = time.time() - start
                say("let in after %s" % ("10 s" if 8.0 <= elapsed <= 16.0 else "%.1f s" % elapsed))
                return then(s)
        s.close()
        time.sleep(0.25)
    say("never let in")


def silent_slots():
    """Five silent connections to the five-place greeting server on PORT; a real client waits for
    a place, then sends "end"."""
    held = silent(PORT, 5)

    def send(s):
        say("silent ones closed: %d" % sum(1 for h in held if is_closed(h, 1.0)))
        s.sendall(frame(b"end\0"))
        read_until_closed(s, 5.0)

    wait_for_place(PORT, send)


def silent_debugger():
    """A silent connection to the debugger's port PORT; the real debugger waits for its place,
    then resumes the game."""
    held = silent(PORT, 1)

    def resume(s):
        say("silent one closed: %s" % is_closed(held[0], 1.0))
        s.sendall(struct.pack("<IIII", C["kDebugMagic"], C["kDebugHeaderTag"], C["kDebugHeaderSize"], 4))
        read_until_closed(s, 20.0)

    wait_for_place(PORT, resume)


# ---- An HTTP body that never ends --------------------------------------------------------------

def http_endless():
    """An HTTP server on PORT for one request: a body without a length that goes on until the
    client goes (at most 4 GiB)."""
    conn = accept_one(30)
    conn.settimeout(30)
    request = b""
    while b"\r\n\r\n" not in request:
        got = conn.recv(4096)
        if not got:
            return
        request += got
    sent = 0
    try:
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n")
        chunk = b"z" * MIB
        while sent < 4096 * MIB:
            conn.sendall(chunk)
            sent += len(chunk)
    except OSError:
        pass
    say("client went after %s" % ("more than 64 MiB" if sent > 64 * MIB else "%d bytes" % sent))


# ---- A reliable peer that never acknowledges ---------------------------------------------------

def silent_rely():
    """Sends one reliable datagram to the game's reliable socket on PORT, then stays silent and
    acknowledges nothing for SECONDS, noting when datagrams (data and resends) arrive."""
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    u.bind(("127.0.0.1", 0))
    u.sendto(rely_peer.build(1, 7, b"hello\0"), ("127.0.0.1", PORT))
    start = time.time()
    arrivals = []
    sequences = set()
    while time.time() - start < SECONDS:
        u.settimeout(max(0.01, SECONDS - (time.time() - start)))
        try:
            data, _ = u.recvfrom(65536)
        except socket.timeout:
            break
        arrivals.append(time.time() - start)
        try:
            sequences.add(rely_peer.parse(data)["sequence"])
        except ValueError:
            pass
    if not arrivals:
        say("nothing arrived")
        return
    print("peer: datagrams %d numbers %d first %.1f last %.1f" % (len(arrivals), len(sequences), arrivals[0],
                                                                   arrivals[-1]), flush=True)


SCENARIOS = {name: f for name, f in globals().items()
             if callable(f) and not name.startswith("_") and f.__module__ == "__main__"}
SCENARIOS[SCENARIO]()
