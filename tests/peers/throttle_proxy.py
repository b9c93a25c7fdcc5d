#!/usr/bin/python3
"""A slow line in front of an FTP server, for the tests: throttle_proxy.py PORT RATE
Listens on 127.0.0.1 on a free port and passes each connection on to the FTP server at
127.0.0.1:PORT. Each passive-mode reply (227) is changed to name a data port of this proxy,
which passes the data connection on to the server's at RATE bytes per second in each
direction, with small socket buffers, as a dial-up line does: what the client hands over
waits in its own system's buffers and leaves at the line's rate. Prints "READY <port>"."""
import re
import socket
import sys
import threading
import time

UPSTREAM, RATE = int(sys.argv[1]), int(sys.argv[2])
PIECE = 512
PASV = re.compile(rb"^227 .*?\((\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\)")


def pump(src, dst, rate=0):
    """Copies src to dst until src ends, at most rate bytes a second (0: no limit)."""
    start, moved = time.monotonic(), 0
    try:
        while True:
            data = src.recv(PIECE if rate else 65536)
            if not data:
                break
            dst.sendall(data)
            moved += len(data)
            if rate:
                due = start + moved / rate
                if due > time.monotonic():
                    time.sleep(due - time.monotonic())
    except OSError:
        pass
    try:
        dst.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def relay(client, server, up, down):
    """Runs both directions of one connection until each has ended, then closes both ends."""
    threads = [threading.Thread(target=up), threading.Thread(target=down)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    client.close()
    server.close()


def small_listener():
    s = socket.socket()
    # Set before listening, so the accepted socket keeps a small window: the client's data
    # waits on its side of the line.
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
    s.bind(("127.0.0.1", 0))
    s.listen(1)
    return s


def data_line(listener, port):
    listener.settimeout(30)
    try:
        client, _ = listener.accept()
    except OSError:
        return
    finally:
        listener.close()
    server = socket.create_connection(("127.0.0.1", port))
    relay(client, server, lambda: pump(client, server, RATE), lambda: pump(server, client, RATE))


def replies(server, client):
    """Server to client on the control connection, passive-mode replies changed."""
    buf = b""
    try:
        while True:
            data = server.recv(4096)
            if not data:
                break
            buf += data
            while b"\n" in buf:
                line, buf = buf.split(b"\n", 1)
                m = PASV.match(line)
                if m:
                    port = int(m.group(5)) * 256 + int(m.group(6))
                    listener = small_listener()
                    mine = listener.getsockname()[1]
                    threading.Thread(target=data_line, args=(listener, port), daemon=True).start()
                    line = b"227 Entering Passive Mode (127,0,0,1,%d,%d).\r" % (mine // 256, mine % 256)
                client.sendall(line + b"\n")
    except OSError:
        pass
    try:
        client.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def control(client):
    server = socket.create_connection(("127.0.0.1", UPSTREAM))
    relay(client, server, lambda: pump(client, server), lambda: replies(server, client))


main = socket.socket()
main.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
main.bind(("127.0.0.1", 0))
main.listen(8)
print("READY %d" % main.getsockname()[1], flush=True)
while True:
    conn, _ = main.accept()
    threading.Thread(target=control, args=(conn,), daemon=True).start()
