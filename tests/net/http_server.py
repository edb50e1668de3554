#!/usr/bin/env python3
"""The HTTP server of the request tests: one table of behaviours by path, on 127.0.0.1.

Usage: http_server.py LOGFILE [--tls CERT KEY]
Binds a free port, prints it on the first line of standard output, then serves until killed.
Every request that arrives is appended to LOGFILE as "arrive PATH" (flushed at once), so a test
can see what reached the server and in which order.
"""
import http.server
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
import zlib

LOG_LOCK = threading.Lock()
LOG_PATH = sys.argv[1]


def log(line):
    with LOG_LOCK:
        with open(LOG_PATH, "a") as f:
            f.write(line + "\n")


def png(width, height, rgb):
    """A PNG of one colour, written by hand (no image library needed)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    row = b"\x00" + bytes(rgb) * width
    raw = row * height
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def pattern(n):
    """n bytes of a repeating pattern of printable letters."""
    base = bytes(range(ord("a"), ord("z") + 1))
    return (base * (n // len(base) + 1))[:n]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body leave in separate writes: without this, on a kept-alive connection the
    # body would wait for the client's delayed acknowledgement of the headers (some 40 ms).
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def send_body(self, status, body, headers=(), length=True):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_chunked(self, body, piece=65536, delay=0.0):
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for i in range(0, len(body), piece):
            part = body[i:i + piece]
            self.wfile.write(b"%x\r\n" % len(part) + part + b"\r\n")
            if delay:
                self.wfile.flush()
                time.sleep(delay)
        self.wfile.write(b"0\r\n\r\n")

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        q = dict(urllib.parse.parse_qsl(url.query))
        path = url.path
        log("arrive " + self.path)
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        if path == "/text":
            self.send_body(200, b"hello", [("X-Twice", "first"), ("X-Twice", "second")])
        elif path == "/port":
            # The client's port: which connection the request came on.
            self.send_body(200, str(self.client_address[1]).encode())
        elif path == "/zero":
            self.send_body(200, b"abc\x00def")
        elif path == "/missing":
            self.send_body(404, b"not here")
        elif path == "/empty":
            self.send_body(200, b"")
        elif path == "/echo":
            # What arrived: the method, the form type, the length, then the body; and the
            # request's header names one a line.
            out = b"%s|%s|%d|" % (self.command.encode(), (self.headers.get("Content-Type") or "").encode(),
                                  len(body)) + body
            names = "".join("%s: %s\n" % (k, v) for k, v in self.headers.items())
            self.send_body(200, out, [("X-Names", names.replace("\n", ";"))])
        elif path == "/binary":
            self.send_body(200, bytes(range(256)) * 4)
        elif path == "/chunked":
            self.send_chunked(pattern(int(q.get("size", "307200"))), int(q.get("piece", "65536")))
        elif path == "/trickle":
            total = 2000
            self.send_response(200)
            self.send_header("Content-Length", str(total))
            self.end_headers()
            for _ in range(10):
                self.wfile.write(pattern(200))
                self.wfile.flush()
                time.sleep(0.25)
        elif path == "/huge":
            # Announces 5 GiB, sends a little, then stops.
            self.send_response(200)
            self.send_header("Content-Length", str(5 << 30))
            self.end_headers()
            for _ in range(4):
                self.wfile.write(pattern(1000))
                self.wfile.flush()
                time.sleep(0.25)
            self.close_connection = True
        elif path == "/redirect":
            self.send_body(302, b"moved", [("Location", "/text"), ("X-First", "redirect")])
        elif path == "/loop":
            self.send_body(302, b"", [("Location", "/loop")])
        elif path == "/silent":
            time.sleep(float(q.get("for", "30")))
        elif path == "/short":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
        elif path == "/slow":
            time.sleep(float(q.get("for", "1")))
            self.send_body(200, ("slow " + q.get("n", "")).encode())
        elif path == "/png":
            self.send_body(200, png(int(q.get("w", "8")), int(q.get("h", "4")), (255, 0, 0)),
                           [("Content-Type", "image/png")])
        elif path == "/endless":
            # A chunked body that never ends: pieces as fast as the client takes them, until it
            # goes away.
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            part = pattern(65536)
            piece = b"%x\r\n" % len(part) + part + b"\r\n"
            try:
                while True:
                    self.wfile.write(piece)
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True
        elif path == "/headers":
            # Header text of an odd shape: a line without ": ", a NUL inside a value, many lines.
            self.send_response(200)
            self.send_header("X-Odd", "a\x00b")
            self._headers_buffer.append(b"NoSeparatorHere\r\n")
            for i in range(int(q.get("lines", "0"))):
                self.send_header("X-Line-%d" % i, str(i))
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"ok")
        else:
            self.send_body(404, b"no such behaviour")

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = handle_any


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64


def main():
    server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) >= 5 and sys.argv[2] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
