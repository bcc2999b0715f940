#!/usr/bin/env python3
"""Attack clients of the web face, for bench/abuse.sh. Each runs for SECONDS and reconnects
whatever the server closes, so that the attack lasts.

  abuse_clients.py MODE PORT SECONDS [COUNT]

  ping-flood    one stream client that sends pings as fast as it can and never reads
  idle-http     COUNT connections that send nothing
  idle-streams  COUNT stream clients that never read and never answer a ping
  slow-heads    COUNT connections that send one byte of a request head every 5 s
  tls-hello     connections that each send a TLS hello, as fast as they are answered
"""
import socket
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


def main():
    mode, port, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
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
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
