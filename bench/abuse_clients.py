#!/usr/bin/env python3
"""Attack clients of the web face, for bench/abuse.sh. Each runs for SECONDS and reconnects
whatever the server closes, so that the attack lasts.

  abuse_clients.py MODE PORT SECONDS [COUNT]

  ping-flood    one stream client that sends pings as fast as it can and never reads
  idle-http     COUNT connections that send nothing
  idle-streams  COUNT stream clients that never read and never answer a ping
  slow-heads    COUNT connections that send one byte of a request head every 5 s
  tls-hello     connections that each send a TLS hello, as fast as they are answered
  reset-flood   connections that each send a request and reset (SO_LINGER 0) before the
                answer, as fast as they can
  conn-flood    200 new connections a second that send nothing and are never closed by the
                client (the oldest closed beyond COUNT * 10, for the attacker's own limit)
  other-address not an attack: from 127.0.0.2, GET /api/v1/scales/1 on a new connection 10 times
                a second; prints the slowest answer in milliseconds (a failed one counts as
                SECONDS)
  csv-unread    COUNT connections that each ask for the CSV of every record and never read
  verify        one client asking for the chain's verification, again as soon as answered
  pipelining    COUNT connections that each keep 64 requests on the way, reading the replies
  command-flood COUNT connections that each keep 64 tare commands for scale 1 on the way,
                reading the replies
  mqtt-flood    messages of 200 MB published to the command topic TOPIC of the broker on
                PORT, one after another (mosquitto_pub)

  abuse_clients.py mqtt-flood PORT SECONDS TOPIC
"""
import collections
import selectors
import socket
import struct
import subprocess
import sys
import time

HANDSHAKE = (b"GET /api/v1/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
             b"Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
             b"Sec-WebSocket-Version: 13\r\n\r\n")
PING = b"\x89\xfd\x01\x02\x03\x04" + b"p" * 125
TLS_HELLO = b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03" + b"\x00" * 32


def connect(port, first=b"", small_buffer=False):
    s = socket.socket()
    if small_buffer:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
    try:
        s.connect(("127.0.0.1", port))
        if first:
            s.sendall(first)
    except OSError:
        s.close()
        return None
    s.setblocking(False)
    return s


def alive(s):
    try:
        return s.recv(1, socket.MSG_PEEK) != b""
    except BlockingIOError:
        return True
    except OSError:
        return False


def hold(port, count, seconds, first, small_buffer, trickle=None):
    end = time.monotonic() + seconds
    sockets = []
    next_trickle = time.monotonic() + 5
    while time.monotonic() < end:
        sockets = [s for s in sockets if alive(s) or s.close()]
        while len(sockets) < count and time.monotonic() < end:
            s = connect(port, first, small_buffer)
            if s is None:
                break
            sockets.append(s)
        if trickle and time.monotonic() >= next_trickle:
            next_trickle += 5
            for s in sockets:
                try:
                    s.send(trickle)
                except OSError:
                    pass
        time.sleep(0.2)


def ping_flood(port, seconds):
    end = time.monotonic() + seconds
    burst = PING * 64
    s = None
    while time.monotonic() < end:
        if s is None:
            s = connect(port, HANDSHAKE, small_buffer=True)
            if s is None:
                time.sleep(0.05)
                continue
        try:
            s.send(burst)
        except BlockingIOError:
            time.sleep(0.001)
        except OSError:
            s.close()
            s = None


def tls_hello(port, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(TLS_HELLO)
        s.settimeout(35)
        try:
            while s.recv(4096):
                pass
        except OSError:
            pass
        s.close()


def reset_flood(port, seconds):
    end = time.monotonic() + seconds
    request = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
    while time.monotonic() < end:
        s = connect(port, request)
        if s is None:
            time.sleep(0.01)
            continue
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        s.close()


def conn_flood(port, seconds, keep):
    end = time.monotonic() + seconds
    sockets = collections.deque()
    next_second = time.monotonic()
    while time.monotonic() < end:
        for _ in range(200):
            s = connect(port)
            if s is not None:
                sockets.append(s)
        while len(sockets) > keep:
            sockets.popleft().close()
        next_second += 1
        time.sleep(max(0.0, next_second - time.monotonic()))


def other_address(port, seconds):
    end = time.monotonic() + seconds
    request = b"GET /api/v1/scales/1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"
    slowest = 0.0
    while time.monotonic() < end:
        start = time.monotonic()
        try:
            s = socket.socket()
            s.settimeout(seconds)
            s.bind(("127.0.0.2", 0))
            s.connect(("127.0.0.1", port))
            s.sendall(request)
            answered = s.recv(4096).startswith(b"HTTP/1.1 200 ")
            s.close()
        except OSError:
            answered = False
        took = (time.monotonic() - start) * 1000 if answered else seconds * 1000
        slowest = max(slowest, took)
        time.sleep(max(0.0, 0.1 - (time.monotonic() - start)))
    print(round(slowest, 1))
def request(path):
    return b"GET " + path + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"


def verify(port, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(request(b"/api/v1/weighings/verify").replace(b"HTTP/1.1\r\n",
                                                               b"HTTP/1.0\r\n"))
        while s.recv(65536):
            pass
        s.close()


def pipelining(port, count, seconds, one=request(b"/api/v1/scales/1")):
    end = time.monotonic() + seconds
    selector = selectors.DefaultSelector()
    for _ in range(count):
        s = connect(port)
        if s is not None:
            selector.register(s, selectors.EVENT_READ | selectors.EVENT_WRITE, [0])
    while time.monotonic() < end:
        for key, events in selector.select(0.2):
            s, sent = key.fileobj, key.data
            try:
                if events & selectors.EVENT_READ:
                    data = s.recv(1 << 20)
                    if not data:
                        selector.unregister(s)
                        s.close()
                        continue
                    sent[0] = max(0, sent[0] - data.count(b"HTTP/1.1 "))
                if events & selectors.EVENT_WRITE and sent[0] < 64:
                    s.send(one * (64 - sent[0]))
                    sent[0] = 64
            except OSError:
                selector.unregister(s)
                s.close()


def mqtt_flood(port, seconds, topic):
    end = time.monotonic() + seconds
    payload = b"x" * (200 * 1000 * 1000)
    while time.monotonic() < end:
        subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(port), "-t", topic,
                        "-s"], input=payload, check=False)


def main():
    mode, port, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    count = int(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[4].isdigit() else 1000
    if mode == "ping-flood":
        ping_flood(port, seconds)
    elif mode == "idle-http":
        hold(port, count, seconds, b"", False)
    elif mode == "idle-streams":
        hold(port, count, seconds, HANDSHAKE, True)
    elif mode == "slow-heads":
        hold(port, count, seconds, b"GET /api/v1/scales HTTP/1.1\r\n", False, trickle=b"X")
    elif mode == "tls-hello":
        tls_hello(port, seconds)
    elif mode == "reset-flood":
        reset_flood(port, seconds)
    elif mode == "conn-flood":
        conn_flood(port, seconds, count * 10)
    elif mode == "other-address":
        other_address(port, seconds)
    elif mode == "csv-unread":
        hold(port, count, seconds, request(b"/api/v1/weighings.csv?limit=100000"), True)
    elif mode == "verify":
        verify(port, seconds)
    elif mode == "pipelining":
        pipelining(port, count, seconds)
    elif mode == "command-flood":
        pipelining(port, count, seconds, b"POST /api/v1/scales/1/tare HTTP/1.1\r\n"
                   b"Host: 127.0.0.1\r\nContent-Length: 0\r\n\r\n")
    elif mode == "mqtt-flood":
        mqtt_flood(port, seconds, sys.argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
