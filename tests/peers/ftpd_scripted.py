#!/usr/bin/python3
"""Scripted FTP peer for the fault paths a real server does not take:
ftpd_scripted.py ROOT CMDLOG SCRIPT. One user ZM0012345 / *FIRST*, files in ROOT; every command
received appended to CMDLOG. Prints "READY <port>".

SCRIPT is a JSON object (or @FILE holding one); {} is a plain server. Each rule "WHEN": WHAT.
WHEN: verbs joined by "|" (USER PASS AUTH TYPE PASV NLST RETR STOR DELE QUIT), then, each
optional: a name prefix ("big*"), "#N" (only the N-th such command over all connections) or
"#N+" (that one and all later ones), and "together" (only a command that came in the same read
as the one before it). The first rule that matches is taken. "greeting" is the server's hello.
WHAT: one step or a list of steps, done in order. A step is a reply (three digits first, lines
joined by CRLF; a 227 opens a passive port, which {p1} and {p2} in it stand for) or one of:
  stall       no answer, the connection held for 30 s (a greeting: the server never greets)
  dribble     greeting only: a greeting that never ends, one byte at a time
  drop        the connection closed without an answer (a transfer's data connection too)
  quietly     DELE only: the file deleted, no answer
  garbage     a reply that is no FTP ("HTTP/1.1 400 Bad Request")
and, for a transfer (the data connection is taken first):
  half+drop       150 with the size, half the file, both connections closed
  half+226        RETR: 150 with the whole size, half the file, 226
  hold-half       RETR: 150, half the file, then both connections silent for 60 s
  drop@1000       STOR: 150, both connections closed once 1000 bytes came
  150-slowly      150 lines without end, one every 0.1 s, no data
  150-flood       150 lines without end, as fast as they go
  226+reset       STOR: 226 after the first 1000 bytes, then the data connection reset
  226-early       STOR: 226 at once, then the whole upload read and stored in ROOT/../received
  twice           RETR: twice the size its 150 announced
  leave-open      RETR: the whole file and 226, the data connection left open
  half+reset+226  RETR: 150 without a size, half the file, the data connection reset, then 226
  flood-back      STOR: junk sent back on the data connection without end, nothing read
Other keys: "pieces": true (every reply a few bytes at a time, the greeting in three lines);
"read": "one-at-a-time" (one command per read of the connection, whatever came with it
dropped); "log": "together" (a line that came in the same read as the line before is logged
with "+ " in front); "list": "paths" (blank lines, paths and ".." around the names) or "long-first" (a name
of 300 bytes first)."""
import json
import os
import socket
import struct
import sys
import threading
import time

root, cmdlog, arg = sys.argv[1], sys.argv[2], sys.argv[3]
if arg.startswith("@"):
    with open(arg[1:]) as f:
        arg = f.read()
script = json.loads(arg)
OPTIONS = ("pieces", "read", "list", "log")


class Rule:
    def __init__(self, when, what):
        words = when.split()
        self.verbs = words[0].upper().split("|")
        self.prefix = None
        self.nth = None
        self.later = False
        self.together = False
        for w in words[1:]:
            if w == "together":
                self.together = True
            elif w.startswith("#"):
                self.later = w.endswith("+")
                self.nth = int(w[1:].rstrip("+"))
            elif w.endswith("*"):
                self.prefix = w[:-1]
            else:
                raise SystemExit("ftpd_scripted: cannot read rule " + when)
        self.steps = what if isinstance(what, list) else [what]
        self.seen = 0  # commands that matched all but the count, over all connections
        self.lock = threading.Lock()

    def matches(self, verb, arg, together):
        if verb not in self.verbs or (self.together and not together):
            return False
        if self.prefix is not None and not os.path.basename(arg).startswith(self.prefix):
            return False
        if self.nth is None:
            return True
        with self.lock:
            self.seen += 1
            return self.seen == self.nth or (self.later and self.seen > self.nth)


rules = [Rule(k, v) for k, v in script.items() if k != "greeting" and k not in OPTIONS]
greeting = script.get("greeting")
pieces = script.get("pieces", False)
one_at_a_time = script.get("read") == "one-at-a-time"
listing = script.get("list")
mark_together = script.get("log") == "together"
is_reply = lambda step: step[:3].isdigit()


def serve(c):
    def send(s):
        data = (s + "\r\n").encode()
        if pieces:
            for i in range(0, len(data), 3):
                c.sendall(data[i:i + 3])
                time.sleep(0.001)
        else:
            c.sendall(data)

    if greeting == "stall":
        time.sleep(30)
        return
    if greeting == "dribble":
        try:
            while True:
                for b in b"220-Welcome to a very slow server\r\n":
                    c.sendall(bytes([b]))
                    time.sleep(0.01)
        except OSError:  # the client gave up, as it should
            return
    if greeting:
        send(greeting)
    elif pieces:
        send("220-Welcome\r\n220-to the\r\n220 scripted peer")
    else:
        send("220 scripted peer")
    user = None
    pasv = None
    together = [False]  # the line came in the same read as the one before

    def commands():
        buf = b""
        while chunk := c.recv(4096):
            if one_at_a_time:
                together[0] = False
                yield chunk.split(b"\n")[0] + b"\n"
                continue
            buf += chunk
            first = True
            while b"\n" in buf:
                line, buf = buf.split(b"\n", 1)
                together[0] = not first
                first = False
                yield line + b"\n"

    def open_pasv():
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        s.listen(1)
        return s

    def drop(d=None):
        if d:
            d.close()
        try:
            c.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        c.close()

    for raw in commands():
        line = raw.decode(errors="replace").rstrip("\r\n")
        with open(cmdlog, "a") as log:
            log.write(("+ " if mark_together and together[0] else "") + line + "\n")
        cmd, _, arg = line.partition(" ")
        cmd = cmd.upper()
        rule = next((r for r in rules if r.matches(cmd, arg, together[0])), None)
        transfer = cmd in ("RETR", "STOR", "NLST")
        d = None
        if rule and not rule.together and transfer and pasv is not None:
            d, _ = pasv.accept()
            pasv.close()
            pasv = None
        if rule:
            if cmd == "PASV" and any(s.startswith("227") for s in rule.steps):
                pasv = open_pasv()  # opened also for a reply that does not say where
            ended = False
            for step in rule.steps:
                if is_reply(step):
                    if d and transfer and not step.startswith("1"):
                        d.close()
                        d = None
                    p = pasv.getsockname()[1] if pasv else 0
                    send(step.replace("{p1}", str(p >> 8)).replace("{p2}", str(p & 255)))
                elif step == "stall":
                    time.sleep(30)
                    return
                elif step == "drop":
                    drop(d)
                    return
                elif step == "quietly":
                    os.remove(os.path.join(root, os.path.basename(arg)))
                elif step == "garbage":
                    c.sendall(b"HTTP/1.1 400 Bad Request\r\n\r\n")
                else:
                    if d is None:
                        send("425 Use PORT or PASV first.")
                    elif not transfer_fault(step, cmd, arg, c, d, send):
                        return
                    ended = True
            if d and not ended:
                d.close()
            continue
        if cmd == "USER":
            user = arg
            send("331 password")
        elif cmd == "PASS":
            send("230 ok" if (user, arg) == ("ZM0012345", "*FIRST*") else "530 Login incorrect.")
        elif cmd == "TYPE":
            send("200 type " + arg)
        elif transfer and pasv is None:
            send("425 Use PORT or PASV first.")
        elif cmd == "PASV":
            pasv = open_pasv()
            p = pasv.getsockname()[1]
            send("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (p >> 8, p & 255))
        elif transfer:
            d, _ = pasv.accept()
            pasv.close()
            pasv = None
            path = os.path.join(root, os.path.basename(arg or "."))
            if cmd == "STOR":
                send("150 ok")
                data = b""
                while chunk := d.recv(65536):
                    data += chunk
                d.close()
                with open(path, "wb") as out:
                    out.write(data)
                send("226 stored")
                continue
            if cmd == "NLST":
                names = sorted(os.listdir(root))
                if listing == "paths":
                    data = ("\r\n  \n" + "".join("/srv/x/" + n + "\n" for n in names) + "..\r\n../\r\n").encode()
                else:
                    if listing == "long-first":
                        names = ["L" * 296 + ".zzf"] + names
                    data = "".join(n + "\r\n" for n in names).encode()
            else:
                with open(path, "rb") as src:
                    data = src.read()
            send("150 opening data connection (%d bytes)" % len(data))
            d.sendall(data)
            d.close()
            send("226 Transfer complete.")
        elif cmd == "DELE":
            os.remove(os.path.join(root, os.path.basename(arg)))
            send("250 deleted")
        elif cmd == "QUIT":
            send("221 bye")
            break
        else:
            send("502 not implemented")
    c.close()


def transfer_fault(step, cmd, arg, c, d, send):
    """Does a transfer's fault on the data connection d; False when the control connection
    is gone with it."""
    path = os.path.join(root, os.path.basename(arg or "."))

    def content():
        with open(path, "rb") as src:
            return src.read()

    if step == "half+drop":
        data = content() if cmd == "RETR" else b""
        send("150 opening data connection (%d bytes)" % len(data))
        d.sendall(data[: len(data) // 2])
        d.close()
        c.close()
        return False
    if step == "half+226":
        data = content()
        send("150 opening data connection (%d bytes)" % len(data))
        d.sendall(data[: len(data) // 2])
        d.close()
        send("226 Transfer complete.")
        return True
    if step == "hold-half":
        data = content()
        send("150 opening data connection (%d bytes)" % len(data))
        d.sendall(data[: len(data) // 2])
        time.sleep(60)
        return False
    if step == "drop@1000":
        send("150 ok")
        got = 0
        while chunk := d.recv(65536):
            got += len(chunk)
            if got > 1000:
                break
        d.close()
        c.close()
        return False
    if step in ("150-slowly", "150-flood"):
        try:
            while True:
                send("150 still busy")
                if step == "150-slowly":
                    time.sleep(0.1)
        except OSError:
            return False
    if step == "226+reset":
        send("150 ok")
        got = b""
        while len(got) < 1000 and (chunk := d.recv(1000 - len(got))):
            got += chunk
        send("226 Transfer complete.")
        d.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        d.close()
        return True
    if step == "226-early":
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
    if step in ("twice", "leave-open"):
        data = content()
        send("150 opening data connection (%d bytes)" % len(data))
        try:
            d.sendall(data * 2 if step == "twice" else data)
            send("226 Transfer complete.")
            if step == "leave-open":
                d.recv(1)  # until the client lets go
        except OSError:
            pass
        d.close()
        return True
    if step == "half+reset+226":
        data = content()
        send("150 opening data connection")
        d.sendall(data[: len(data) // 2])
        time.sleep(0.05)
        d.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        d.close()
        send("226 Transfer complete.")
        return True
    if step == "flood-back":
        send("150 ok")
        try:
            while True:
                d.sendall(b"x" * 65536)
        except OSError:
            pass
        return True
    raise SystemExit("ftpd_scripted: no such step " + step)


s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0))
s.listen(8)
print("READY %d" % s.getsockname()[1], flush=True)
while True:
    conn, _ = s.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
