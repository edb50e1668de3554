#!/usr/bin/env python3
"""Python peers of a runner whose UDP socket is reliable.

    rely_silent.py silent PEER_PORT RUNNER_PORT SILENCE
        Acknowledges nothing. Keeps the runner hearing from it (unnumbered datagrams every half
        second) until the runner resends, then goes quiet and watches whether the resends stop
        once the runner has had SILENCE seconds to forget it; then sends "quit" (unnumbered).
        Prints the lowest sequence number resent, and "resends after forgetting N".

    rely_silent.py acking PEER_PORT RUNNER_PORT COUNT
        Acknowledges every numbered datagram at once; once COUNT different payloads have come,
        sends "quit" (unnumbered) and prints "payloads N".
"""
import os
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net_rely"))
import rely_peer  # noqa: E402

MODE, PORT, RUNNER = sys.argv[1], int(sys.argv[2]), ("127.0.0.1", int(sys.argv[3]))
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
s.bind(("127.0.0.1", PORT))


def say(text):
    print("peer: " + text, flush=True)


def receive(until):
    """One datagram from the runner (parsed), or None once the time has come."""
    while time.time() < until:
        s.settimeout(max(0.01, until - time.time()))
        try:
            d, addr = s.recvfrom(65536)
        except socket.timeout:
            return None
        if addr == RUNNER:
            return rely_peer.parse(d)
    return None


def silent(silence):
    first = None
    resent = []
    keepalive = 0.0
    deadline = time.time() + 30
    # The runner's burst, then its resends: one each frame, three seconds after the burst.
    while time.time() < deadline and not resent:
        if time.time() >= keepalive:
            s.sendto(rely_peer.build(0, 0, b"here\0"), RUNNER)
            keepalive = time.time() + 0.5
        p = receive(min(keepalive, deadline))
        if p is None or p["type"] != 1:
            continue
        if first is None:
            first = time.time()
        elif time.time() - first > 2.0:
            resent.append(p["sequence"])
    if not resent:
        say("no resends")
        return
    quiet = time.time()
    end = quiet + 2.0
    while time.time() < end:  # more resends, to find the lowest
        p = receive(end)
        if p is not None and p["type"] == 1:
            resent.append(p["sequence"])
    say("lowest resent %d" % min(resent))
    # The runner forgets this peer `silence` seconds after it last heard of it.
    watch_from, watch_to = quiet + silence + 1.5, quiet + silence + 4.0
    late = 0
    while time.time() < watch_to:
        p = receive(watch_to)
        if p is not None and time.time() >= watch_from:
            late += 1
    say("resends after forgetting %d" % late)
    s.sendto(rely_peer.build(0, 0, b"quit\0"), RUNNER)


def acking(count):
    payloads = set()
    deadline = time.time() + 30
    while time.time() < deadline and len(payloads) < count:
        p = receive(deadline)
        if p is None or p["type"] not in (1, 2):
            continue
        s.sendto(rely_peer.ack_list(p["sequence"], [p["sequence"]]), RUNNER)
        if p["type"] == 1:
            payloads.add(p["body"])
    say("payloads %d" % len(payloads))
    s.sendto(rely_peer.build(0, 0, b"quit\0"), RUNNER)


if MODE == "silent":
    silent(float(sys.argv[4]))
else:
    acking(int(sys.argv[4]))
