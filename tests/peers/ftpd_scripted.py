#!/usr/bin/python3
"""Scripted FTP peer for the fault paths a real server does not take:
ftpd_scripted.py ROOT CMDLOG MODE. One user ZM0012345 / *FIRST*, files in ROOT.
MODE: ok | quit500 (500 to QUIT, connection left open) | user530 | stall (never greets) |
stall-list (no reply to NLST) | drop-retr (control and data connection closed mid-file, for
names that start with "big") | drop-stor (connection closed mid-upload) | truncate (half the
file, 150 with its size, 226, for names that start with "big") | pasv550 (550 to every PASV) |
longname (the name list begins with a name of 300 bytes) |
garbled (a non-FTP reply to TYPE) | pieces (every reply sent a few bytes at a time, multi-line
greeting) | badpasv (unroutable address, real port) | nonat (a 227 with 10.255.255.1) |
nlst550 (550 to NLST) | nlstpaths (name list with blank lines, paths and "..") |
dele550 (550 to DELE, the file stays) | quit421, quit550 (that reply to QUIT, connection left open) |
drop-second-stor (the second STOR the server gets drops the connection) |
drop-first-dele (the first DELE the server gets drops the connection, the file stays) |
dele-then-drop (the first DELE the server gets deletes the file, then drops the connection
without an answer) |
hold-retr-once (the first RETR stops halfway and both connections go silent, as when the line
drops; later ones are served) | dribble-greeting (a greeting that never ends, one byte at a
time) | slow-150 (150 lines to NLST, one now and then, and never data) | flood-150 (150 lines
to NLST as fast as they go) | stor-226-reset (226 after the first bytes of an upload, then the
data connection reset) | stor-226-early (226 at once, then the whole upload read and stored
in ROOT/../received) | retr-overflow (RETR sends twice the size its 150 announced) |
retr-open (RETR sends the whole file and 226, and leaves the data connection open) |
stor-flood-back (STOR answered by junk on the data connection without end, nothing read) |
retr-reset (RETR without a size: half the file, the data connection reset, then 226) |
stor550 (550 to STOR of a name that starts with "refuse") |
retr550 (550 to RETR of a name that starts with "refuse") |
user534 (534, denied for policy reasons, to USER, in words that name no encryption) |
user421tls (a 421 to USER that asks for TLS, then the connection closed, as pure-ftpd does) |
pass530tls (a 530 to PASS that asks for encryption) | auth431 (431 to AUTH: security for now
unavailable) | pasv425-later (425 to every PASV after the first; a transfer command without a
PASV before it is answered 425) | one-at-a-time (reads one command per read of the connection and
drops whatever came with it) | together425 (a transfer command that came in the same read as the
command before it is answered 425, as by a server not yet ready for it) | reads (served as ok,
and every line that came in the same read as the line before is logged with "+ " in front)
Prints "READY <port>"."""
import os
import socket
import struct
import sys
import threading
import time

root, cmdlog, mode = sys.argv[1], sys.argv[2], sys.argv[3]
stors = [0]  # STOR commands over all connections
deles = [0]  # DELE commands over all connections


def serve(c):
    f = c.makefile("rb")

    def send(s):
        data = (s + "\r\n").encode()
        if mode == "pieces":
            for i in range(0, len(data), 3):
                c.sendall(data[i:i + 3])
                time.sleep(0.001)
        else:
            c.sendall(data)

    if mode == "stall":
        time.sleep(30)
        return
    if fault_before_greeting(c):
        return
    if mode == "pieces":
        send("220-Welcome\r\n220-to the\r\n220 scripted peer")
    else:
        send("220 scripted peer")
    user = None
    pasv = None
    pasvs = 0

    together = [False]  # the line came in the same read as the one before

    def commands():
        if mode in ("together425", "reads"):
            buf = b""
            while chunk := c.recv(4096):
                buf += chunk
                first = True
                while b"\n" in buf:
                    line, buf = buf.split(b"\n", 1)
                    together[0] = not first
                    first = False
                    yield line + b"\n"
            return
        if mode != "one-at-a-time":
            yield from f
            return
        while chunk := c.recv(4096):
            yield chunk.split(b"\n")[0] + b"\n"

    for raw in commands():
        line = raw.decode(errors="replace").rstrip("\r\n")
        with open(cmdlog, "a") as log:
            log.write(("+ " if mode == "reads" and together[0] else "") + line + "\n")
        cmd, _, arg = line.partition(" ")
        cmd = cmd.upper()
        if cmd == "USER":
            user = arg
            if mode == "user534":
                send("534 Request denied for policy reasons.")
            elif mode == "user421tls":
                send("421-Sorry, cleartext sessions are not accepted on this server.\r\n"
                     "421 Please reconnect using TLS security mechanisms.")
                c.shutdown(socket.SHUT_RDWR)
                c.close()
                return
            else:
                send("530 Not logged in." if mode == "user530" else "331 password")
        elif cmd == "AUTH" and mode == "auth431":
            send("431 Need some unavailable resource to process security.")
        elif cmd == "PASS" and mode == "pass530tls":
            send("530 Login only over an encrypted connection.")
        elif cmd == "PASS":
            send("230 ok" if (user, arg) == ("ZM0012345", "*FIRST*") else "530 Login incorrect.")
        elif cmd == "TYPE":
            if mode == "garbled":
                c.sendall(b"HTTP/1.1 400 Bad Request\r\n\r\n")
            else:
                send("200 type " + arg)
        elif cmd == "PASV" and mode == "pasv550":
            send("550 No data connection now.")
        elif cmd == "PASV" and mode == "pasv425-later" and pasvs > 0:
            send("425 Cannot open a passive connection now.")
        elif cmd in ("RETR", "STOR", "NLST") and mode == "together425" and together[0]:
            send("425 Not ready for a transfer yet.")
        elif cmd in ("RETR", "STOR", "NLST") and pasv is None:
            send("425 Use PORT or PASV first.")
        elif cmd == "PASV":
            pasvs += 1
            pasv = socket.socket()
            pasv.bind(("127.0.0.1", 0))
            pasv.listen(1)
            p = pasv.getsockname()[1]
            if mode == "badpasv":
                send("227 Entering Passive Mode (bogus)")
            elif mode == "nonat":
                send("227 Entering Passive Mode (10,255,255,1,%d,%d)" % (p >> 8, p & 255))
            else:
                send("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (p >> 8, p & 255))
        elif cmd in ("RETR", "STOR", "NLST"):
            d, _ = pasv.accept()
            pasv.close()
            pasv = None
            if cmd == "NLST" and mode == "nlst550":
                d.close()
                send("550 No files found.")
                continue
            if cmd == "NLST" and mode == "stall-list":
                time.sleep(30)
                return
            if fault_in_transfer(cmd, arg, c, d, send):
                continue
            if mode == "retr550" and cmd == "RETR" and os.path.basename(arg).startswith("refuse"):
                d.close()
                send("550 Permission denied.")
                continue
            path = os.path.join(root, os.path.basename(arg or "."))
            if cmd == "STOR":
                stors[0] += 1
                if mode == "drop-second-stor" and stors[0] == 2:
                    d.close()
                    c.close()
                    return
                if mode == "stor550" and os.path.basename(arg).startswith("refuse"):
                    d.close()
                    send("550 Permission denied.")
                    continue
                send("150 ok")
                data = b""
                while chunk := d.recv(65536):
                    data += chunk
                    if mode == "drop-stor" and len(data) > 1000:
                        d.close()
                        c.close()
                        return
                d.close()
                with open(path, "wb") as out:
                    out.write(data)
                send("226 stored")
                continue
            if cmd == "NLST":
                names = sorted(os.listdir(root))
                if mode == "nlstpaths":
                    data = ("\r\n  \n" + "".join("/srv/x/" + n + "\n" for n in names) + "..\r\n../\r\n").encode()
                else:
                    if mode == "longname":
                        names = ["L" * 296 + ".zzf"] + names
                    data = "".join(n + "\r\n" for n in names).encode()
            else:
                with open(path, "rb") as src:
                    data = src.read()
            send("150 opening data connection (%d bytes)" % len(data))
            big = os.path.basename(arg).startswith("big")
            if cmd == "RETR" and mode == "truncate" and big:
                data = data[: len(data) // 2]
            if cmd == "RETR" and mode == "drop-retr" and big:
                d.sendall(data[: len(data) // 2])
                d.close()
                c.close()
                return
            d.sendall(data)
            d.close()
            send("226 Transfer complete.")
        elif cmd == "DELE" and mode == "dele550":
            send("550 Permission denied.")
        elif cmd == "DELE" and mode in ("drop-first-dele", "dele-then-drop") and deles[0] == 0:
            deles[0] += 1
            if mode == "dele-then-drop":
                os.remove(os.path.join(root, os.path.basename(arg)))
            c.close()
            return
        elif cmd == "DELE":
            os.remove(os.path.join(root, os.path.basename(arg)))
            send("250 deleted")
        elif cmd == "QUIT":
            if mode == "quit500":
                send("500 QUIT not understood")
                continue
            if mode in ("quit421", "quit550"):
                send(mode[4:] + " not now")
                continue
            send("221 bye")
            break
        else:
            send("502 not implemented")
    c.close()


held = []


def fault_before_greeting(c):
    if mode != "dribble-greeting":
        return False
    try:
        while True:
            for b in b"220-Welcome to a very slow server\r\n":
                c.sendall(bytes([b]))
                time.sleep(0.01)
    except OSError:  # the client gave up, as it should
        return True


def fault_in_transfer(cmd, arg, c, d, send):
    """True when the mode has answered the transfer command itself."""
    if mode == "hold-retr-once" and cmd == "RETR" and not held:
        held.append(arg)
        with open(os.path.join(root, os.path.basename(arg)), "rb") as src:
            data = src.read()
        send("150 opening data connection (%d bytes)" % len(data))
        d.sendall(data[: len(data) // 2])
        time.sleep(60)
        return True
    if mode in ("slow-150", "flood-150") and cmd == "NLST":
        try:
            while True:
                send("150 still busy")
                if mode == "slow-150":
                    time.sleep(0.1)
        except OSError:
            return True
    if mode == "stor-226-reset" and cmd == "STOR":
        send("150 ok")
        got = b""
        while len(got) < 1000 and (chunk := d.recv(1000 - len(got))):
            got += chunk
        send("226 Transfer complete.")
        d.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        d.close()
        return True
    if mode == "stor-226-early" and cmd == "STOR":
        send("150 ok")
        send("226 Transfer complete.")
        data = b""
        while chunk := d.recv(65536):
            data += chunk
        # Taken away, as the service takes in what it is sent.
        received = os.path.join(os.path.dirname(root), "received")
        os.makedirs(received, exist_ok=True)
        with open(os.path.join(received, os.path.basename(arg)), "wb") as out:
            out.write(data)
        d.close()
        return True
    if mode in ("retr-overflow", "retr-open") and cmd == "RETR":
        with open(os.path.join(root, os.path.basename(arg)), "rb") as src:
            data = src.read()
        send("150 opening data connection (%d bytes)" % len(data))
        try:
            d.sendall(data * 2 if mode == "retr-overflow" else data)
            send("226 Transfer complete.")
            if mode == "retr-open":
                d.recv(1)  # until the client lets go
        except OSError:
            pass
        d.close()
        return True
    if mode == "retr-reset" and cmd == "RETR":
        with open(os.path.join(root, os.path.basename(arg)), "rb") as src:
            data = src.read()
        send("150 opening data connection")
        d.sendall(data[: len(data) // 2])
        time.sleep(0.05)
        d.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        d.close()
        send("226 Transfer complete.")
        return True
    if mode == "stor-flood-back" and cmd == "STOR":
        send("150 ok")
        try:
            while True:
                d.sendall(b"x" * 65536)
        except OSError:
            pass
        return True
    return False


s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0))
s.listen(8)
print("READY %d" % s.getsockname()[1], flush=True)
while True:
    conn, _ = s.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
