"""What the network tests' Python peers share: the protocol's words read from the runner's own
header, and reads and connects on loopback that give up after a time instead of hanging."""
import re
import socket
import time


def constants(header):
    text = open(header).read()
    values = {}
    for name, value in re.findall(r"inline constexpr \w+ (k\w+) = (0x[0-9A-Fa-f]+|\d+)u?;", text):
        values[name] = int(value, 0)
    values["kGreeting"] = re.search(r'kGreeting\[\] = "([^"]*)"', text).group(1).encode() + b"\0"
    values["kRefusal"] = re.search(r'kRefusal\[\] = "([^"]*)"', text).group(1).encode()
    return values


def read_exactly(s, n, timeout=5.0):
    """Up to n bytes: fewer when the peer closes, resets or stays silent past the timeout."""
    s.settimeout(timeout)
    data = b""
    while len(data) < n:
        try:
            chunk = s.recv(n - len(data))
        except (socket.timeout, ConnectionResetError):
            break
        if not chunk:
            break
        data += chunk
    return data


def read_until_closed(s, timeout=5.0):
    """Everything until the peer closes: (bytes, True), or (bytes, False) after the timeout."""
    s.settimeout(timeout)
    data = b""
    try:
        while True:
            chunk = s.recv(4096)
            if not chunk:
                return data, True
            data += chunk
    except socket.timeout:
        return data, False
    except ConnectionResetError:
        return data, True


def connect(port, wait=10.0):
    """A client of a server on loopback: retries until it listens, at most `wait` seconds."""
    deadline = time.time() + wait
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=5)
        except OSError:
            if time.time() > deadline:
                raise
            time.sleep(0.05)
