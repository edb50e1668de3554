#!/usr/bin/env python3
"""A hostile peer of the stream tests: frames announced far beyond what comes, frames past the
game's memory budget, and floods of small frames or raw bytes, against a game's server or as the
server of a game's socket.

    stream_peer.py HEADER SCENARIO PORT [GAME_FOLDER [READY_FILE]]

Prints what it saw, one line each, as "peer: ...". GAME_FOLDER names the runner's game folder, by
which the peer finds the runner's process to read its resident memory.
"""
import os
import socket
import struct
import sys
import threading
import time

import net_wire
from net_wire import constants, read_exactly, read_until_closed

C = constants(sys.argv[1])
SCENARIO = sys.argv[2]
PORT = int(sys.argv[3])
GAME_FOLDER = sys.argv[4] if len(sys.argv) > 4 else ""
READY = sys.argv[5] if len(sys.argv) > 5 else "/dev/null"

FLOOD_SECONDS = 3.0


def say(text):
    print("peer: " + text, flush=True)


def header(size):
    return struct.pack("<III", C["kPacketMagic"], C["kPacketHeaderSize"], size)


def frame(payload):
    return header(len(payload)) + payload


def login():
    return struct.pack("<IIII", C["kLoginWordA"], C["kLoginWordB"], C["kLoginSize"], 0)


def client(greeted, send_buffer=0):
    """A client of the game's server, logged in when the server greets."""
    s = net_wire.connect(PORT)
    if send_buffer:
        # What the system holds unsent stays small: the flood follows what the game takes.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, send_buffer)
    if greeted:
        if read_exactly(s, 18) != C["kGreeting"]:
            say("no greeting")
        s.sendall(login())
        read_exactly(s, 12)
    return s


def runner_rss():
    """The resident memory of the runner playing GAME_FOLDER's game, in bytes (-1: not found)."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                args = f.read().split(b"\0")
            # The runner itself, not a launcher that names it.
            if not args or not args[0].endswith(b"korvane-runner"):
                continue
            if not any(GAME_FOLDER.encode() in a for a in args):
                continue
            with open("/proc/%s/status" % pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1]) * 1024
        except OSError:
            continue
    return -1


def end_client(greeted):
    s = client(greeted)
    s.sendall(frame(b"end\0\0"))
    read_until_closed(s, 5.0)


# ---- The game is the server -------------------------------------------------------------------

def announce_huge(greeted):
    # Sixteen clients each announce a frame just under the largest allowed and send 17 bytes of
    # it (29 in all), then wait: nothing of the announced size may be held for them.
    clients = []
    for _ in range(16):
        s = client(greeted)
        s.sendall(header(C["kMaxFrameSize"] - 16) + b"x" * 17)
        clients.append(s)
    time.sleep(1.5)
    for s in clients:
        s.close()
    time.sleep(0.3)
    end_client(greeted)


def announce_huge_greeted():
    announce_huge(True)


def announce_huge_raw():
    announce_huge(False)


def past_budget(greeted):
    # A whole frame of 16 MiB to a game whose memory budget is 8 MiB: the connection goes.
    s = client(greeted)
    try:
        s.sendall(frame(b"y" * (16 << 20)))
    except OSError:
        pass
    data, closed = read_until_closed(s, 5.0)
    say("closed" if closed else "still open")
    end_client(greeted)


def past_budget_greeted():
    past_budget(True)


def past_budget_raw():
    past_budget(False)


def flood_frames():
    # Two clients send numbered 4-byte frames as fast as the stream takes them.
    sent = [0, 0]

    def flood(i):
        s = client(True, 65536)
        deadline = time.time() + FLOOD_SECONDS
        n = 0
        while time.time() < deadline:
            s.sendall(b"".join(frame(struct.pack("<I", k)) for k in range(n, n + 512)))
            n += 512
        sent[i] = n
        # The flood's own end, behind its last frame.
        s.sendall(frame(b"end\0\0"))
        read_until_closed(s, 30.0)

    threads = [threading.Thread(target=flood, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    say("sent %d" % (sent[0] + sent[1]))


def raw_stream():
    # An unframed stream to a raw server, as fast as it takes it, then a close.
    s = client(False)
    chunk = b"x" * 65536
    deadline = time.time() + FLOOD_SECONDS
    total = 0
    while time.time() < deadline:
        s.sendall(chunk)
        total += len(chunk)
    say("sent %d" % total)
    s.close()


def udp_flood():
    # 4-byte datagrams to a datagram server as fast as they go, then the end (sent a few times:
    # a full receive queue drops datagrams).
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    time.sleep(0.3)
    deadline = time.time() + FLOOD_SECONDS
    while time.time() < deadline:
        for _ in range(256):
            u.sendto(b"xxxx", ("127.0.0.1", PORT))
    for _ in range(40):
        u.sendto(frame(b"end\0\0"), ("127.0.0.1", PORT))
        time.sleep(0.05)


# ---- The game is the client -------------------------------------------------------------------

def serve_one():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", PORT))
    listener.listen(5)
    open(READY, "w").close()
    listener.settimeout(10)
    conn, _ = listener.accept()
    listener.close()
    return conn


def flood_raw_client():
    # 256 MiB of raw bytes to a game's socket as fast as it takes them; then quiet, the game's
    # memory, and a framed "end".
    conn = serve_one()
    time.sleep(0.5)
    before = runner_rss()
    chunk = b"x" * (1 << 20)
    for _ in range(256):
        conn.sendall(chunk)
    say("sent %d" % (256 << 20))
    time.sleep(2.5)
    after = runner_rss()
    say("kept %s" % ("little" if 0 <= after - before < (16 << 20) else "%d bytes" % (after - before)))
    conn.sendall(frame(b"end\0\0"))
    read_until_closed(conn, 5.0)


def past_budget_to_client():
    # A whole frame of 16 MiB to a game's socket under a budget of 8 MiB: the game closes it.
    conn = serve_one()
    try:
        conn.sendall(frame(b"y" * (16 << 20)))
    except OSError:
        pass
    # The game lives for seconds after this: only its drop closes the stream in time.
    data, closed = read_until_closed(conn, 3.0)
    say("closed" if closed else "still open")


SCENARIOS = {name: f for name, f in globals().items() if callable(f) and not name.startswith("_")}
SCENARIOS[SCENARIO]()
