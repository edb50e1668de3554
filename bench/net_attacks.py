#!/usr/bin/env python3
"""Runs each hostile-peer attack of tests/net/hostile_peer.py against the release runner and
prints, per attack, the runner's exit code, its peak memory (VmHWM from /proc, read while it runs),
its resident memory last seen before it ended (VmRSS) and the longest time between two of the
game's steps (the game measures it with get_timer).

    bench/net_attacks.py [BUILD_DIR] [--only NAME[,NAME...]] [--quick]

BUILD_DIR is the release build (build/ by default; it needs korvane-runner and
tools/korvane-gamebuild). --quick leaves out the reliable-peer attack, which waits 41 s for its
peer to be forgotten. The attacks:

    huge-frames    100 connections to a greeting server (half logged in) and 100 to a raw server,
                   each announcing a 64 MiB frame and sending 17 bytes, held for 3 s
    budget-frames  a frame of 32 MiB that really comes, to each server, under -memorybudget 16
    http-endless   an HTTP body that never ends, under -memorybudget 64
    flood          two clients sending 4-byte frames and one raw stream, as fast as taken, for 3 s
    silent-slots   five connections that never log in to a five-place server, then a real client
    silent-debug   a silent connection to the debugger's port, then the real debugger (the game
                   waits for its debugger, so it has no steps to measure)
    silent-rely    a reliable-datagram peer that sends once and never acknowledges while the game
                   sends it 3,000 datagrams of 4,000 bytes, 41 s (the peer is forgotten after 30 s)

Nothing here is run by the tests; the end-to-end tests (tests/net/Network_Hostile_EndToEnd_test.cpp)
check the same attacks' outcomes.
"""
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PEER = os.path.join(ROOT, "tests", "net", "hostile_peer.py")
HEADER = os.path.join(ROOT, "src", "net", "Network_Protocol.h")


# ---- Assembler text of the games ---------------------------------------------------------------

def num(n):
    return "    push.i %d\n    conv.i.v\n" % n


def text(t):
    return '    push.s "%s"\n    conv.s.v\n' % t


def glob(name):
    return "    push.v global.$%s\n" % name


def set_glob(name, value):
    return value + "    pop.v.v global.$%s\n" % name


def call(name, *args):
    return "".join(reversed(args)) + "    call.i %s %d\n" % (name, len(args))


def do(name, *args):
    return call(name, *args) + "    popz.v\n"


def show(value):
    return do("show_debug_message", value)


def key(k):
    return call("ds_map_find_value", "    push.v self.$async_load\n", text(k))


def if_number(value, n, body, label):
    return value + "    push.i %d\n    set.i.v eq\n    bf %s\n" % (n, label) + body + label + ":\n"


def if_text(value, t, body, label):
    return value + text(t) + "    set.v.v eq\n    bf %s\n" % label + body + label + ":\n"


def track_gap():
    since = call("get_timer") + glob("t0") + "    sub.v.v\n"
    return set_glob("longest", call("max", glob("longest"), since)) + set_glob("t0", call("get_timer"))


def end():
    return (track_gap() + show(text("longest ") + call("string", glob("longest")) + "    add.v.v\n") +
            do("game_end"))


def on_end():
    return if_number(key("type"), 3, set_glob("other", call("buffer_read", key("buffer"),
                                                             "    push.i buffer_string\n    conv.i.v\n")) +
                     if_text(glob("other"), "end", end(), "said_end"), "data_end")


def game(create, step="", networking="", http="", seconds=100, extra_vars=(), header_lines=""):
    names = list(extra_vars) + ["t0", "longest", "begin", "buf", "other", "steps", "srv", "raw", "i", "heard",
                                "state", "sock", "big"]
    out = 'format 16\nname "Attack"\n' + header_lines + "".join("variable global %s\n" % n for n in names)
    create_code = (set_glob("longest", num(0)) + set_glob("t0", call("get_timer")) +
                   set_glob("begin", call("get_timer")) + set_glob("steps", num(0)) + set_glob("state", num(0)) +
                   set_glob("other", text("")) + set_glob("buf", call("buffer_create", num(256), num(1), num(1))) +
                   create)
    late = (call("get_timer") + glob("begin") + "    sub.v.v\n    push.i %d000000\n    set.i.v gt\n    bf not_late\n"
            % seconds + show(text("time over")) + end() + "not_late:\n")
    events = "  event create code=a_create\n  event step code=a_step\n"
    code = (".code a_create\n" + create_code + "    exit.i\n" + ".code a_step\n" + track_gap() + late + step +
            "    exit.i\n")
    if networking:
        code += ".code a_net\n" + networking + "    exit.i\n"
        events += "  event other networking code=a_net\n"
    if http:
        code += ".code a_http\n" + http + "    exit.i\n"
        events += "  event other http code=a_http\n"
    return (out + "code\n" + code + "end\nobjects\nobject obj_a\n" + events +
            "end\nrooms\nroom first speed=60\n  instance obj_a 0 0\nend\nroom_order first\n")


def servers(framed, raw, limit):
    return (set_glob("srv", call("network_create_server", num(0), num(framed), num(limit))) +
            set_glob("raw", call("network_create_server_raw", num(0), num(raw), num(limit))))


def server_game(framed, raw, limit):
    return game(servers(framed, raw, limit), networking=on_end())


def http_game(port):
    # Progress events ("status" 1) pass; the finished one ends the game.
    http = key("status") + "    push.i 1\n    set.i.v eq\n    bt more\n" + end() + "more:\n"
    return game(do("http_get", text("http://127.0.0.1:%d/endless" % port)), http=http)


def rely_game(port):
    # 3,000 datagrams of 4,000 bytes wait for the peer's acknowledgement (more than a peer may have
    # waiting), so that what the runner gives back once the peer is forgotten shows.
    send = (set_glob("i", num(0)) + "send_more:\n" + glob("i") + "    push.i 3000\n    set.i.v lt\n    bf sent\n" +
            do("network_send_udp", glob("sock"), key("ip"), key("port"), glob("big"), num(4000)) +
            set_glob("i", glob("i") + "    push.i 1\n    add.i.v\n") + "    b send_more\nsent:\n")
    create = (set_glob("big", call("buffer_create", num(4096), num(0), num(1))) +
              set_glob("sock", call("network_create_socket_ext", num(1), num(port))) +
              do("network_set_config", num(2), glob("sock")))
    step = if_number(glob("state"), 1, call("get_timer") + glob("heard") +
                     "    sub.v.v\n    push.i 42000000\n    set.i.v gt\n    bf quiet\n" + end() + "quiet:\n",
                     "waiting")
    net = if_number(key("type"), 3, if_number(glob("state"), 0, set_glob("state", num(1)) +
                                              set_glob("heard", call("get_timer")) + send, "first"), "on_data")
    return game(create, step=step, networking=net, seconds=80)


def debugged_game(port):
    return ('format 16\nname "Debugged"\ndebugger on\ndebugger_port %d\nvariable global steps\ncode\n'
            ".code d_create\n" + set_glob("steps", num(0)) + "    exit.i\n.code d_step\n" +
            set_glob("steps", glob("steps") + "    push.i 1\n    add.i.v\n") +
            if_number(glob("steps"), 3, do("game_end"), "over") + "    exit.i\n"
            "end\nobjects\nobject obj_d\n  event create code=d_create\n  event step code=d_step\nend\n"
            "rooms\nroom first speed=60\n  instance obj_d 0 0\nend\nroom_order first\n") % port


# ---- Runs --------------------------------------------------------------------------------------

def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def port_taken(port):
    for kind in (socket.SOCK_STREAM, socket.SOCK_DGRAM):
        s = socket.socket(socket.AF_INET, kind)
        try:
            s.bind(("0.0.0.0", port))
        except OSError:
            return True
        finally:
            s.close()
    return False


def memory_kib(pid):
    """(VmHWM, VmRSS) of the process in KiB; zeros once it is gone."""
    hwm = rss = 0
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    hwm = int(line.split()[1])
                elif line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
    except OSError:
        pass
    return hwm, rss


def attack(build, name, description, args, scenario, port, port2=0, seconds=3.0, peer_first=False):
    with tempfile.TemporaryDirectory(prefix="korvane-attack-") as folder:
        desc = os.path.join(folder, "game.txt")
        with open(desc, "w") as f:
            f.write(description)
        data = os.path.join(folder, "data.win")
        subprocess.run([os.path.join(build, "tools", "korvane-gamebuild"), desc, "-o", data], check=True,
                       stdout=subprocess.DEVNULL)
        out_log, runner_log = os.path.join(folder, "out.log"), os.path.join(folder, "runner.log")
        env = dict(os.environ, XDG_DATA_HOME=folder, TMPDIR=folder, ALSOFT_DRIVERS="null")
        peer_cmd = ["python3", PEER, HEADER, scenario, str(port), str(port2), str(seconds)]
        peer = subprocess.Popen(peer_cmd, stdout=subprocess.PIPE, text=True) if peer_first else None
        if peer_first:
            while not port_taken(port):
                time.sleep(0.02)
        runner = subprocess.Popen([os.path.join(build, "korvane-runner"), "-game", data, "-headless", *args,
                                   "-output", out_log, "-debugoutput", runner_log], cwd=folder, env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        peak, last = [0], [0]

        def watch():
            while runner.poll() is None:
                hwm, rss = memory_kib(runner.pid)
                peak[0] = max(peak[0], hwm)
                last[0] = rss or last[0]
                time.sleep(0.02)

        watcher = threading.Thread(target=watch)
        watcher.start()
        if not peer_first:
            deadline = time.time() + 10
            while not port_taken(port) and time.time() < deadline:
                time.sleep(0.02)
            peer = subprocess.Popen(peer_cmd, stdout=subprocess.PIPE, text=True)
        try:
            runner.wait(timeout=120)
        except subprocess.TimeoutExpired:
            runner.kill()
            runner.wait()
        watcher.join()
        try:
            peer_out = peer.communicate(timeout=60)[0]
        except subprocess.TimeoutExpired:
            peer.kill()
            peer_out = peer.communicate()[0]
        longest = "-"
        if os.path.exists(out_log):
            for line in open(out_log, errors="replace"):
                if line.startswith("longest "):
                    longest = "%.0f" % (float(line.split()[1]) / 1000.0)
        return name, runner.returncode, peak[0] / 1024.0, last[0] / 1024.0, longest, " / ".join(
            line[6:] for line in peer_out.splitlines() if line.startswith("peer: "))


def main(argv):
    build = os.path.join(ROOT, "build")
    only, quick = None, False
    rest = list(argv[1:])
    while rest:
        a = rest.pop(0)
        if a == "--only":
            only = set(rest.pop(0).split(","))
        elif a == "--quick":
            quick = True
        else:
            build = os.path.abspath(a)
    # Each attack gets ports of its own: a port an earlier attack used may still be held.
    attacks = [
        ("huge-frames", lambda p: attack(build, "huge-frames", server_game(p[0], p[1], 200), [], "huge_frames",
                                         p[0], p[1], 3.0)),
        ("budget-frames", lambda p: attack(build, "budget-frames", server_game(p[0], p[1], 8),
                                           ["-memorybudget", "16"], "budget_frames", p[0], p[1])),
        ("http-endless", lambda p: attack(build, "http-endless", http_game(p[0]), ["-memorybudget", "64"],
                                          "http_endless", p[0], peer_first=True)),
        ("flood", lambda p: attack(build, "flood", game(servers(p[0], p[1], 8) + set_glob("i", num(0)),
                                                        networking=if_number(
                                                            key("type"), 2,
                                                            set_glob("i", glob("i") + "    push.i 1\n    add.i.v\n") +
                                                            if_number(glob("i"), 3, end(), "all_gone"), "on_gone")),
                                   [], "flood", p[0], p[1], 3.0)),
        ("silent-slots", lambda p: attack(build, "silent-slots", game(set_glob("srv", call(
            "network_create_server", num(0), num(p[0]), num(5))), networking=on_end()), [], "silent_slots", p[0])),
        ("silent-debug", lambda p: attack(build, "silent-debug", debugged_game(p[0]), [], "silent_debugger", p[0])),
        ("silent-rely", lambda p: attack(build, "silent-rely", rely_game(p[0]), [], "silent_rely", p[0], 0, 41.0)),
    ]
    print("%-14s %5s %10s %10s %12s  %s" % ("attack", "exit", "peak MiB", "end MiB", "longest ms", "peer"))
    for name, run in attacks:
        if (only and name not in only) or (quick and name == "silent-rely"):
            continue
        result = run((free_port(), free_port()))
        print("%-14s %5d %10.1f %10.1f %12s  %s" % result, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
