#!/usr/bin/env python3
"""A peer of the network tests: a client or a server that speaks (or breaks) the runner's socket
protocol on loopback. The protocol's words come from the runner's own header.

    net_peer.py HEADER SCENARIO PORT [READY_FILE]

Prints what it saw, one line each, as "peer: ...".
"""
import socket
import struct
import sys
import time

import net_wire
from net_wire import constants, read_exactly, read_until_closed


C = constants(sys.argv[1])
SCENARIO = sys.argv[2]
PORT = int(sys.argv[3])
# A file made once a peer server listens.
READY = sys.argv[4] if len(sys.argv) > 4 else "/dev/null"


def say(text):
    print("peer: " + text, flush=True)


def connect():
    """A client of the game's server: retries until the server listens."""
    return net_wire.connect(PORT)


def frame(payload):
    return struct.pack("<III", C["kPacketMagic"], C["kPacketHeaderSize"], len(payload)) + payload


def text(t):
    return t.encode() + b"\0"


def login():
    return struct.pack("<IIII", C["kLoginWordA"], C["kLoginWordB"], C["kLoginSize"], 0)


def acceptance():
    return struct.pack("<III", C["kAcceptWordA"], C["kAcceptWordB"], C["kAcceptSize"])


def logged_in_client():
    s = connect()
    greeting = read_exactly(s, 18)
    say("greeting ok" if greeting == C["kGreeting"] else "greeting %r" % greeting)
    s.sendall(login())
    answer = read_exactly(s, 12)
    say("accepted" if answer == acceptance() else "answer %r" % answer)
    return s


def serve_one():
    """A server for the game's client: one connection."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", PORT))
    listener.listen(5)
    print("peer: listening", flush=True)
    open(READY, "w").close()
    listener.settimeout(10)
    conn, _ = listener.accept()
    listener.close()
    return conn


def greet_and_check_login(conn, greeting):
    conn.sendall(greeting)
    got = read_exactly(conn, 16)
    say("login ok" if got == login() else "login %r" % got)
    return got == login()


# ---- The game is the client -------------------------------------------------------------------

def sends_after_acceptance():
    # The acceptance and the first packet in one piece, as a server whose connect event sends.
    conn = serve_one()
    if greet_and_check_login(conn, C["kGreeting"]):
        conn.sendall(acceptance() + frame(text("hi")))
    data, closed = read_until_closed(conn)
    say("got %r" % data)


def greeting_17():
    conn = serve_one()
    conn.sendall(C["kGreeting"][:17])
    time.sleep(1.0)
    conn.close()


def greeting_19():
    conn = serve_one()
    if greet_and_check_login(conn, C["kGreeting"] + b"X"):
        conn.sendall(acceptance())
    data, closed = read_until_closed(conn, 2.0)


# ---- The game is the server -------------------------------------------------------------------

def split_header():
    s = logged_in_client()
    packet = frame(text("whole"))
    # The header in two pieces, then a packet whose payload comes in two frames.
    s.sendall(packet[:5])
    time.sleep(0.1)
    s.sendall(packet[5:])
    second = frame(text("joined"))
    s.sendall(second[:14])
    time.sleep(0.1)
    s.sendall(second[14:])
    # Bytes that cannot start a header go at once, unframed.
    s.sendall(b"abc\0")
    time.sleep(0.1)
    s.sendall(frame(text("end")))
    read_until_closed(s, 3.0)


def header_stops():
    s = logged_in_client()
    # A header's first bytes and nothing more: after the hold they are data as they are.
    s.sendall(struct.pack("<I", C["kPacketMagic"]) + b"\x0c")
    time.sleep(0.5)
    s.sendall(frame(text("end")))
    read_until_closed(s, 3.0)


def oversize_frame():
    s = logged_in_client()
    s.sendall(struct.pack("<III", C["kPacketMagic"], C["kPacketHeaderSize"], C["kMaxFrameSize"]))
    data, closed = read_until_closed(s, 3.0)
    say("closed" if closed else "still open")


def debugger_size_under_header():
    s = logged_in_client()
    s.sendall(struct.pack("<IIII", C["kDebugMagic"], C["kDebugHeaderTag"], 8, 1))
    data, closed = read_until_closed(s, 3.0)
    say("closed" if closed else "still open")


def login_split_then_packet():
    s = connect()
    greeting = read_exactly(s, 18)
    say("greeting ok" if greeting == C["kGreeting"] else "greeting %r" % greeting)
    record = login()
    s.sendall(record[:7])
    time.sleep(0.1)
    # The rest of the login and a packet in one piece.
    s.sendall(record[7:] + frame(text("after")))
    answer = read_exactly(s, 12)
    say("accepted" if answer == acceptance() else "answer %r" % answer)
    s.sendall(frame(text("end")))
    read_until_closed(s, 3.0)


def debugger_header_as_data():
    s = logged_in_client()
    # A debugger request to a socket that is no debugger's: data, header included.
    s.sendall(struct.pack("<IIII", C["kDebugMagic"], C["kDebugHeaderTag"], 20, 1) + b"abcd")
    time.sleep(0.1)
    s.sendall(frame(text("end")))
    read_until_closed(s, 3.0)


def close_before_login():
    # Greeted, then gone without a login: no event at all.
    s = connect()
    read_exactly(s, 18)
    s.close()
    time.sleep(0.3)
    good = logged_in_client()
    good.sendall(frame(text("end")))
    read_until_closed(good, 3.0)


def login_wrong():
    s = connect()
    read_exactly(s, 18)
    s.sendall(b"\x01" * 16)
    data, closed = read_until_closed(s, 3.0)
    say("closed %r" % data if closed else "still open")
    good = logged_in_client()
    good.sendall(frame(text("end")))
    read_until_closed(good, 3.0)


def reset_before_greeting():
    # A client that connects and resets at once: the greeting cannot go. The server's only place
    # must be free again for the next client.
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    deadline = time.time() + 10
    while True:
        try:
            s.connect(("127.0.0.1", PORT))
            break
        except OSError:
            if time.time() > deadline:
                raise
            time.sleep(0.05)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    s.close()
    time.sleep(0.3)
    good = logged_in_client()
    good.sendall(frame(text("end")))
    read_until_closed(good, 3.0)


def over_limit():
    first = logged_in_client()
    second = connect()
    data, closed = read_until_closed(second, 3.0)
    say("second got %r, %s" % (data, "closed" if closed else "open"))
    first.sendall(frame(text("end")))
    read_until_closed(first, 3.0)


def datagram_claims_more():
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    time.sleep(0.3)
    # The header claims 1000 bytes; 5 came.
    u.sendto(struct.pack("<III", C["kPacketMagic"], C["kPacketHeaderSize"], 1000) + text("tiny"),
             ("127.0.0.1", PORT))
    time.sleep(0.1)
    u.sendto(frame(text("end")), ("127.0.0.1", PORT))


def hex_dump(data):
    lines = []
    for at in range(0, len(data), 16):
        row = data[at:at + 16]
        chars = "".join(" " + (chr(b) if chr(b).isalnum() and b < 128 else ".") for b in row)
        lines.append("%08x :: " % at + "".join(" %02x" % b for b in row) + "\t" + chars)
    return "\n".join(lines)


def debug_dump():
    s = logged_in_client()
    payload = text("Dump me: 0123456789 and more")
    s.sendall(frame(payload))
    # What the game's dump of the received packet must read.
    for line in hex_dump(frame(payload)).split("\n"):
        print("dump: " + line, flush=True)
    s.sendall(frame(text("end")))
    read_until_closed(s, 3.0)


SCENARIOS = {name: f for name, f in globals().items() if callable(f) and not name.startswith("_")}
SCENARIOS[SCENARIO]()
