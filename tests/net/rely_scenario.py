#!/usr/bin/env python3
"""A Python peer of a runner whose UDP socket is reliable: it answers the runner's first datagram
with numbered data out of order, a repeat, a bad CRC, an unknown type and a forged
acknowledgement, then the real one, and reports what the runner sent back.

    rely_scenario.py PEER_PORT FORGER_PORT
"""
import os
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net_rely"))
import rely_peer  # noqa: E402

PORT, FORGER = int(sys.argv[1]), int(sys.argv[2])


def say(text):
    print("peer: " + text, flush=True)


s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", PORT))
forger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
forger.bind(("127.0.0.1", FORGER))
acked = set()


def receive(until, first_data=False):
    """Datagrams from the runner until the time (or its first data with first_data): (parsed,
    address) each, acknowledgement lists noted."""
    got = []
    while time.time() < until:
        s.settimeout(max(0.01, until - time.time()))
        try:
            d, addr = s.recvfrom(65536)
        except socket.timeout:
            break
        p = rely_peer.parse(d)
        if p["type"] == 2:
            acked.update(p["numbers"])
        got.append((p, addr))
        if first_data and p["type"] == 1:
            break
    return got


first = [g for g in receive(time.time() + 10, True) if g[0]["type"] == 1][:1]
if not first:
    say("nothing from the runner")
    sys.exit(1)
hello, runner = first[0]
say("hello %s crc %s" % (hello["body"].rstrip(b"\0").decode(), "ok" if hello["crc_ok"] else "bad"))
s.sendto(rely_peer.build(1, 1, b"one\0"), runner)
s.sendto(rely_peer.build(1, 0, b"zero\0"), runner)
s.sendto(rely_peer.build(1, 1, b"one\0"), runner)
bad = bytearray(rely_peer.build(1, 2, b"bad\0"))
bad[12] ^= 1
s.sendto(bytes(bad), runner)
s.sendto(rely_peer.build(3, 3, b"odd\0"), runner)
forger.sendto(rely_peer.ack_list(4, [hello["sequence"]]), runner)
again = [g for g in receive(time.time() + 5) if g[0]["type"] == 1 and g[0]["sequence"] == hello["sequence"]]
say("resent after the forged acknowledgement: %s" % ("yes" if again else "no"))
s.sendto(rely_peer.ack_list(5, [hello["sequence"]]), runner)
later = [g for g in receive(time.time() + 4.5) if g[0]["type"] == 1]
say("resent after the real acknowledgement: %s" % ("yes" if later else "no"))
say("runner acknowledged " + " ".join(str(n) for n in sorted(acked)))
s.sendto(rely_peer.build(1, 6, b"quit\0"), runner)
