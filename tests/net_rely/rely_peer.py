#!/usr/bin/env python3
"""The reliable-datagram format as a peer written in Python speaks it, with socket, struct and zlib
only: a header of little-endian u32 words (CRC, type, sequence number; type 0 has no sequence
number) whose CRC is zlib.crc32 of every byte after the first word with every bit inverted.

    rely_peer.py build TYPE SEQUENCE HEXBODY   prints the datagram in hex
    rely_peer.py acks SEQUENCE N1,N2,...       prints an acknowledgement list (type 2) in hex
    rely_peer.py parse HEX                     prints "crc ok|bad type T sequence S body HEX"
                                               (an acknowledgement list: "numbers N1,N2,...")

Import it for build(), ack_list() and parse() in peer and relay scripts.
"""
import struct
import sys
import zlib


def crc(after_first_word):
    return zlib.crc32(after_first_word) ^ 0xFFFFFFFF


def build(kind, sequence, body=b""):
    rest = struct.pack("<I", kind) + (b"" if kind == 0 else struct.pack("<I", sequence)) + body
    return struct.pack("<I", crc(rest)) + rest


def ack_list(sequence, numbers):
    return build(2, sequence, b"".join(struct.pack("<I", n) for n in numbers))


def parse(datagram):
    if len(datagram) < 8:
        raise ValueError("shorter than a header")
    word, kind = struct.unpack_from("<II", datagram)
    result = {"crc_ok": word == crc(datagram[4:]), "type": kind}
    if kind & 0xFF == 0:
        result["sequence"], result["body"] = None, datagram[8:]
    else:
        if len(datagram) < 12:
            raise ValueError("shorter than a numbered header")
        result["sequence"], result["body"] = struct.unpack_from("<I", datagram, 8)[0], datagram[12:]
    if kind & 0xFF == 2:
        body = result["body"]
        result["numbers"] = [struct.unpack_from("<I", body, i)[0] for i in range(0, len(body) - 3, 4)]
    return result


def main(argv):
    if len(argv) == 5 and argv[1] == "build":
        print(build(int(argv[2]), int(argv[3]), bytes.fromhex(argv[4])).hex())
    elif len(argv) == 4 and argv[1] == "acks":
        print(ack_list(int(argv[2]), [int(n) for n in argv[3].split(",") if n]).hex())
    elif len(argv) == 3 and argv[1] == "parse":
        p = parse(bytes.fromhex(argv[2]))
        line = "crc %s type %d sequence %s body %s" % ("ok" if p["crc_ok"] else "bad", p["type"], p["sequence"],
                                                        p["body"].hex())
        if "numbers" in p:
            line += " numbers " + ",".join(str(n) for n in p["numbers"])
        print(line)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
