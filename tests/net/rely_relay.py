#!/usr/bin/env python3
"""A relay between two runners whose UDP sockets are reliable, standing in for a bad network: each
runner sends to its own port of the relay, which passes the datagram on to the other runner from
the other port, so that each runner sees the relay's port as its peer. On the way it drops,
repeats, holds back (reorders) and damages datagrams, and forges an acknowledgement.

    rely_relay.py PORT_A PORT_B RUNNER_A RUNNER_B FORGER SEED

Runner A sends to PORT_A and receives from it, runner B the same with PORT_B. Each runner first
sends the raw datagram "ready" (with its NUL) to its port; once both have, the relay sends each an
unnumbered datagram "go". Then, in each direction, by the sender's sequence number (first copy
only):
  0  held back until a later datagram has gone through (the receiver hears from the peer first
     with another number);
  2  passed on twice;
  3  dropped, and an acknowledgement of it sent to the sender from the FORGER port;
  5  passed on with a payload byte flipped (the CRC no longer matches);
  7  passed on with its type made 3 and the CRC made right again (an unknown type);
  9  dropped (a plain loss, whatever the generator below draws);
  11 passed on twice;
  13 held back until the next one (at most 0.3 s);
and every other datagram, from a seeded generator of its own per direction: a first copy is
dropped one time in seven; any copy is passed on twice one time in ten, or held back until the
next one (at most 0.3 s) one time in ten. A resend of a number is never dropped, so everything
arrives at its first resend at the latest.

The relay ends once no runner has sent anything for two seconds after the go (or after 50 s) and
prints one line per direction: "relay: A->B forwarded F dropped D doubled W held H corrupted C
malformed M forged G zero-after N" (N: the number of datagrams passed on before sequence 0).
"""
import os
import random
import select
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net_rely"))
import rely_peer  # noqa: E402

PORT_A, PORT_B, RUNNER_A, RUNNER_B, FORGER, SEED = (int(a) for a in sys.argv[1:7])
HOST = "127.0.0.1"


def bound(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((HOST, port))
    return s


side_a, side_b, forger = bound(PORT_A), bound(PORT_B), bound(FORGER)


class Direction:
    def __init__(self, name, out, dest, seed):
        self.name, self.out, self.dest = name, out, dest
        self.rng = random.Random(seed)
        self.copies = {}
        self.held = []  # (release time, datagram)
        self.zero_after = None
        self.stats = dict.fromkeys(["forwarded", "dropped", "doubled", "held", "corrupted", "malformed", "forged"], 0)

    def send(self, d):
        self.out.sendto(d, self.dest)
        self.stats["forwarded"] += 1

    def release(self, everything):
        now = time.time()
        keep = []
        for when, d in self.held:
            if everything or when <= now:
                if rely_peer.parse(d).get("sequence") == 0 and self.zero_after is None:
                    self.zero_after = self.stats["forwarded"]
                self.send(d)
            else:
                keep.append((when, d))
        self.held = keep

    def hold(self, d):
        self.held.append((time.time() + 0.3, d))
        self.stats["held"] += 1

    def pass_on(self, d, twice=False):
        self.send(d)
        if twice:
            self.send(d)
            self.stats["doubled"] += 1
        self.release(True)

    def handle(self, d, sender_port):
        try:
            p = rely_peer.parse(d)
        except ValueError:
            self.pass_on(d)
            return
        seq = p["sequence"]
        copy = self.copies[seq] = self.copies.get(seq, 0) + 1
        first_data = copy == 1 and p["type"] == 1
        if first_data and seq == 0:
            self.hold(d)
        elif first_data and seq == 2:
            self.pass_on(d, twice=True)
        elif first_data and seq == 3:
            self.stats["dropped"] += 1
            self.stats["forged"] += 1
            forger.sendto(rely_peer.ack_list(4000000000, [seq]), (HOST, sender_port))
        elif first_data and seq == 5:
            bad = bytearray(d)
            bad[12 if len(bad) > 12 else 8] ^= 0x40
            self.stats["corrupted"] += 1
            self.pass_on(bytes(bad))
        elif first_data and seq == 7:
            odd = rely_peer.build(3, seq, p["body"])
            self.stats["malformed"] += 1
            self.pass_on(odd)
        elif first_data and seq == 9:
            self.stats["dropped"] += 1
        elif first_data and seq == 11:
            self.pass_on(d, twice=True)
        elif first_data and seq == 13:
            self.hold(d)
        else:
            r = self.rng.random()
            if copy == 1 and r < 1 / 7:
                self.stats["dropped"] += 1
            elif r < 1 / 7 + 0.1:
                self.pass_on(d, twice=True)
            elif r < 1 / 7 + 0.2:
                self.hold(d)
            else:
                self.pass_on(d)

    def report(self):
        s = self.stats
        print("relay: %s forwarded %d dropped %d doubled %d held %d corrupted %d malformed %d forged %d zero-after %s"
              % (self.name, s["forwarded"], s["dropped"], s["doubled"], s["held"], s["corrupted"], s["malformed"],
                 s["forged"], self.zero_after), flush=True)


a_to_b = Direction("A->B", side_b, (HOST, RUNNER_B), SEED * 2)
b_to_a = Direction("B->A", side_a, (HOST, RUNNER_A), SEED * 2 + 1)
ready = set()
started = time.time()
last_heard = None
while time.time() - started < 50:
    if last_heard is not None and time.time() - last_heard > 2:
        break
    readable, _, _ = select.select([side_a, side_b, forger], [], [], 0.05)
    for s in readable:
        d, (host, port) = s.recvfrom(65536)
        if s is forger:
            continue  # the sender's acknowledgements of the forged datagram
        if d == b"ready\0":
            ready.add(s)
            if len(ready) == 2:
                go = rely_peer.build(0, 0, b"go\0")
                side_a.sendto(go, (HOST, RUNNER_A))
                side_b.sendto(go, (HOST, RUNNER_B))
                last_heard = time.time()
            continue
        if last_heard is not None:
            last_heard = time.time()
        (a_to_b if s is side_a else b_to_a).handle(d, port)
    a_to_b.release(False)
    b_to_a.release(False)
a_to_b.release(True)
b_to_a.release(True)
a_to_b.report()
b_to_a.report()
